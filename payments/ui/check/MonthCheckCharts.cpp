/*
 * Builds Qt charts from month totals and from pairs of net pay, and renders a chart into a
 * painter. The two builders return a chart without a parent, which the caller passes on to a view
 * or to paintChart. In both, an axis is added to the chart before a series is attached to it,
 * because attachAxis needs both to be in the same chart.
 */
#include "payments/ui/check/MonthCheckCharts.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>

namespace {

const QColor kOther(0x5b, 0x7d, 0xa8);
const QColor kCurrent(0xe0, 0x7b, 0x1a);
const QColor kFlagged(0xc6, 0x28, 0x28);

// Sets no range: the caller does that and adds the axis to a chart, which then owns it.
QValueAxis *moneyAxis(const QString &title)
{
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setLabelFormat(QStringLiteral("%.0f"));
    return axis;
}

} // namespace

QChart *monthTotalsChart(const QList<MonthTotal> &totals)
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Total net pay by month"));
    // Two stacked sets, each zero where the other has the bar: one bar a
    // month, the month checked in its own colour.
    auto *others = new QBarSet(QStringLiteral("Earlier months"));
    auto *current = new QBarSet(QStringLiteral("This month"));
    others->setColor(kOther);
    current->setColor(kCurrent);
    QStringList categories;
    double most = 0.0;
    for (const MonthTotal &t : totals) {
        QString label = t.month.toString(QStringLiteral("MMM yy"));
        // The category axis drops a repeated label, which would leave the later bars under the
        // wrong month. A second data set of November 2026 therefore gets "Nov 26" followed by its
        // own name.
        if (categories.contains(label))   // two data sets of one month
            label += QLatin1Char(' ') + t.dataSet;
        // The labels and both bar sets grow by one entry per total, so one index means the same
        // month in all three.
        categories << label;
        *others << (t.current ? 0.0 : t.net);
        *current << (t.current ? t.net : 0.0);
        most = std::max(most, t.net);
    }
    auto *series = new QStackedBarSeries;
    series->append(others);
    series->append(current);
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    QValueAxis *y = moneyAxis(QStringLiteral("Net pay"));
    // A highest total of 1000 gives 0 to 1050 before rounding to even ticks. With no total above
    // zero the range is 0 to 1, so that it still has a length.
    y->setRange(0.0, most > 0.0 ? most * 1.05 : 1.0);
    y->applyNiceNumbers();
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

// Plots the earlier net across and the present net up, so a point above the diagonal is a
// contractor who gets more now.
QChart *contractorChangesChart(const QList<NetPair> &pairs, const QString &dataSet, const QString &against)
{
    auto *chart = new QChart;
    chart->setTitle(against.isEmpty() ? QStringLiteral("Net pay of each contractor (no earlier month)")
                                      : QStringLiteral("Net pay of each contractor, %1 against %2").arg(dataSet, against));
    auto *plain = new QScatterSeries;
    plain->setName(QStringLiteral("No finding"));
    plain->setColor(kOther);
    auto *flagged = new QScatterSeries;
    flagged->setName(QStringLiteral("With a finding"));
    flagged->setColor(kFlagged);
    for (QScatterSeries *s : {plain, flagged}) {
        s->setMarkerSize(7.0);
        s->setBorderColor(Qt::transparent);
    }
    // Starting both at zero keeps the origin within the range whatever the pairs hold.
    double low = 0.0, high = 0.0;
    for (const NetPair &p : pairs) {
        (p.flagged ? flagged : plain)->append(p.before, p.now);
        low = std::min({low, p.before, p.now});
        high = std::max({high, p.before, p.now});
    }
    // True only when there are no pairs or every net is zero; the axes still need a range with
    // some length.
    if (high <= low)
        high = low + 1.0;
    const double margin = (high - low) * 0.05;
    // The lower end moves only for negative nets. Nets from 800 to 1200 give 0 to 1260, while nets
    // from -100 to 1100 give -160 to 1160.
    low -= low < 0.0 ? margin : 0.0;
    high += margin;
    auto *noChange = new QLineSeries;
    noChange->setName(QStringLiteral("No change"));
    // Provisional ends, replaced below once the axes have been rounded.
    noChange->append(low, low);
    noChange->append(high, high);
    QPen pen(Qt::darkGray);
    pen.setStyle(Qt::DashLine);
    noChange->setPen(pen);

    chart->addSeries(noChange);
    chart->addSeries(plain);
    chart->addSeries(flagged);
    QValueAxis *x = moneyAxis(against.isEmpty() ? QStringLiteral("Net pay before") : QStringLiteral("Net pay in %1").arg(against));
    QValueAxis *y = moneyAxis(QStringLiteral("Net pay in %1").arg(dataSet));
    // Both axes alike, so that the line of no change is the diagonal.
    x->setRange(low, high);
    x->applyNiceNumbers();
    // Rounding may have widened x and changed its tick count, so y copies the outcome instead of
    // being rounded by itself.
    y->setRange(x->min(), x->max());
    y->setTickCount(x->tickCount());
    noChange->replace(0, x->min(), x->min());
    noChange->replace(1, x->max(), x->max());
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries *s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

void paintChart(QChart *chart, QPainter &painter, const QRectF &target)
{
    // Laid out at a screen size with the target's proportions, then drawn
    // scaled into the target.
    const double scale = 480.0 / std::max(target.width(), target.height());
    const QRectF size(0.0, 0.0, target.width() * scale, target.height() * scale);
    QGraphicsScene scene;
    scene.addItem(chart);   // the scene deletes it
    chart->setGeometry(size);
    // The chart lays itself out on the posted layout request.
    QCoreApplication::sendPostedEvents();
    if (QGraphicsLayout *layout = chart->layout())
        layout->activate();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Source and target have the same proportions, so the chart fills the target without empty
    // bands.
    scene.render(&painter, target, size, Qt::KeepAspectRatio);
    painter.restore();
}
