// GP Solo forms in bulk: one `vorpay solo DATASET --all --dir DIR` run over
// a generated month (date-ordered, 1,000 contractors, a tenth of them
// no-Solo) on every core, against the same command held to one core
// (taskset -c, the first core this benchmark may use) and against a
// single-thread bare QPdfWriter loop drawing the same strings on the same number of pages into as many files, in the
// same run of this program.
// Also the start-up of a small command: `vorpay datasets` against the
// sqlite3 shell listing the same rows. Runs take turns. Prints figures.
//
//   build/bin/bench_solo [CONTRACTORS] [SHIFTS] [RUNS]   (defaults 1000 100000 3)

#include "bench/common/BarePdf.h"
#include "bench/common/BenchMonth.h"
#include "common/messages/StreamMessageService.h"
#include "payments/documents/report/ReportOutput.h"
#include "payments/documents/solo/SoloForm.h"
#include "payments/pay/DataSetPay.h"
#include "common/settings/PaymentSettings.h"
#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The floor: each form's texts at their places, one page a file, nothing else.
double barePdfs(const QList<ReportLayout> &layouts, const QString &dir)
{
    // The directory must already exist. The clock covers building the paths as well as drawing,
    // and the counter gives each layout a file of its own, bare0.pdf, bare1.pdf and so on.
    QElapsedTimer timer;
    timer.start();
    int n = 0;
    for (const ReportLayout &layout : layouts)
        writeBarePdf(layout, QDir(dir).filePath(QStringLiteral("bare%1.pdf").arg(n++)));
    return timer.nsecsElapsed() / 1e6;
}

