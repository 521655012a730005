// Times the import of a generated month, listed by date as a real file is
// and contractor by contractor, against the sqlite3 shell's .import of the
// same rows into the same tables (indexes included), runs taking turns; and
// measures the peak memory of importing a million shifts. Prints figures;
// checks nothing.
//
//   bench_import [SHIFTS] [RUNS]     (defaults 100000 shifts, 5 runs)
//   bench_import --import FILE DB    (internal) import one file, print peak KiB
#include "bench/common/BenchMonth.h"
#include "common/messages/StreamMessageService.h"
#include "payments/import/PaymentImport.h"
#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

namespace {

bool createStore(const QString &path, StreamMessageService &messages, QTextStream &out)
{
    PaymentStore store(messages);
    QString error;
    if (!store.open(path, &error)) {
        out << "cannot create " << path << ": " << error << '\n';
        return false;
    }
    return true;
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;   // KiB on Linux
}

// The child process: import one file into one store, print the result and
// the peak resident memory.
int importOnly(const QString &file, const QString &db)
{
    QTextStream out(stdout);
    StreamMessageService messages(stderr, true);
    PaymentStore store(messages);
    QString error;
    if (!store.open(db, &error)) {
        out << error << '\n';
        return 1;
    }
    MainState state;
    QElapsedTimer timer;
    timer.start();
    const ImportResult result = ImportPaymentFile(file, state, store, messages);
    const qint64 ms = timer.elapsed();
    out << (result.stored ? "stored" : "FAILED") << ' ' << result.shifts << " shifts in " << ms
        << " ms, peak " << peakKiB() << " KiB\n";
    return result.stored ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--import"))
        return importOnly(args[2], args[3]);
    const int shifts = args.size() > 1 ? std::max(1000, args[1].toInt()) : 100000;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;

    QTextStream out(stdout);
    QTemporaryDir dir;
    StreamMessageService messages(stderr, true);
    const int contractors = 1000;
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        out << "the sqlite3 shell is not installed (apt-get install sqlite3)\n";
        return 1;
    }
    out << "bench_import: " << contractors << " contractors, " << shifts << " shifts; " << loadAverage() << '\n';

    for (MonthOrder order : {MonthOrder::ByDate, MonthOrder::ByContractor}) {
        const MonthFiles files{dir.filePath(QStringLiteral("bench.pay")), dir.filePath(QStringLiteral("headers.csv")),
                               dir.filePath(QStringLiteral("details.csv"))};
        if (!writeMonth(files, contractors, shifts, order)) {
            out << "cannot write the test files\n";
            return 1;
        }
        out << '\n' << monthOrderName(order) << " payment file: " << QFile(files.pay).size() / 1024 << " KiB\n";
        QList<double> ours, theirs;
        qint64 storeKiB = 0;
        for (int run = 0; run < runs; ++run) {
            const QString db = dir.filePath(QStringLiteral("ours%1.db").arg(run));
            if (!createStore(db, messages, out))
                return 1;
            {
                PaymentStore store(messages);
                QString error;
                store.open(db, &error);
                MainState state;
                QElapsedTimer timer;
                timer.start();
                const ImportResult result = ImportPaymentFile(files.pay, state, store, messages);
                ours << timer.nsecsElapsed() / 1e6;
                if (!result.stored || result.shifts != shifts || result.contractors != contractors) {
                    out << "import failed\n";
                    return 1;
                }
            }
            storeKiB = QFile(db).size() / 1024;
            QFile::remove(db);

            const QString shellDb = dir.filePath(QStringLiteral("shell%1.db").arg(run));
            if (!createStore(shellDb, messages, out))
                return 1;
            QProcess process;
            QElapsedTimer timer;
            timer.start();
            // The same page cache as the import uses, so that only the
            // reading and binding differ.
            process.start(shell, {shellDb, QStringLiteral("PRAGMA cache_size = -16384"), QStringLiteral(".mode csv"),
                                  QStringLiteral(".import ") + files.headersCsv + QStringLiteral(" Headers"),
                                  QStringLiteral(".import ") + files.detailsCsv + QStringLiteral(" Details")});
            if (!process.waitForFinished(600000) || process.exitCode() != 0) {
                out << "sqlite3 .import failed: " << process.readAllStandardError() << '\n';
                return 1;
            }
            theirs << timer.nsecsElapsed() / 1e6;
            QFile::remove(shellDb);
        }
        const double oursMs = medianOf(ours), theirsMs = medianOf(theirs);
        out << "  ImportPaymentFile: " << QString::number(oursMs, 'f', 0) << " ms, "
            << qint64((contractors + shifts) / (oursMs / 1000.0)) << " rows/s; store " << storeKiB << " KiB\n";
        out << "  sqlite3 .import of the same rows: " << QString::number(theirsMs, 'f', 0) << " ms\n";
        out << "  ratio (ours / shell): " << QString::number(oursMs / theirsMs, 'f', 2) << " (goal at most 1.0)\n";
        out.flush();
    }

    // Peak memory of a million shifts, in a process of its own so that
    // nothing above counts.
    const QString big = dir.filePath(QStringLiteral("million.pay"));
    if (!writeMonth({big, QString(), QString()}, contractors, 1000000, MonthOrder::ByDate)) {
        out << "cannot write the large file\n";
        return 1;
    }
    const QString bigDb = dir.filePath(QStringLiteral("million.db"));
    if (!createStore(bigDb, messages, out))
        return 1;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--import"), big, bigDb});
    child.waitForFinished(-1);
    out << "\n1,000,000 shifts, date-ordered (" << QFile(big).size() / (1024 * 1024) << " MiB file): "
        << QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed() << " (goal: at most 65536 KiB)\n";
    out << "\nmedians of " << runs << " alternating runs; " << loadAverage() << "\nreproduce: build/bin/bench_import "
        << shifts << ' ' << runs << "   (and build/bin/bench_import 1000000 3 for a million shifts)\n";
    return child.exitCode();
}
