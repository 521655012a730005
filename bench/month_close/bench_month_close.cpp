// A whole month closed as a clerk closes it, each stage a vorpay command
// as a user starts it, on a generated month (600 contractors, 30,000 shifts
// listed by date, Solo mode), each stage next to its single-thread floor:
//   import              the sqlite3 shell's .import of the same rows;
//   pay                 one sqlite3 GROUP BY computing the same sums;
//   both summaries      a bare QPdfWriter loop drawing the same strings;
//   600 invoices        the same, plus the store's queries for the rows;
//   Solo forms          the same bare loop;
//   the send run        the same message bytes, commands pipelined, through a
//                       plain socket, to a loopback sink server.
// Each stage and its floor run RUNS times, in turns; prints the medians,
// each stage's ratio, the whole month against the sum of the floors, and the
// peak memory of the largest process it ran.
//
//   build/bin/bench_month_close [CONTRACTORS] [SHIFTS] [RUNS]   (defaults 600 30000 3)

#include "bench/common/BarePdf.h"
#include "bench/common/BenchMonth.h"
#include "bench/common/SinkSmtp.h"
#include "common/messages/StreamMessageService.h"
#include "payments/documents/invoice/InvoiceMail.h"
#include "payments/documents/invoice/InvoiceRun.h"
#include "payments/documents/report/ReportOutput.h"
#include "payments/documents/solo/SoloForm.h"
#include "payments/documents/summary/SummaryReport.h"
#include "payments/pay/DataSetPay.h"
#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/ShiftQuery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <utility>

namespace {

// A whole process to its end: its wall time in ms, or -1 (after a line on
// stderr) when it failed.
double timedRun(const QString &program, const QStringList &args)
{
    // Standard output is dropped rather than piped, so this program spends no time reading it.
    // Standard error stays piped and is shown if the run fails.
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    // The clock starts before the process does, so program start-up counts in each stage and in
    // the shell's floors alike.
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    // With its input closed, a command that tries to read from it gets end of file. Left open,
    // such a read could block for good, since the wait below has no time limit.
    process.closeWriteChannel();
    // waitForFinished also returns false when the program could not be started at all, so a
    // missing binary takes this path too.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(args.join(u' ')),
                     process.readAllStandardError().constData());
        return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

// Draws the layouts one after another on the calling thread, to 0.pdf, 1.pdf and so on in dir,
// which is created before the clock starts. Laying out is not in the time, because callers pass
// finished layouts.
double bareLoop(const QList<ReportLayout> &layouts, const QString &dir)
{
    QDir().mkpath(dir);
    QElapsedTimer timer;
    timer.start();
    int n = 0;
    for (const ReportLayout &layout : layouts)
        writeBarePdf(layout, QDir(dir).filePath(QStringLiteral("%1.pdf").arg(n++)));
    return timer.nsecsElapsed() / 1e6;
}

// Returns one line, not one whole reply: a caller expecting a reply of several lines has to loop,
// as the EHLO step does. Each wait for more bytes may last 20 seconds, then the program aborts.
QByteArray readReply(QTcpSocket &socket)
{
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(20000))
            qFatal("floor: no reply");
    return socket.readLine();
}

// The messages' bytes through a plain socket, commands pipelined as the
// session sends them; ms from the connection to the last answer.
double socketFloor(quint16 port, const QByteArray &from, const QList<QPair<QByteArray, QByteArray>> &messages)
{
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(20000))
        qFatal("floor: no connection");
    // The server speaks first: its greeting has to be taken off the socket here, or each later
    // read would get the answer to the command before.
    readReply(socket);
    socket.write("EHLO [127.0.0.1]\r\n");
    // In a reply of several lines all but the last have a hyphen after the code, so "250-..."
    // lines are read past and "250 ..." ends the loop.
    while (!readReply(socket).startsWith("250 "))
        ;
    for (const auto &[to, data] : messages) {
        // Three commands go out in one write, then one answer is read for each, which saves two
        // round trips a message. The number of reads must match the number of commands, or the
        // check after the final dot would look at the wrong line.
        socket.write("MAIL FROM:<" + from + ">\r\nRCPT TO:<" + to + ">\r\nDATA\r\n");
        readReply(socket);
        readReply(socket);
        readReply(socket);
        // The data has to end with a line break already, so that the dot written next stands alone
        // on its line and ends the message.
        socket.write(data);
        socket.write(".\r\n");
        if (!readReply(socket).startsWith("250"))
            qFatal("floor: message refused");
    }
    socket.write("QUIT\r\n");
    readReply(socket);
    socket.disconnectFromHost();
    return timer.nsecsElapsed() / 1e6;
}