// A whole process to its end: its wall time in ms (-1 on failure) and stdout.
double timedRun(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    QProcess process;
    QElapsedTimer timer;
    // Started before the process is, so the figure includes launching it as well as its work.
    timer.start();
    process.start(program, args);
    // The child sees the end of its input at once, so a program that reads stdin, as the sqlite3
    // shell can, does not sit waiting for more.
    process.closeWriteChannel();
    // The wait is at most 600,000 ms, ten minutes, and it also fails when the program could not be
    // started. A crash and a non-zero exit code count as failures too, so a time is returned only
    // for a run that did its work.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return -1;
    }
    // Read before the output is fetched, so copying a long listing is not charged to the child.
    const double ms = timer.nsecsElapsed() / 1e6;
    if (output)
        *output = process.readAllStandardOutput();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int contractors = argc > 1 ? std::max(10, atoi(argv[1])) : 1000;
    const int shifts = argc > 2 ? std::max(contractors, atoi(argv[2])) : 100000;
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    const QString vorpay = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vorpay"));
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    QTemporaryDir dir;
    const QString pay = dir.filePath(QStringLiteral("month.pay"));
    const QString db = dir.filePath(QStringLiteral("bench.db"));
    const QString ini = dir.filePath(QStringLiteral("bench.ini"));
    {
        QFile file(ini);
        file.open(QIODevice::WriteOnly);
        file.write("[DEFAULTS]\nSolo=1\nSuperannuation=6\nEmployerannuation=14\n"
                   "[SOLO]\nNHSPSAuthority=EASTMARCH OUT OF HOURS\nNHSEACode=W301\n");
    }
    std::printf("bench_solo: %d contractors, %d shifts (date-ordered), on %d cores (%s); %s\n", contractors, shifts,
                allowedCoreCount(), qPrintable(allowedCores()),
                qPrintable(loadAverage()));
    if (!writeMonth({pay, QString(), QString()}, contractors, shifts, MonthOrder::ByDate) || !importMonth(pay, db))
        return 1;

    // The forms' layouts as vorpay makes them, for the floor to draw.
    QList<ReportLayout> layouts;
    {
        StreamMessageService messages(stderr);
        PaymentStore store(messages);
        QString error;
        if (!store.open(db, &error))
            return 1;
        MainState state;
        state.settings = LoadSettings(ini);
        state.CurrentDataSet = QStringLiteral("BENCH");
        state.CurrentLabel = QStringLiteral("Benchmark month");
        QList<ContractorPay> rows;
        if (!payOfDataSet(store, state.CurrentDataSet, PaymentRules::fromSettings(state.settings), &rows, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        for (const ContractorPay &row : rows) {
            if (row.figures.noSolo)
                continue;
            SoloContractor contractor;
            if (!soloContractorFrom(row.header, &contractor, &error))
                return 1;
            Report report = buildSoloReport(fillSoloFields(contractor, soloAmountsFrom(row.figures), state));
            layouts << layoutReport(report);
        }
    }

    const QString taskset = QStandardPaths::findExecutable(QStringLiteral("taskset"));
    // Held to one core: the first of the cores this benchmark was given.
    const QString oneCore = firstAllowedCore();
    QList<double> ours, oneCoreRuns, floors, small, shellSmall;
    qsizetype files = 0;
    for (int run = 0; run < runs; ++run) {
        const QString out = dir.filePath(QStringLiteral("forms%1").arg(run));
        QByteArray listing;
        const double ms = timedRun(vorpay, {QStringLiteral("--settings"), ini, QStringLiteral("--db"), db,
                                            QStringLiteral("solo"), QStringLiteral("BENCH"), QStringLiteral("--all"),
                                            QStringLiteral("--dir"), out},
                                   &listing);
        if (ms < 0)
            return 1;
        ours << ms;
        files = listing.count('\n');
        QDir(out).removeRecursively();
        if (!taskset.isEmpty()) {
            const double held = timedRun(taskset, {QStringLiteral("-c"), oneCore, vorpay,
                                                   QStringLiteral("--settings"), ini, QStringLiteral("--db"), db,
                                                   QStringLiteral("solo"), QStringLiteral("BENCH"),
                                                   QStringLiteral("--all"), QStringLiteral("--dir"), out});
            if (held < 0)
                return 1;
            oneCoreRuns << held;
            QDir(out).removeRecursively();
        }
        const QString bare = dir.filePath(QStringLiteral("bare%1").arg(run));
        QDir().mkpath(bare);
        floors << barePdfs(layouts, bare);
        QDir(bare).removeRecursively();
    }
    const double oursMs = medianOf(ours), floorMs = medianOf(floors);
    std::printf("vorpay solo --all (every core): %lld forms in %.0f ms (%.2f ms a form)\n", (long long)files, oursMs,
                oursMs / std::max<qsizetype>(files, 1));
    std::printf("bare QPdfWriter loop: %lld one-page files in %.0f ms\n", (long long)layouts.size(), floorMs);
    std::printf("ratio to the single-thread floor: %.2f (goal at most 1.5)\n", oursMs / floorMs);
    if (!oneCoreRuns.isEmpty())
        std::printf("taskset -c %s vorpay solo --all (one core): %.0f ms; every core / one core: %.2f;"
                    " one core / floor: %.2f\n",
                    qPrintable(oneCore), medianOf(oneCoreRuns), oursMs / medianOf(oneCoreRuns),
                    medianOf(oneCoreRuns) / floorMs);

    // Start-up: the smallest command against the shell's same list, and
    // against the least a Qt program with Qt's SQLite driver does for it.
    if (!shell.isEmpty()) {
        const QString floor =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_qt_sql_floor"));
        const QString coreFloor =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_qt_core_floor"));
        QList<double> qtFloor, qtCoreFloor;
        for (int run = 0; run < 21; ++run) {
            const double a = timedRun(vorpay, {QStringLiteral("--settings"), ini, QStringLiteral("--db"), db,
                                               QStringLiteral("datasets")});
            const double b = timedRun(shell, {QStringLiteral("-separator"), QStringLiteral("\t"), db,
                                              QStringLiteral("SELECT DataSet, Label FROM FileNames")});
            const double c = timedRun(floor, {db});
            const double d = timedRun(coreFloor, {db});
            if (a < 0 || b < 0 || c < 0 || d < 0)
                return 1;
            small << a;
            shellSmall << b;
            qtFloor << c;
            qtCoreFloor << d;
        }
        std::printf("vorpay datasets: %.1f ms; sqlite3 DB 'SELECT DataSet, Label FROM FileNames': %.1f ms;"
                    " ratio %.2f (goal at most 2); medians of 21 alternating runs\n",
                    medianOf(small), medianOf(shellSmall), medianOf(small) / medianOf(shellSmall));
        std::printf("  the floor of a Qt program (core application, Qt's SQLite driver, the same query:"
                    " build/bin/bench_qt_sql_floor DB): %.1f ms, %.2f times the shell; vorpay datasets %.2f times"
                    " that floor\n",
                    medianOf(qtFloor), medianOf(qtFloor) / medianOf(shellSmall), medianOf(small) / medianOf(qtFloor));
        std::printf("  the same without Qt SQL (core application, SQLite's own library: build/bin/bench_qt_core_floor"
                    " DB): %.1f ms, %.2f times the shell\n",
                    medianOf(qtCoreFloor), medianOf(qtCoreFloor) / medianOf(shellSmall));
    }
    std::printf("\nmedians of %d alternating runs; %s\nreproduce: build/bin/bench_solo %d %d %d\n", runs,
                qPrintable(loadAverage()), contractors, shifts, runs);
    return 0;
}
