// Times the import of a generated month, listed by date as a real file is
// and contractor by contractor, against the sqlite3 shell's .import of the
// same rows into the same tables (indexes included), runs taking turns;
// measures the peak memory of importing a million shifts; then, on a
// throw-away PostgreSQL server, times a whole `vorpay import` process against
// psql's \copy of the same rows. Prints figures; checks nothing.
//
//   bench_import [SHIFTS] [RUNS]     (defaults 100000 shifts, 5 runs)
//   bench_import --import FILE DB    (internal) import one file, print peak KiB
#include "bench/common/BenchMonth.h"
#include "bench/common/BenchPostgres.h"
#include "common/messages/StreamMessageService.h"
#include "payments/import/PaymentImport.h"
#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

namespace {

// Opening the path makes the store with its tables, and the local PaymentStore is gone again on
// return, so callers get a prepared file that nothing in this process holds open. The timed parts
// can then leave the making of tables out of their clocks.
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

// ru_maxrss is the high-water mark of the whole process life and does not fall when memory is
// freed. A figure for one import therefore needs a process that has done nothing else.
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
    // The clock starts after the store is open, so the time printed is the import alone, while the
    // peak covers the whole process.
    timer.start();
    const ImportResult result = ImportPaymentFile(file, state, store, messages);
    const qint64 ms = timer.elapsed();
    // In the child process this line goes down the pipe to main, which trims it and pastes it into
    // its own report.
    out << (result.stored ? "stored" : "FAILED") << ' ' << result.shifts << " shifts in " << ms
        << " ms, peak " << peakKiB() << " KiB\n";
    return result.stored ? 0 : 1;
}

// The Details rows as psql's \copy reads them (tab-separated text), from the
// CSV the sqlite3 shell imports, so that both tools get the same values.
bool csvToTsv(const QString &csvPath, const QString &tsvPath)
{
    QFile csv(csvPath);
    QFile tsv(tsvPath);
    // If the CSV cannot be opened, the second open is not tried and no empty TSV is left behind.
    if (!csv.open(QIODevice::ReadOnly) || !tsv.open(QIODevice::WriteOnly))
        return false;
    while (!csv.atEnd()) {
        const QByteArray line = csv.readLine();
        QByteArray row;
        // The quote state starts afresh with each line read, so a quoted field must not contain a
        // line break.
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char c = line.at(i);
            // Inside quotes a doubled quote stands for one quote character. The field "say ""hi"""
            // opens, turns each pair into one quote, closes at the last and gives say "hi". This
            // test must come before the plain quote test, which would take the pair for a close
            // and an open.
            if (c == '"' && quoted && i + 1 < line.size() && line.at(i + 1) == '"') {
                row += '"';
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                // Only a comma outside quotes separates columns: a,"b,c" becomes a, a tab, then
                // b,c, because the inner comma falls through to the last branch.
                row += '\t';
            } else if (c == '\\') {
                // COPY's text format reads a backslash as the start of an escape, so a literal one
                // has to be doubled.
                row += "\\\\";
            } else if (c == '\t') {
                // A raw tab in the data would be read as a column break, so it is written as an
                // escape.
                row += "\\t";
            } else if (c != '\r') {
                // The line feed that readLine keeps also passes here and ends the row; a carriage
                // return is dropped, so CRLF rows end in LF alone.
                row += c;
            }
        }
        tsv.write(row);
    }
    return tsv.error() == QFileDevice::NoError;
}

// The TSV keeps the field order of the CSV, so these names must stand in the order in which the
// CSV lists its fields. Naming them makes \copy independent of the column order of the table.
const char kDetailsColumns[] = "recno, DataSet, id, Shift_Date, Location, Shift, Times, Rate, Total, AdjustmentTime,"
                               " AdjustmentRate, Extra, Notes, superfee, nonsuperfee";

