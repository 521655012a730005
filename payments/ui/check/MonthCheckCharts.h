#pragma once

#include "payments/check/MonthCheck.h"

#include <QList>
#include <QString>

class QChart;
class QPainter;
class QRectF;

// The two charts of the month check. Each call makes a new chart that the
// caller owns (or hands to a QChartView).

// The total net pay of each month as a bar, the month checked in another
// colour.
QChart *monthTotalsChart(const QList<MonthTotal> &totals);

// Each contractor's net this month (up) against the earlier month (across),
// contractors with a finding in another colour, and the line of no change.
QChart *contractorChangesChart(const QList<NetPair> &pairs, const QString &dataSet, const QString &against);

// Draws a chart into target on any painter (a PDF page): vector output.
// Takes the chart and deletes it.
void paintChart(QChart *chart, QPainter &painter, const QRectF &target);
