#pragma once

#include <QList>
#include <QString>

class PaymentStore;

// One shift of a data set with its contractor's columns, as the payments
// summary and the Solo summary read it.
struct SummaryShiftRow
{
    QString id;
    QString sname;
    QString fname;
    QString pct;
    QString nosolo;
    double annuity = 0.0;    // Headers.annuity, percent
    double Total = 0.0;
    double Adjustment = 0.0; // Extra * AdjustmentTime * AdjustmentRate / 60
    double AdjTotal = 0.0;   // Total + Adjustment
    double superfee = 0.0;
};

enum class SummaryOrder {
    ByName,       // sname, fname, Details.id: the payments summary
    ByPctThenName // pct, sname, fname, Details.id: the Solo summary
};

// Text of the statement, for "Error in query: %s".
QString summaryStatement(SummaryOrder order);

// The shifts of one data set joined with their contractors (shifts without a
// Headers row are left out), in the given order. On failure returns false
// and sets *error to the database layer's text.
bool summaryShiftRows(const PaymentStore &store, const QString &dataSet, SummaryOrder order,
                      QList<SummaryShiftRow> *rows, QString *error);
