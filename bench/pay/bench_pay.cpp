// Times `vorpay pay` over a generated month, stored in the order a real file
// gives (by date) and contractor by contractor, against one GROUP BY of the
// sqlite3 shell over the same rows computing the same sums. Runs take turns
// so that other load on the machine falls on all of them alike. Then the
// date-ordered month in a PostgreSQL store on a throw-away server: `vorpay
// pay` against psql running the same GROUP BY. Prints figures; checks
// nothing.
//
//   build/bin/bench_pay [SHIFTS] [RUNS]      (defaults 100000 shifts, 7 runs)
#include "bench/common/BenchMonth.h"
#include "bench/common/BenchPostgres.h"
#include "common/messages/StreamMessageService.h"
#include "payments/pay/DataSetPay.h"
#include "payments/store/PaymentStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Fixed, so SHIFTS alone sets how much there is to sum: the default 100000 shifts come to 100 a
// contractor on average.
const int kContractors = 1000;

// Milliseconds, with one entry a run; query gains an entry only when the timing pattern is found
// in the client's output. The PostgreSQL part fills the same fields from psql: shell holds whole
// psql processes and query the \timing figure.
struct Timings
{
    QList<double> pass;      // PayOfDataSet in this process
    QList<double> vorpay;    // a whole `vorpay pay` process
    QList<double> query;     // the shell's GROUP BY (.timer)
    QList<double> shell;     // a whole sqlite3 process
};

// Runs a program to its end; returns its wall time in ms, or -1.
double timedRun(const QString &program, const QStringList &args, const QByteArray &input, QByteArray *output)
{
    QProcess process;
    QElapsedTimer timer;
    // Started before the process is, so launching, loading and opening the store all count in the
    // figure.
    timer.start();
    process.start(program, args);
    if (!input.isEmpty())
        process.write(input);
    // End of input is what makes the sqlite3 shell leave once it has run the script; with the
    // channel open it would wait for more until the timeout.
    process.closeWriteChannel();
    // The wait also fails for a program that could not be started, and gives up after ten minutes.
    // While waiting, QProcess keeps draining the child's output, so a long listing cannot fill the
    // pipe and stall it.
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return -1;
    }
    // Read before the output is copied out, so that copy is not charged to the program. A real
    // duration is never negative, which lets callers test for < 0.
    const double ms = timer.nsecsElapsed() / 1e6;
    if (output)
        *output = process.readAllStandardOutput();
    return ms;
}

// The floor: each contractor's sums by the database's own GROUP BY, with
// the store's net formula; dataSet as the statement spells it.
QString groupByStatement(const QString &dataSet)
{
    // The two-argument arg() fills both places in one pass, so a percent sign inside the net
    // formula would not be taken for a placeholder.
    return QStringLiteral("SELECT id, SUM(%1), SUM(superfee), SUM(nonsuperfee) FROM Details WHERE DataSet = %2"
                          " GROUP BY id")
        .arg(shiftFormula::net(), dataSet);
}

// Built during static initialisation, before main() has made the application object, so
// shiftFormula::net() has to work without one. psql gets the data set as a literal; the sqlite3
// script binds it as @ds instead.
const QString kGroupBy = groupByStatement(QStringLiteral("'BENCH'"));