// One row of the printed table. The k-th entries of both lists come from the same run, taken one
// after the other, so a slow spell of the machine tends to touch both sides.
struct Stage
{
    const char *name;
    const char *floorName;
    QList<double> ours = {};   // a run's ms, -1 for a run that failed
    QList<double> floor = {};

    // Comparing doubles exactly is sound here because a failure is stored as the literal -1 and
    // never computed. Code that adds times together must keep it so.
    bool failed() const { return ours.contains(-1.0) || floor.contains(-1.0); }
};

} // namespace

// The stages build on each other and must keep their order: import creates the database that the
// rest read, and the invoice and Solo stages leave the PDFs from which the send floor's messages
// are made. Failed runs are only recorded as they happen and checked when the table is printed.
int main(int argc, char *argv[])
{
    // Must come before the QGuiApplication, which picks its platform plugin on construction.
    // Offscreen lets the bench run without a display, and a value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Small or non-numeric arguments are raised to a minimum: "5 3 0" gives 10 contractors, then
    // 10 shifts (at least one per contractor), then 1 run.
    const int contractors = argc > 1 ? std::max(10, atoi(argv[1])) : 600;
    const int shifts = argc > 2 ? std::max(contractors, atoi(argv[2])) : 30000;
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    // The vorpay measured is the one next to this program, not one found on the PATH.
    const QString vorpay = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vorpay"));
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::fprintf(stderr, "the sqlite3 shell is not installed (apt-get install sqlite3)\n");
        return 1;
    }

    // Started before the settings files are written, because they need the port it listens on.
    SinkSmtpServer sink;
    const quint16 port = sink.startAndWait();
    QTemporaryDir dir;
    const MonthFiles files{dir.filePath(QStringLiteral("month.pay")), dir.filePath(QStringLiteral("headers.csv")),
                           dir.filePath(QStringLiteral("details.csv"))};
    const QString db = dir.filePath(QStringLiteral("month.db"));
    const QString shellDb = dir.filePath(QStringLiteral("shell.db"));
    const QString soloIni = dir.filePath(QStringLiteral("solo.ini"));
    const QString plainIni = dir.filePath(QStringLiteral("plain.ini"));
    const QByteArray common = "[LAYOUT]\nName=Eastmarch Out of Hours Service\nAddress=1 Market Street, Wrenford\n"
                              "[SOLO]\nNHSPSAuthority=EASTMARCH OUT OF HOURS\nNHSEACode=W301\n"
                              "[EMail]\nServer=127.0.0.1\nSMTPPort="
        + QByteArray::number(port)
        + "\nSecurity=None\nFromAddress=pay@vor-ooh.example.org\nFromName=Vor Out of Hours Payments\n";
    // The two settings files differ only in their defaults, with Solo mode on in one and not set
    // in the other. Both share the mail server and layout sections.
    for (const auto &[path, defaults] :
         {std::pair{soloIni, QByteArray("[DEFAULTS]\nSolo=1\nSuperannuation=6\nEmployerannuation=14\n")},
          std::pair{plainIni, QByteArray("[DEFAULTS]\nSuperannuation=6\n")}}) {
        // The file object ends with each turn of the loop, which flushes and closes it before any
        // vorpay process reads it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(defaults + common) < 0)
            return 1;
    }
    std::printf("bench_month_close: %d contractors, %d shifts (date-ordered), Solo mode, %d runs, on %d cores (%s);"
                " %s\n",
                contractors, shifts, runs, allowedCoreCount(), qPrintable(allowedCores()), qPrintable(loadAverage()));
    if (!writeMonth(files, contractors, shifts, MonthOrder::ByDate))
        return 1;
    StreamMessageService messages(stderr);

    QList<Stage> stages;
    // Leading options for the commands that run in Solo mode on the month's database; the plain
    // summary spells out its own because it needs the other settings file.
    const QStringList store{QStringLiteral("--settings"), soloIni, QStringLiteral("--db"), db};

    // Import: each run into a new store, the first of them the month's.
    Stage import{"import", "sqlite3 .import"};
    for (int run = 0; run < runs; ++run) {
        // With 3 runs the targets are month.db, month1.db and month2.db, and likewise for the
        // shell, so no import meets rows left by an earlier one. Later stages read only month.db.
        const QString into = run ? dir.filePath(QStringLiteral("month%1.db").arg(run)) : db;
        const QString shellInto = run ? dir.filePath(QStringLiteral("shell%1.db").arg(run)) : shellDb;
        {
            // The inner block ends this store's life before the shell opens the same file.
            // Creating the tables is left out of the floor's time.
            PaymentStore created(messages);   // the shell imports into the program's own tables
            QString error;
            if (!created.open(shellInto, &error))
                return 1;
        }
        import.ours << timedRun(vorpay, {QStringLiteral("--settings"), soloIni, QStringLiteral("--db"), into,
                                         QStringLiteral("import"), files.pay});
        import.floor << timedRun(shell, {shellInto, QStringLiteral(".mode csv"),
                                         QStringLiteral(".import ") + files.headersCsv + QStringLiteral(" Headers"),
                                         QStringLiteral(".import ") + files.detailsCsv + QStringLiteral(" Details")});
    }
    stages << import;

    // Pay.
    Stage pay{"pay", "sqlite3 GROUP BY"};
    for (int run = 0; run < runs; ++run) {
        pay.ours << timedRun(vorpay, store + QStringList{QStringLiteral("pay"), QStringLiteral("BENCH")});
        // The net sum uses the program's own SQL expression, so the floor follows any change to
        // the formula.
        pay.floor << timedRun(shell, {db, QStringLiteral("SELECT id, SUM(%1), SUM(superfee), SUM(nonsuperfee) FROM"
                                                         " Details WHERE DataSet = 'BENCH' GROUP BY id")
                                              .arg(shiftFormula::net())});
    }
    stages << pay;

    // The layouts the floors draw, made here untimed.
    PaymentStore ours(messages);
    QString error;
    // Opened only now because the first import run creates this database. The connection then
    // serves the layouts and the timed queries.
    if (!ours.open(db, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    MainState state;
    state.settings = LoadSettings(soloIni);
    state.CurrentDataSet = QStringLiteral("BENCH");
    state.CurrentLabel = QStringLiteral("Benchmark month");
    QList<ReportLayout> summaries, invoices, forms;
    // One plain and one Solo summary, the same pair the summary stage asks vorpay for. Only the
    // settings differ between the copies of the state.
    for (const QString &ini : {plainIni, soloIni}) {
        MainState one = state;
        one.settings = LoadSettings(ini);
        summaries << layoutReport(makeSummary(one, ours)->report);
    }
    QList<QSqlRecord> headers;
    InvoiceRunRequest everyone;
    // The contractors are picked as for a send run. The layouts, the timed queries and the
    // messages below all walk this one list.
    everyone.output = InvoiceOutput::Send;
    if (!InvoiceRunContractors(ours, state.CurrentDataSet, everyone, &headers, &error))
        return 1;
    for (const QSqlRecord &header : std::as_const(headers)) {
        QSqlQuery shifts(ours.database());
        openShiftQuery(shifts, state.CurrentDataSet, header.value(QStringLiteral("id")).toString(), &error);
        const PreparedInvoice invoice = prepareInvoice(header, shifts, state, InvoiceOutput::Send);
        TfrmPrint form;
        form.fill(invoice.contractor, invoice.figures, state, invoice.rows);
        invoices << layoutReport(form.report);
        // Not every contractor need have a Solo form due, so forms can be shorter than invoices
        // and the two must not be paired by index.
        if (invoice.soloDue) {
            Report report = buildSoloReport(fillSoloFields(invoice.solo, soloAmountsFrom(invoice.figures), state));
            forms << layoutReport(report);
        }
    }
    // The store's queries for the invoices' rows, timed in each run.
    const auto invoiceQueries = [&] {
        QElapsedTimer timer;
        timer.start();
        for (const QSqlRecord &header : std::as_const(headers)) {
            QSqlQuery shifts(ours.database());
            // Has to be set before the query runs. It spares QSqlQuery from caching rows that are
            // read once.
            shifts.setForwardOnly(true);
            openShiftQuery(shifts, state.CurrentDataSet, header.value(QStringLiteral("id")).toString(), &error);
            // The empty loop is the work being timed: SQLite produces rows as they are stepped
            // through, so opening the query alone would leave most of the reading out.
            while (shifts.next()) {
            }
        }
        return timer.nsecsElapsed() / 1e6;
    };
    // A floor's files go once their time is taken.
    const auto bareLoopRun = [&](const QList<ReportLayout> &layouts, const QString &name) {
        // The removal falls outside bareLoop's clock and gives the next run an empty folder again.
        const QString where = dir.filePath(name);
        const double ms = bareLoop(layouts, where);
        QDir(where).removeRecursively();
        return ms;
    };

    // Both summaries.
    Stage summary{"both summaries (PDF)", "bare PDF loop"};
    for (int run = 0; run < runs; ++run) {
        const double plainSummary = timedRun(vorpay, {QStringLiteral("--settings"), plainIni, QStringLiteral("--db"),
                                                      db, QStringLiteral("summary"), QStringLiteral("BENCH"),
                                                      QStringLiteral("--pdf"), dir.filePath(QStringLiteral("s1.pdf"))});
        const double soloSummary = timedRun(vorpay, store + QStringList{QStringLiteral("summary"),
                                                                        QStringLiteral("BENCH"), QStringLiteral("--pdf"),
                                                                        dir.filePath(QStringLiteral("s2.pdf"))});
        // A failure has to be passed on as exactly -1. Plainly added, a failed run and one of 400
        // ms would give 399, which failed() would take for a real time.
        summary.ours << (plainSummary < 0 || soloSummary < 0 ? -1 : plainSummary + soloSummary);
        summary.floor << bareLoopRun(summaries, QStringLiteral("bare-summaries"));
    }
    stages << summary;

    // Invoices and Solo forms; the last run's files stay for the send run's
    // floor.
    const QString invoiceDir = dir.filePath(QStringLiteral("invoices"));
    const QString soloDir = dir.filePath(QStringLiteral("forms"));
    Stage invoicesStage{"invoices", "bare PDF loop + queries"};
    for (int run = 0; run < runs; ++run) {
        // Cleared before each run rather than after it, so every run writes to a fresh folder.
        // timedRun starts its own clock, so the removal is not counted.
        QDir(invoiceDir).removeRecursively();
        invoicesStage.ours << timedRun(vorpay, store + QStringList{QStringLiteral("invoices"), QStringLiteral("BENCH"),
                                                                   QStringLiteral("--dir"), invoiceDir});
        // The layouts were made beforehand with their rows already read, so the cost of fetching
        // those rows is added back here.
        invoicesStage.floor << bareLoopRun(invoices, QStringLiteral("bare-invoices")) + invoiceQueries();
    }
    stages << invoicesStage;
    Stage soloStage{"Solo forms", "bare PDF loop"};
    for (int run = 0; run < runs; ++run) {
        QDir(soloDir).removeRecursively();
        soloStage.ours << timedRun(vorpay, store + QStringList{QStringLiteral("solo"), QStringLiteral("BENCH"),
                                                               QStringLiteral("--all"), QStringLiteral("--dir"), soloDir});
        soloStage.floor << bareLoopRun(forms, QStringLiteral("bare-forms"));
    }
    stages << soloStage;

    // The send run, and the same messages' bytes made here from the files
    // just written.
    QList<QPair<QByteArray, QByteArray>> wire;
    // The fixed seed gives the same sequence of boundaries each time the bench is started.
    QRandomGenerator random(1);
    for (const QSqlRecord &header : std::as_const(headers)) {
        const QString id = header.value(QStringLiteral("id")).toString();
        const QString sname = header.value(QStringLiteral("sname")).toString();
        // The name must be the one the invoices command gave the file. If that stage wrote
        // nothing, the program aborts here, before the table is reached.
        QFile invoice(QDir(invoiceDir).filePath(invoiceFileName(id, sname, state.CurrentDataSet)));
        if (!invoice.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(invoice.fileName()));
        InvoiceMailParts parts{state.settings.MailFromName, state.settings.MailFromAddress,
                               header.value(QStringLiteral("email")).toString(),
                               header.value(QStringLiteral("title")).toString() + u' ' + sname,
                               state.settings.MailTextLines,
                               {{invoicePdfName(sname, state.CurrentDataSet), invoice.readAll()}}};
        QFile solo(QDir(soloDir).filePath(soloFormFileName(id, sname, state.CurrentDataSet)));
        // A missing file is not an error here: the message then carries the invoice alone.
        if (solo.open(QIODevice::ReadOnly))
            parts.attachments.append({soloPdfName(sname, state.CurrentDataSet), solo.readAll()});
        // Each message is composed once, before any timing, and its bytes are reused in every run,
        // so the floor holds only the socket traffic.
        wire.append({parts.recipient.toUtf8(),
                     invoiceMessageData(parts, makeMailBoundary(random), QDateTime::currentDateTimeUtc())});
    }
    Stage send{"send run", "plain socket, same bytes"};
    for (int run = 0; run < runs; ++run) {
        send.ours << timedRun(vorpay, store + QStringList{QStringLiteral("send"), QStringLiteral("BENCH"),
                                                          QStringLiteral("--yes")});
        send.floor << socketFloor(port, state.settings.MailFromAddress.toUtf8(), wire);
    }
    stages << send;

    double total = 0, floors = 0;
    std::printf("\n%-22s %10s %10s %6s  floor\n", "stage", "vorpay ms", "floor ms", "ratio");
    for (const Stage &stage : std::as_const(stages)) {
        // One failed run discards the whole table from this stage on, since a median containing -1
        // would mean nothing.
        if (stage.failed())
            return 1;
        const double oursMs = medianOf(stage.ours), floorMs = medianOf(stage.floor);
        total += oursMs;
        floors += floorMs;
        std::printf("%-22s %10.0f %10.0f %6.2f  %s\n", stage.name, oursMs, floorMs, oursMs / floorMs, stage.floorName);
    }
    // The last ratio divides the sums and does not average the stages' ratios. Stages of 100
    // against 50 ms and 900 against 1000 ms have ratios 2.00 and 0.90, but together give 1000 /
    // 1050 = 0.95.
    std::printf("%-22s %10.0f %10.0f %6.2f  sum of the single-thread floors (goal <= 1.00)\n", "whole month", total,
                floors, total / floors);
    // For children, ru_maxrss is the peak of the largest single process that has been waited for,
    // not a sum, so this must come after the last stage. Linux reports it in KiB.
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("peak memory: the largest process it ran (vorpay or sqlite3) %ld KiB; this program %ld KiB\n",
                children.ru_maxrss,
                self.ru_maxrss);
    std::printf("%lld mails, %lld invoices, %lld Solo forms; medians of %d runs in turn; %s\n"
                "reproduce: build/bin/bench_month_close %d %d %d\n",
                (long long)wire.size(), (long long)invoices.size(), (long long)forms.size(), runs,
                qPrintable(loadAverage()), contractors, shifts, runs);
    ours.close();
    // quit asks the sink to stop and wait blocks until it has, ahead of the return that destroys
    // it.
    sink.quit();
    sink.wait();
    return 0;
}