// The date-ordered month into a PostgreSQL store: ImportPaymentFile in this
// process, a whole `vorpay import` process, and a whole psql process running
// \copy of the same Details rows, each into a fresh database, runs taking
// turns. psql needs the tables first: `vorpay datasets` makes them, untimed.
// False when a run failed; a server that cannot start only skips the part.
bool postgresPart(const QTemporaryDir &dir, int contractors, int shifts, int runs, QTextStream &out)
{
    BenchPostgres pg;
    QString whyNot;
    if (!pg.start(&whyNot)) {
        out << "\nPostgreSQL part skipped: " << whyNot << '\n';
        return true;
    }
    const MonthFiles files{dir.filePath(QStringLiteral("pg.pay")), dir.filePath(QStringLiteral("pgheaders.csv")),
                           dir.filePath(QStringLiteral("pgdetails.csv"))};
    const QString rows = dir.filePath(QStringLiteral("rows.tsv"));
    const QString ini = dir.filePath(QStringLiteral("bench.ini"));
    {
        // The block closes the file, and so flushes it, before a vorpay process is given its path.
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly) || file.write("[DEFAULTS]\nSolo=1\n") < 0) {
            out << "cannot write " << ini << '\n';
            return false;
        }
    }
    // csvToTsv reads the CSV that writeMonth has just written, so the order of the two calls
    // matters.
    if (!writeMonth(files, contractors, shifts, MonthOrder::ByDate) || !csvToTsv(files.detailsCsv, rows)) {
        out << "cannot write the test files\n";
        return false;
    }
    // The vorpay program is looked for beside this benchmark's own executable, so both must be
    // built into the same directory.
    const QString vorpay = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vorpay"));
    const QProcessEnvironment environment = pg.environment();
    // Both values are put in by one arg call, so a percent sign and digit in the path are not
    // taken for another placeholder.
    const QString copy = QStringLiteral("\\copy Details (%1) FROM '%2'").arg(QLatin1String(kDetailsColumns), rows);
    out << "\nPostgreSQL store (a server of this benchmark on this machine, fsync off), date-ordered month:\n";
    out.flush();

    QList<double> inProcess, ours, theirs;
    QString error;
    for (int run = 0; run < runs; ++run) {
        // The store opened, its tables made, before the clock starts, as in
        // the SQLite part above.
        QString db = pg.freshDatabase(&error);
        // An empty name is how a failed freshDatabase shows; the reason is in error.
        if (db.isEmpty()) {
            out << error << '\n';
            return false;
        }
        {
            // The block ends the store, and with it its use of the database, before dropDatabase
            // is called; PostgreSQL normally refuses to drop a database that still has a session.
            StreamMessageService messages(stderr, true);
            PaymentStore store(messages);
            if (!store.open(pg.location(db), &error)) {
                out << error << '\n';
                return false;
            }
            MainState state;
            QElapsedTimer timer;
            timer.start();
            const ImportResult result = ImportPaymentFile(files.pay, state, store, messages);
            inProcess << timer.nsecsElapsed() / 1e6;
            // The count is compared as well, so the time of an import that stored only part of the
            // month does not enter the median.
            if (!result.stored || result.shifts != shifts) {
                out << "import failed\n";
                return false;
            }
        }
        pg.dropDatabase(db);

        // This database has no tables yet, so the timed vorpay process makes them as well as
        // importing the month.
        db = pg.freshDatabase(&error);
        QByteArray output;
        // A missing database gives the same negative value as a process that failed, so one check
        // below covers both.
        const double vorpayMs = db.isEmpty() ? -1
            : timedProcess(vorpay, {QStringLiteral("--settings"), ini, QStringLiteral("--db"), pg.address(db),
                                    QStringLiteral("import"), files.pay},
                           environment, &output);
        // The tab in front of the number makes the match exact: with 1000 shifts, a line ending in
        // 11000 shifts does not pass.
        if (vorpayMs < 0 || !output.contains('\t' + QByteArray::number(shifts) + " shifts")) {
            out << "vorpay import did not store the month " << error << output << '\n';
            return false;
        }
        ours << vorpayMs;
        pg.dropDatabase(db);

        db = pg.freshDatabase(&error);
        // The listing itself is not wanted: the command is run because opening the store makes the
        // tables that \copy needs, and its time is thrown away.
        const bool tables = !db.isEmpty()
            && timedProcess(vorpay, {QStringLiteral("--settings"), ini, QStringLiteral("--db"), pg.address(db),
                                     QStringLiteral("datasets")},
                            environment) >= 0;
        const double psqlMs = tables ? timedProcess(pg.psql(), pg.psqlArguments(db, {copy}), environment) : -1;
        if (psqlMs < 0) {
            out << "psql \\copy did not run " << error << '\n';
            return false;
        }
        theirs << psqlMs;
        pg.dropDatabase(db);
    }
    // Each list holds one entry per run, and main keeps runs at 1 or more, so no median is taken
    // of an empty list.
    const double inProcessMs = medianOf(inProcess), oursMs = medianOf(ours), theirsMs = medianOf(theirs);
    // Contractors count as rows too: 1000 contractors and 100000 shifts in 500 ms would print
    // 202000 rows/s.
    out << "  ImportPaymentFile in process (store opened beforehand): " << QString::number(inProcessMs, 'f', 0)
        << " ms, " << qint64((contractors + shifts) / (inProcessMs / 1000.0)) << " rows/s\n";
    out << "  vorpay import (process, fresh database): " << QString::number(oursMs, 'f', 0) << " ms\n";
    out << "  psql \\copy Details of the same rows (process, fresh database with the tables): "
        << QString::number(theirsMs, 'f', 0) << " ms\n";
    // The two sides do not cover the same work: vorpay's time includes the contractors and the
    // making of tables, while psql loads Details alone into tables already there.
    out << "  ratio vorpay import / psql \\copy: " << QString::number(oursMs / theirsMs, 'f', 2)
        << " (goal at most 1.5)\n";
    out << "  compared: PGPASSWORD=... vorpay --settings INI --db " << pg.address(QStringLiteral("DB"))
        << " import FILE\n            PGPASSWORD=... psql -X -q -d " << pg.address(QStringLiteral("DB")) << " -c \"" << copy
        << "\"\n";
    return true;
}

} // namespace

