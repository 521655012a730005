// Times the import of a large payment file against the sqlite3 shell's
// .import of the same rows into the same tables, and measures the peak
// memory of importing a million shifts. Prints figures; checks nothing.
//
//   bench_import                     both figures
//   bench_import --import FILE DB    (internal) import one file, print peak KiB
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

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kBases[] = {"Wrenford Base", "Kelsbury Base", "Ashcombe Base", "Telephone Hub"};
const char *const kShifts[] = {"Evening", "Overnight", "Weekend Day"};

struct Files
{
    QString pay;
    QString headersCsv;
    QString detailsCsv;
};

// A payment file of `contractors` H records and `shifts` D records, written
// as the rota system writes it; with csv, the rows the import stores, as CSV
// for the shell.
bool writeFiles(const Files &files, int contractors, int shifts, bool csv)
{
    QFile pay(files.pay);
    QFile headers(files.headersCsv);
    QFile details(files.detailsCsv);
    if (!pay.open(QIODevice::WriteOnly)
        || (csv && (!headers.open(QIODevice::WriteOnly) || !details.open(QIODevice::WriteOnly))))
        return false;
    pay.write("A,\"Benchmark month\"\r\nB,BENCH\r\n");
    for (int c = 0; c < contractors; ++c) {
        const QByteArray id = QByteArray::number(100000 + c);
        const QByteArray annuity = c % 3 ? QByteArray("999") : QByteArray("9.80");
        const QByteArray rest = ",Dr,\"Anne Marie\",Surname" + QByteArray::number((c * 7919) % contractors)
            + ",\"12 Larkspur Row\",,Wrenford,Eastmarch,\"XK4 7QT\"," + annuity
            + ",gp" + id + "@example.org,QQ123456A,31" + id + ",7ZA,N,N";
        pay.write("H," + id + rest + "\r\n");
        if (csv) {
            headers.write("BENCH," + id
                          + ",Dr,Anne Marie,Surname" + QByteArray::number((c * 7919) % contractors)
                          + ",12 Larkspur Row, ,Wrenford,Eastmarch,XK4 7QT," + (c % 3 ? "0" : "9.8")
                          + ",gp" + id + "@example.org,QQ123456A,31" + id + ",7ZA,N,N\n");
        }
    }
    for (int s = 0; s < shifts; ++s) {
        const QByteArray id = QByteArray::number(100000 + (s * 31) % contractors);
        const int day = s % 28 + 1;
        const QByteArray dayText = (day < 10 ? "0" : "") + QByteArray::number(day);
        const QByteArray base = kBases[s % 4];
        const QByteArray shift = kShifts[s % 3];
        const bool adjusted = s % 10 == 0;
        const QByteArray line = "D," + id + ",\"" + dayText + ' ' + kMonths[10] + " 2026\",\"" + base + "\",\""
            + shift + "\",18:30-23:00,85.00,382.50," + (adjusted ? "30,85.00,Y" : "0,0,") + ","
            + (adjusted ? "\"Late finish, last call 23:40\"" : "") + ","
            + (adjusted ? "425.00" : "382.50") + ",0.00\r\n";
        pay.write(line);
        if (csv) {
            details.write(QByteArray::number(s + 1) + ",BENCH," + id + ",2026-11-" + dayText + ',' + base + ','
                          + shift + ",18:30-23:00,85,382.5," + (adjusted ? "30,85,1" : "0,0,0") + ","
                          + (adjusted ? "\"Late finish, last call 23:40\"" : " ") + ","
                          + (adjusted ? "425" : "382.5") + ",0\n");
        }
    }
    return pay.error() == QFileDevice::NoError && headers.error() == QFileDevice::NoError
        && details.error() == QFileDevice::NoError;
}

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

    QTextStream out(stdout);
    QTemporaryDir dir;
    StreamMessageService messages(stderr, true);
    const int contractors = 1000;
    const int shifts = 100000;

    const Files files{dir.filePath(QStringLiteral("bench.pay")), dir.filePath(QStringLiteral("headers.csv")),
                      dir.filePath(QStringLiteral("details.csv"))};
    if (!writeFiles(files, contractors, shifts, true)) {
        out << "cannot write the test files\n";
        return 1;
    }
    out << "Payment file: " << contractors << " contractors, " << shifts << " shifts, "
        << QFile(files.pay).size() / 1024 << " KiB\n";

    // Our import, best of three on a fresh store each time.
    qint64 best = -1;
    for (int run = 0; run < 3; ++run) {
        const QString db = dir.filePath(QStringLiteral("ours%1.db").arg(run));
        if (!createStore(db, messages, out))
            return 1;
        PaymentStore store(messages);
        QString error;
        store.open(db, &error);
        MainState state;
        QElapsedTimer timer;
        timer.start();
        const ImportResult result = ImportPaymentFile(files.pay, state, store, messages);
        const qint64 ms = timer.elapsed();
        if (!result.stored || result.shifts != shifts || result.contractors != contractors) {
            out << "import failed\n";
            return 1;
        }
        best = best < 0 ? ms : std::min(best, ms);
    }
    const double rows = contractors + shifts;
    out << "ImportPaymentFile: " << best << " ms (best of 3), "
        << qint64(rows / (std::max<qint64>(best, 1) / 1000.0)) << " rows/s\n";

    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        out << "sqlite3 shell not found: no comparison\n";
    } else {
        qint64 shellBest = -1;
        for (int run = 0; run < 3; ++run) {
            const QString db = dir.filePath(QStringLiteral("shell%1.db").arg(run));
            if (!createStore(db, messages, out))
                return 1;
            QProcess process;
            QElapsedTimer timer;
            timer.start();
            // The same page cache as the import uses, so that only the
            // reading and binding differ.
            process.start(shell, {db, QStringLiteral("PRAGMA cache_size = -16384"), QStringLiteral(".mode csv"),
                                  QStringLiteral(".import ") + files.headersCsv + QStringLiteral(" Headers"),
                                  QStringLiteral(".import ") + files.detailsCsv + QStringLiteral(" Details")});
            if (!process.waitForFinished(600000) || process.exitCode() != 0) {
                out << "sqlite3 .import failed: " << process.readAllStandardError() << '\n';
                return 1;
            }
            const qint64 ms = timer.elapsed();
            shellBest = shellBest < 0 ? ms : std::min(shellBest, ms);
        }
        out << "sqlite3 .import of the same rows: " << shellBest << " ms (best of 3)\n";
        out << "Ratio (ours / shell): " << QString::number(double(best) / std::max<qint64>(shellBest, 1), 'f', 2)
            << " (goal: at most 1.50)\n";
    }
    out.flush();

    // Peak memory of a million shifts, in a process of its own so that
    // nothing above counts.
    const QString big = dir.filePath(QStringLiteral("million.pay"));
    if (!writeFiles({big, QString(), QString()}, contractors, 1000000, false)) {
        out << "cannot write the large file\n";
        return 1;
    }
    const QString bigDb = dir.filePath(QStringLiteral("million.db"));
    if (!createStore(bigDb, messages, out))
        return 1;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--import"), big, bigDb});
    child.waitForFinished(-1);
    out << "1,000,000 shifts (" << QFile(big).size() / (1024 * 1024) << " MiB file): "
        << QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed() << " (goal: at most 65536 KiB)\n";
    return child.exitCode();
}
