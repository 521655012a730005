// Summary of a 1,000-contractor, 100,000-shift data set written as PDF,
// against a bare QPdfWriter loop that draws the same strings at the same
// places: the floor of this stack. Prints both times and their ratio.

#include "common/messages/StreamMessageService.h"
#include "payments/documents/report/ReportOutput.h"
#include "payments/documents/summary/PaymentsSummary.h"
#include "payments/documents/summary/SoloSummary.h"
#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/SummaryQueries.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVariant>

#include <cstdio>
#include <memory>

namespace {

void fill(PaymentStore &store, const QString &dataSet, int contractors, int shifts)
{
    QSqlDatabase db = store.database();
    db.transaction();
    QSqlQuery h(db), d(db);
    h.prepare(QStringLiteral("INSERT INTO Headers (DataSet, id, fname, sname, annuity, pct, nosolo)"
                             " VALUES (?, ?, ?, ?, ?, ?, 'N')"));
    d.prepare(QStringLiteral("INSERT INTO Details (DataSet, id, Total, AdjustmentTime, AdjustmentRate, Extra, superfee)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (int c = 0; c < contractors; ++c) {
        const QString id = QStringLiteral("G%1").arg(c, 5, 10, QLatin1Char('0'));
        h.addBindValue(dataSet);
        h.addBindValue(id);
        h.addBindValue(QStringLiteral("First%1").arg(c));
        h.addBindValue(QStringLiteral("Surname%1").arg(c % 400));
        h.addBindValue(1.0 + c % 3);
        h.addBindValue(QStringLiteral("PCT%1").arg(c % 7));
        h.exec();
        for (int s = 0; s < shifts / contractors; ++s) {
            d.addBindValue(dataSet);
            d.addBindValue(id);
            d.addBindValue(50.0 + (s % 13) * 7.25);
            d.addBindValue(s % 5 == 0 ? 30 : 0);
            d.addBindValue(42.5);
            d.addBindValue(s % 5 == 0 ? 1 : 0);
            d.addBindValue(40.0);
            d.exec();
        }
    }
    db.commit();
}

// The floor: the same texts at the same places, with no query, no layout.
double barePdf(const ReportLayout &layout, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QPdfWriter writer(path);
    writer.setResolution(1200);
    setUpDevicePage(writer, layout);
    QPainter painter(&writer);
    const double dpm = writer.logicalDpiX() / 25.4;
    for (int p = 0; p < layout.pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        for (const PlacedBand &band : layout.pages[p].bands)
            for (const PlacedItem &item : band.items) {
                painter.setFont(toQFont(item.font));
                painter.drawText(QPointF((layout.marginLeft + item.rect.left()) * dpm,
                                         (layout.marginTop + item.rect.top()) * dpm + painter.fontMetrics().ascent()),
                                 item.text);
            }
    }
    painter.end();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    StreamMessageService messages(stderr);
    PaymentStore store(messages);
    QString error;
    if (!store.open(dir.filePath(QStringLiteral("bench.db")), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString dataSet = QStringLiteral("BENCH");
    QElapsedTimer timer;
    timer.start();
    fill(store, dataSet, 1000, 100000);
    std::printf("fill: 1000 contractors, 100000 shifts in %.0f ms\n", timer.nsecsElapsed() / 1e6);

    double queryMs = 0.0;
    {
        QList<SummaryShiftRow> rows;
        timer.restart();
        summaryShiftRows(store, dataSet, SummaryOrder::ByName, &rows, &error);
        queryMs = timer.nsecsElapsed() / 1e6;
        std::printf("report query alone: %lld rows in %.0f ms\n", (long long)rows.size(), queryMs);
    }

    MainState state;
    state.CurrentDataSet = dataSet;
    state.CurrentLabel = QStringLiteral("Benchmark");
    state.settings.DefaultSuperannuation = 6.0;
    for (bool solo : {false, true}) {
        state.settings.SoloMode = solo;
        std::unique_ptr<SummaryReport> summary;
        if (solo)
            summary = std::make_unique<TSoloSummary>(store);
        else
            summary = std::make_unique<TSummary>(store);
        summary->prepare(state);

        timer.restart();
        const ReportLayout layout = layoutReport(summary->report);
        const double layoutMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        if (!writeLayoutPdf(layout, dir.filePath(QStringLiteral("summary.pdf")), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const double pdfMs = timer.nsecsElapsed() / 1e6;
        const double floorMs = barePdf(layout, dir.filePath(QStringLiteral("bare.pdf")));
        const double total = layoutMs + pdfMs;
        std::printf("%s summary: %lld pages; query+layout %.0f ms, painting+PDF %.0f ms, total %.0f ms;"
                    " bare QPdfWriter %.0f ms; ratio %.2f (goal <= 1.5)\n",
                    solo ? "Solo" : "payments", (long long)layout.pages.size(), layoutMs, pdfMs, total, floorMs,
                    total / floorMs);
        std::printf("  without the report query (%.0f ms): %.0f ms, ratio %.2f\n", queryMs, total - queryMs,
                    (total - queryMs) / floorMs);
    }
    return 0;
}
