// The payments summary and the Solo summary of a generated month written as
// PDF, the month stored in the order a real file gives (by date) and
// contractor by contractor, against the floor of this stack: a bare
// QPdfWriter loop drawing the same strings at the same places, plus the
// summary's own query run by the sqlite3 shell over the same rows. Runs take
// turns so that other load falls on both alike. Prints figures.
//
//   build/bin/bench_summary [SHIFTS] [RUNS]      (defaults 100000 shifts, 11 runs)

#include "bench/common/BarePdf.h"
#include "bench/common/BenchMonth.h"
#include "common/messages/StreamMessageService.h"
#include "payments/documents/report/ReportOutput.h"
#include "payments/documents/summary/SummaryReport.h"
#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/SummaryQueries.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

const int kContractors = 1000;

// The floor: the same texts at the same places, with no query, no layout.
double barePdf(const ReportLayout &layout, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    writeBarePdf(layout, path);
    return timer.nsecsElapsed() / 1e6;
}

// The summary's statement run once by the sqlite3 shell: its .timer figure in ms, or -1.
double shellQuery(const QString &shell, const QString &db, SummaryOrder order)
{
    const QByteArray script = ".parameter set :dataSet 'BENCH'\n.timer on\n" + summaryStatement(order).toUtf8()
        + ";\n";
    QProcess process;
    process.start(shell, {db});
    process.write(script);
    process.closeWriteChannel();
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return -1;
    static const QRegularExpression runTime(QStringLiteral("Run Time: real ([0-9.]+)"));
    const QRegularExpressionMatch match = runTime.match(QString::fromUtf8(process.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toDouble() * 1000.0 : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int shifts = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 11;
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::fprintf(stderr, "the sqlite3 shell is not installed (apt-get install sqlite3)\n");
        return 1;
    }
    QTemporaryDir dir;
    std::printf("bench_summary: %d contractors, %d shifts; %s\n", kContractors, shifts, qPrintable(loadAverage()));

    for (MonthOrder order : {MonthOrder::ByDate, MonthOrder::ByContractor}) {
        const QString pay = dir.filePath(QStringLiteral("month.pay"));
        const QString db = dir.filePath(QStringLiteral("%1.db").arg(QLatin1String(monthOrderName(order))));
        QElapsedTimer timer;
        timer.start();
        if (!writeMonth({pay, QString(), QString()}, kContractors, shifts, order) || !importMonth(pay, db))
            return 1;
        std::printf("\n%s month: made and imported in %.0f ms\n", monthOrderName(order), timer.nsecsElapsed() / 1e6);

        StreamMessageService messages(stderr);
        PaymentStore store(messages);
        QString error;
        if (!store.open(db, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        MainState state;
        state.CurrentDataSet = QStringLiteral("BENCH");
        state.CurrentLabel = QStringLiteral("Benchmark month");
        state.settings.DefaultSuperannuation = 6.0;
        for (bool solo : {false, true}) {
            state.settings.SoloMode = solo;
            QList<double> ours, queries, floors, ourQuery;
            long long pages = 0;
            // Run 0 warms both sides up (fonts found, glyphs cached) and is
            // not counted: the first document of a kind would otherwise pay
            // them for the floor as well.
            for (int run = 0; run <= runs; ++run) {
                const bool counted = run > 0;
                // The whole document as vorpay summary makes it: query, layout, PDF.
                timer.restart();
                const std::unique_ptr<SummaryReport> summary = makeSummary(state, store);
                const ReportLayout layout = layoutReport(summary->report);
                if (!writeLayoutPdf(layout, dir.filePath(QStringLiteral("summary.pdf")), &error)) {
                    std::fprintf(stderr, "%s\n", qPrintable(error));
                    return 1;
                }
                const double whole = timer.nsecsElapsed() / 1e6;
                pages = layout.pages.size();

                QList<SummaryShiftRow> rows;
                timer.restart();
                summaryShiftRows(store, state.CurrentDataSet, solo ? SummaryOrder::ByPctThenName : SummaryOrder::ByName,
                                 &rows, &error);
                const double ownQuery = timer.nsecsElapsed() / 1e6;
                const double query = shellQuery(shell, db, solo ? SummaryOrder::ByPctThenName : SummaryOrder::ByName);
                if (query < 0) {
                    std::fprintf(stderr, "the sqlite3 shell gave no timing\n");
                    return 1;
                }
                const double bare = barePdf(layout, dir.filePath(QStringLiteral("bare.pdf")));
                if (counted) {
                    ours << whole;
                    ourQuery << ownQuery;
                    queries << query;
                    floors << bare;
                }
            }
            const double total = medianOf(ours), floor = medianOf(floors), query = medianOf(queries);
            std::printf("  %s summary, %lld pages: %.0f ms (its query through Qt %.0f ms);"
                        " floor: bare QPdfWriter %.0f ms + sqlite3 query %.0f ms = %.0f ms; ratio %.2f (goal at most 1.2)\n",
                        solo ? "Solo" : "payments", pages, total, medianOf(ourQuery), floor, query, floor + query,
                        total / (floor + query));
        }
    }
    std::printf("\nmedians of %d alternating runs after one uncounted; %s\n"
                "reproduce: build/bin/bench_summary %d %d   (the goal sizes: 100000 and 1000000 shifts)\n",
                runs, qPrintable(loadAverage()), shifts, runs);
    return 0;
}