// Runs the SQLite comparison for both orders, then the child that measures memory, then the
// PostgreSQL part. A failed step ends the program with 1, except a failed child import, whose
// status is returned at the very end.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The internal mode is tested before the numbers are parsed; otherwise --import would be read
    // as a shift count.
    if (args.size() == 4 && args[1] == QLatin1String("--import"))
        return importOnly(args[2], args[3]);
    // Text that is not a number converts to 0, so it ends up as 1000, as does a count such as 500.
    const int shifts = args.size() > 1 ? std::max(1000, args[1].toInt()) : 100000;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;

    QTextStream out(stdout);
    // The payment files, the CSV files and the SQLite stores lie in this directory, which is
    // deleted with its contents when main returns.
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
                // This reopens the store that createStore has made, and the block ends it before
                // the file is measured and deleted.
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
            // Overwritten in each run, so the size reported is that of the last store.
            storeKiB = QFile(db).size() / 1024;
            QFile::remove(db);

            const QString shellDb = dir.filePath(QStringLiteral("shell%1.db").arg(run));
            // The shell's .import would make a missing table by itself, without the indexes and
            // with its column names taken from the first row. Making the store first gives both
            // tools the same tables.
            if (!createStore(shellDb, messages, out))
                return 1;
            // The arguments after the file name are carried out in order, so csv mode must be set
            // before the .import commands for the rows to be split at commas. A negative
            // cache_size counts KiB, so -16384 means 16 MiB.
            QProcess process;
            QElapsedTimer timer;
            // The clock includes starting the shell and opening its database, whereas the import
            // above is timed with its store already open.
            timer.start();
            // The same page cache as the import uses, so that only the
            // reading and binding differ.
            process.start(shell, {shellDb, QStringLiteral("PRAGMA cache_size = -16384"), QStringLiteral(".mode csv"),
                                  QStringLiteral(".import ") + files.headersCsv + QStringLiteral(" Headers"),
                                  QStringLiteral(".import ") + files.detailsCsv + QStringLiteral(" Details")});
            // Each run of the shell may take up to ten minutes before it counts as failed.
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
    // Starts this same executable in its --import mode, which main hands to importOnly, on a store
    // whose tables are already made.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--import"), big, bigDb});
    // No time limit: a million shifts may take long on a slow machine.
    child.waitForFinished(-1);
    out << "\n1,000,000 shifts, date-ordered (" << QFile(big).size() / (1024 * 1024) << " MiB file): "
        << QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed() << " (goal: at most 65536 KiB)\n";
    out.flush();
    // The large file and its store are removed early, so they take no disk space while the
    // PostgreSQL part writes its own files.
    QFile::remove(big);
    QFile::remove(bigDb);

    if (!postgresPart(dir, contractors, shifts, runs, out))
        return 1;
    out << "\nmedians of " << runs << " alternating runs; " << loadAverage() << "\nreproduce: build/bin/bench_import "
        << shifts << ' ' << runs << "   (and build/bin/bench_import 1000000 3 for a million shifts)\n";
    // A failed import in the child does not stop the later parts; its exit status becomes that of
    // the whole benchmark.
    return child.exitCode();
}