// The date-ordered month in a PostgreSQL store, imported once by vorpay:
// PayOfDataSet in this process, whole `vorpay pay` processes and whole psql
// processes running the GROUP BY, taking turns. False when a run failed; a
// server that cannot start only skips the part.
bool postgresPart(const QTemporaryDir &dir, const QString &vorpay, const QString &ini, const PaymentRules &rules,
                  int shifts, int runs)
{
    // Declared before the store opened on it below, so on every return the store is destroyed
    // first and the server object after it.
    BenchPostgres pg;
    QString error;
    if (!pg.start(&error)) {
        std::printf("\nPostgreSQL part skipped: %s\n", qPrintable(error));
        return true;
    }
    const QString pay = dir.filePath(QStringLiteral("pg.pay"));
    const QString db = pg.freshDatabase(&error);
    const QProcessEnvironment environment = pg.environment();
    // The arguments both vorpay commands share; import and pay are appended to them, so both work
    // on the same settings and database.
    const QStringList store{QStringLiteral("--settings"), ini, QStringLiteral("--db"), pg.address(db)};
    QElapsedTimer timer;
    timer.start();
    // Tested left to right: without a database no month is written, and without a month no import
    // is run.
    if (db.isEmpty() || !writeMonth({pay, QString(), QString()}, kContractors, shifts, MonthOrder::ByDate)
        || timedProcess(vorpay, store + QStringList{QStringLiteral("import"), pay}, environment) < 0) {
        std::fprintf(stderr, "cannot make the PostgreSQL store: %s\n", qPrintable(error));
        return false;
    }
    std::printf("\nPostgreSQL store (a server of this benchmark on this machine, fsync off), date-ordered month:"
                " made and imported by vorpay in %.0f ms\n", timer.nsecsElapsed() / 1e6);
    // Pushes the line out before the long runs; into a pipe or file stdout is block-buffered and
    // would otherwise appear after later messages on stderr.
    std::fflush(stdout);

    StreamMessageService messages(stderr);
    PaymentStore inProcess(messages);
    if (!inProcess.open(pg.location(db), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // \timing has to come before the query, since it affects only the statements that follow it.
    const QStringList psqlArgs = pg.psqlArguments(db, {QStringLiteral("\\timing on"), kGroupBy});
    // The Time line follows the result rows, so ^ must match at the start of any line, not just at
    // the start of the output.
    const QRegularExpression serverTime(QStringLiteral("^Time: ([0-9.]+) ms"), QRegularExpression::MultilineOption);
    Timings t;
    double gross = 0.0;
    for (int run = 0; run < runs; ++run) {
        QList<ContractorPay> rows;
        timer.restart();
        if (!payOfDataSet(inProcess, QStringLiteral("BENCH"), rules, &rows, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        t.pass << timer.nsecsElapsed() / 1e6;
        // Reset each run, so the figure printed at the end is one run's total and not the total
        // times the number of runs. The summing falls outside the timed pass.
        gross = 0.0;
        for (const ContractorPay &row : rows)
            gross += row.figures.gross;

        QByteArray output;
        const double ours = timedProcess(vorpay, store + QStringList{QStringLiteral("pay"), QStringLiteral("BENCH")},
                                         environment);
        const double theirs = timedProcess(pg.psql(), psqlArgs, environment, &output);
        if (ours < 0 || theirs < 0)
            return false;
        t.vorpay << ours;
        t.shell << theirs;
        const QRegularExpressionMatch match = serverTime.match(QString::fromUtf8(output));
        if (match.hasMatch())
            t.query << match.captured(1).toDouble();
    }
    const double vorpayMs = medianOf(t.vorpay), psqlMs = medianOf(t.shell);
    std::printf("  PayOfDataSet in process: %.1f ms; gross of all %.2f\n", medianOf(t.pass), gross);
    std::printf("  psql GROUP BY query:     %.1f ms (\\timing)\n", medianOf(t.query));
    std::printf("  vorpay pay (process):    %.1f ms\n", vorpayMs);
    std::printf("  psql GROUP BY (process): %.1f ms\n", psqlMs);
    // Ratios are taken between medians, not run by run: medians of 30 ms and 20 ms give 1.50, just
    // within the goal.
    std::printf("  ratio vorpay pay / psql GROUP BY, whole processes: %.2f (goal at most 1.5);"
                " in-process pass / query alone: %.2f\n",
                vorpayMs / psqlMs, medianOf(t.pass) / medianOf(t.query));
    // A template to fill in: the address is built with the word DB for the database name and the
    // password is left as dots.
    std::printf("  compared: PGPASSWORD=... vorpay --settings INI --db %s pay BENCH\n"
                "            PGPASSWORD=... psql -X -q -d %s -c \"%s\"\n",
                qPrintable(pg.address(QStringLiteral("DB"))), qPrintable(pg.address(QStringLiteral("DB"))), qPrintable(kGroupBy));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so both "abc" and "500" end up as 1000 shifts.
    // The lower limit of one run below keeps the loops from being skipped.
    const int shifts = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    QTemporaryDir dir;
    // BENCH_KEEP=1 leaves the stores and settings behind for a closer look.
    if (qEnvironmentVariableIsSet("BENCH_KEEP")) {
        // Only the variable's presence is tested, so BENCH_KEEP=0 keeps the directory too.
        dir.setAutoRemove(false);
        std::printf("kept in %s\n", qPrintable(dir.path()));
    }
    // Taken from this program's own directory, so the build beside it is measured and not one
    // found on the PATH; sqlite3 does come from the PATH.
    const QString vorpay = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vorpay"));
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::fprintf(stderr, "the sqlite3 shell is not installed (apt-get install sqlite3)\n");
        return 1;
    }
    const QString ini = dir.filePath(QStringLiteral("bench.ini"));
    {
        // The enclosing block closes the file, and so flushes it, before any vorpay process reads
        // it.
        QFile file(ini);
        file.open(QIODevice::WriteOnly);
        file.write("[DEFAULTS]\nSolo=1\nSuperannuation=6\nEmployerannuation=14\n");
    }
    std::printf("bench_pay: %d contractors, %d shifts; %s\n", kContractors, shifts, qPrintable(loadAverage()));

    // The in-process pass takes its rules from here and the vorpay processes from the ini file.
    // Solo mode and the rates 6 and 14 stand in both places and must be changed together, or the
    // two would compute different pay.
    PaymentRules rules;
    rules.soloMode = true;
    rules.partSuperannuationMode = true;
    rules.defaultSuperannuation = 6;
    rules.defaultEmployerannuation = 14;

    // Dot commands need a line each. The parameter is set before the SELECT that uses it, and the
    // closing semicolon makes the shell run the statement.
    const QByteArray script =
        ".parameter set @ds 'BENCH'\n"
        ".timer on\n" + groupByStatement(QStringLiteral("@ds")).toUtf8() + ";\n";
    const QRegularExpression runTime(QStringLiteral("Run Time: real ([0-9.]+)"));

    for (MonthOrder order : {MonthOrder::ByDate, MonthOrder::ByContractor}) {
        const QString pay = dir.filePath(QStringLiteral("month.pay"));
        // Named after the order, so the second import goes into a new store instead of joining the
        // first month's rows; month.pay is simply written again.
        const QString db = dir.filePath(QStringLiteral("%1.db").arg(QLatin1String(monthOrderName(order))));
        QElapsedTimer timer;
        timer.start();
        if (!writeMonth({pay, QString(), QString()}, kContractors, shifts, order) || !importMonth(pay, db))
            return 1;
        std::printf("\n%s month: made and imported in %.0f ms, store %lld KiB\n", monthOrderName(order),
                    timer.nsecsElapsed() / 1e6, (long long)(QFile(db).size() / 1024));

        StreamMessageService messages(stderr);
        PaymentStore store(messages);
        QString error;
        if (!store.open(db, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        Timings t;
        double gross = 0.0;
        for (int run = 0; run < runs; ++run) {
            QList<ContractorPay> rows;
            timer.restart();
            if (!payOfDataSet(store, QStringLiteral("BENCH"), rules, &rows, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            t.pass << timer.nsecsElapsed() / 1e6;
            gross = 0.0;
            for (const ContractorPay &row : rows)
                gross += row.figures.gross;

            const double ours = timedRun(vorpay, {QStringLiteral("--settings"), ini, QStringLiteral("--db"), db,
                                                  QStringLiteral("pay"), QStringLiteral("BENCH")},
                                         QByteArray(), nullptr);
            QByteArray output;
            const double theirs = timedRun(shell, {db}, script, &output);
            if (ours < 0 || theirs < 0)
                return 1;
            t.vorpay << ours;
            t.shell << theirs;
            QRegularExpressionMatchIterator it = runTime.globalMatch(QString::fromUtf8(output));
            // The shell reports seconds: "real 0.045" becomes 45 ms, the unit of the other lists.
            while (it.hasNext())
                t.query << it.next().captured(1).toDouble() * 1000.0;
        }
        const double vorpayMs = medianOf(t.vorpay), shellMs = medianOf(t.shell);
        std::printf("  PayOfDataSet in process: %.1f ms; gross of all %.2f\n", medianOf(t.pass), gross);
        std::printf("  sqlite3 GROUP BY query:  %.1f ms (.timer)\n", medianOf(t.query));
        std::printf("  vorpay pay (process):    %.1f ms\n", vorpayMs);
        std::printf("  sqlite3 GROUP BY (process): %.1f ms\n", shellMs);
        std::printf("  ratio vorpay pay / sqlite3 GROUP BY, whole processes: %.2f (goal at most 1.2);"
                    " in-process pass / query alone: %.2f\n",
                    vorpayMs / shellMs, medianOf(t.pass) / medianOf(t.query));
    }
    // Runs last, when the SQLite figures are already printed. A skipped server still ends in exit
    // code 0; a failed run gives 1.
    if (!postgresPart(dir, vorpay, ini, rules, shifts, runs))
        return 1;
    // The load is shown again to set against the opening line. The sizes printed are those after
    // the lower limits were applied, so the command repeats what was really run.
    std::printf("\nmedians of %d alternating runs; %s\n"
                "reproduce: build/bin/bench_pay %d %d   (the goal sizes: 100000 and 1000000 shifts)\n",
                runs, qPrintable(loadAverage()), shifts, runs);
    return 0;
}
