// Invoices of 1,000 contractors with 100 shifts each (listed by date, as a
// real file lists them), written as PDF files by `vorpay invoices` on every
// core, against the same command held to one core (taskset -c, the first
// core this benchmark may use, so that under taskset it stays among them), and
// against a single-thread bare QPdfWriter loop that draws the same strings
// at the same places into as many files (the floor of this stack) plus the
// store's own query time for the run. Runs take turns; prints the medians,
// both ratios and the command that reproduces them.
//
//   build/bin/bench_invoice [CONTRACTORS] [SHIFTS_EACH] [RUNS]   (defaults 1000 100 3)

#include "bench/common/BarePdf.h"
#include "bench/common/BenchMonth.h"
#include "common/messages/StreamMessageService.h"
#include "payments/documents/invoice/InvoiceRun.h"
#include "payments/documents/report/ReportOutput.h"
#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/ShiftQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <numeric>

namespace {

// A month as real files give it: shifts by date, so each contractor's rows
// lie scattered through Details.
void fill(PaymentStore &store, const QString &dataSet, int contractors, int shiftsEach)
{
    QSqlDatabase db = store.database();
    // One transaction holds all the inserts. Without it each row would be committed on its own,
    // 100,000 times over with the default sizes.
    db.transaction();
    QSqlQuery q(db);
    q.exec(QStringLiteral("INSERT INTO FileNames (DataSet, Label) VALUES ('%1', 'Benchmark Month')").arg(dataSet));
    QSqlQuery h(db), d(db);
    // Values are bound by position, so the addBindValue calls must follow the question marks: data
    // set, id, first name, surname. The rest is the same for each contractor.
    h.prepare(QStringLiteral("INSERT INTO Headers (DataSet, id, title, fname, sname, add1, add2, town, county,"
                             " postcode, annuity, email, nino, nhspsno, pct, paygross, nosolo)"
                             " VALUES (?, ?, 'Dr', ?, ?, '12 Larkspur Row', ' ', 'Wrenford', 'Eastmarch', 'XK4 7QT',"
                             " 6, 'gp@example.org', 'QQ123401A', '3104471', '7ZA', 'N', 'N')"));
    for (int c = 0; c < contractors; ++c) {
        h.addBindValue(dataSet);
        // The number is padded to five digits, so contractor 7 is G00007. The Details loop builds
        // its ids with the same expression, and the two must stay alike for the shifts to be
        // found.
        h.addBindValue(QStringLiteral("G%1").arg(c, 5, 10, QLatin1Char('0')));
        h.addBindValue(QStringLiteral("First%1").arg(c));
        // Surnames repeat after 400: contractors 3, 403 and 803 are all Surname3, so the listing
        // by surname meets equal names.
        h.addBindValue(QStringLiteral("Surname%1").arg(c % 400));
        h.exec();
    }
    d.prepare(QStringLiteral("INSERT INTO Details (DataSet, id, Shift_Date, Location, Shift, Times, Rate, Total,"
                             " AdjustmentTime, AdjustmentRate, Extra, Notes, superfee, nonsuperfee)"
                             " VALUES (?, ?, ?, 'Kelsbury Base', 'Overnight', '23:00-08:00', 95, ?, ?, 42.5, ?, ?, ?, 0)"));
    // The shift loop is the outer one, which puts a contractor's rows far apart: with 1000
    // contractors, G00000 has the 1st, 1001st and 2001st rows.
    for (int s = 0; s < shiftsEach; ++s) {
        // The date stays within 1 to 28 January: s = 27 gives the 28th and s = 28 the 1st again,
        // so a contractor with more than 28 shifts has several on one date.
        const QString date = QDate(2026, 1, 1).addDays(s % 28).toString(Qt::ISODate);
        for (int c = 0; c < contractors; ++c) {
            // One shift in five is adjusted, at a different place for neighbouring contractors;
            // with 100 shifts each contractor has 20 of them.
            const bool adjusted = (s + c) % 5 == 0;
            // Totals run from 50 to 137 in steps of 7.25 and then start again, so s = 14 gives
            // 57.25.
            const double total = 50.0 + (s % 13) * 7.25;
            d.addBindValue(dataSet);
            d.addBindValue(QStringLiteral("G%1").arg(c, 5, 10, QLatin1Char('0')));
            d.addBindValue(date);
            d.addBindValue(total);
            d.addBindValue(adjusted ? 30 : 0);
            d.addBindValue(adjusted ? 1 : 0);
            d.addBindValue(adjusted ? QStringLiteral("Covered extra half hour") : QString());
            // An adjustment of 30 minutes at the rate of 42.5 adds 21.25, so the first shift of
            // G00000 comes to 50 + 21.25 = 71.25.
            d.addBindValue(total + (adjusted ? 21.25 : 0.0));
            d.exec();
        }
    }
    db.commit();
}


} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int contractors = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int shiftsEach = argc > 2 ? std::max(0, atoi(argv[2])) : 100;
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("bench.db"));
    const QString iniPath = dir.filePath(QStringLiteral("bench.ini"));
    {
        QFile ini(iniPath);
        ini.open(QIODevice::WriteOnly);
        ini.write("[LAYOUT]\nName=Eastmarch Out of Hours Service\nAddress=1 Market Street, Wrenford\n"
                  "[DEFAULTS]\nSuperannuation=6\n");
    }
    StreamMessageService messages(stderr);
    PaymentStore store(messages);
    QString error;
    if (!store.open(dbPath, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString dataSet = QStringLiteral("BENCH");
    QElapsedTimer timer;
    timer.start();
    fill(store, dataSet, contractors, shiftsEach);
    std::printf("bench_invoice on %d cores (%s); %s\n", allowedCoreCount(), qPrintable(allowedCores()),
                qPrintable(loadAverage()));
    std::printf("fill: %d contractors, %d shifts each in %.0f ms\n", contractors, shiftsEach,
                timer.nsecsElapsed() / 1e6);

    // The store's own part of the run: the contractor query and every
    // contractor's shift query, read to the end. Timed again in each run,
    // in turn with the others, as the floor is.
    QList<QSqlRecord> headers;
    const auto storeQueries = [&] {
        QElapsedTimer clock;
        clock.start();
        headers.clear();
        QSqlQuery q(store.database());
        q.setForwardOnly(true);
        openHeadersBySurname(q, dataSet, &error);
        while (q.next())
            headers << q.record();
        qint64 rows = 0;
        for (const QSqlRecord &h : std::as_const(headers)) {
            QSqlQuery shifts(store.database());
            openShiftQuery(shifts, dataSet, h.value(QStringLiteral("id")).toString(), &error);
            while (shifts.next())
                ++rows;
        }
        return std::pair{clock.nsecsElapsed() / 1e6, rows};
    };
    {
        const auto [ms, rows] = storeQueries();
        std::printf("store queries alone: %lld contractors, %lld shift rows in %.0f ms\n", (long long)headers.size(),
                    (long long)rows, ms);
    }
    store.close();

    // The floor, in this same run: the same strings at the same places.
    if (!store.open(dbPath, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    MainState state;
    state.settings = LoadSettings(iniPath);
    state.CurrentDataSet = dataSet;
    state.CurrentLabel = QStringLiteral("Benchmark Month");
    QList<ReportLayout> layouts;
    int pages = 0;
    {
        TfrmPrint form;
        for (const QSqlRecord &h : headers) {
            QSqlQuery shifts(store.database());
            openShiftQuery(shifts, dataSet, h.value(QStringLiteral("id")).toString(), &error);
            InvoiceContractor contractor;
            invoiceContractorFrom(h, &contractor, &error);
            QList<InvoiceShiftRow> rows;
            readInvoiceRows(shifts, &rows, &error);
            form.fill(contractor, PaymentFigures(), state, rows);
            layouts << layoutReport(form.report);
            pages += int(layouts.last().pages.size());
        }
    }
    // vorpay invoices as a user starts it, on every core and held to one,
    // and the floor, in turns.
    const QString vorpay = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vorpay"));
    const QString taskset = QStandardPaths::findExecutable(QStringLiteral("taskset"));
    // Held to one core: the first of the cores this benchmark was given.
    const QString oneCore = firstAllowedCore();
    const auto runInvoices = [&](const QString &outDir, bool held) {
        QStringList args{QStringLiteral("--settings"), iniPath, QStringLiteral("--db"), dbPath,
                         QStringLiteral("invoices"),   dataSet, QStringLiteral("--dir"), outDir};
        QString program = vorpay;
        if (held) {
            args = QStringList{QStringLiteral("-c"), oneCore, vorpay} + args;
            program = taskset;
        }
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        process.start(program, args);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            std::fprintf(stderr, "vorpay invoices failed: %s\n", process.readAllStandardError().constData());
            return -1.0;
        }
        return clock.nsecsElapsed() / 1e6;
    };
    // The CPU time of the runs on every core, against their wall time: how
    // many cores they kept busy.
    const auto childCpuMs = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    };
    double everyCpu = 0;
    QList<double> every, one, floors, queries;
    qsizetype files = 0;
    for (int run = 0; run < runs; ++run) {
        const QString outDir = dir.filePath(QStringLiteral("invoices%1").arg(run));
        const double cpuBefore = childCpuMs();
        const double ms = runInvoices(outDir, false);
        if (ms < 0)
            return 1;
        everyCpu += childCpuMs() - cpuBefore;
        every << ms;
        files = QDir(outDir).entryList(QDir::Files).size();
        QDir(outDir).removeRecursively();
        if (!taskset.isEmpty()) {
            const double held = runInvoices(outDir, true);
            if (held < 0)
                return 1;
            one << held;
            QDir(outDir).removeRecursively();
        }
        const QString bareDir = dir.filePath(QStringLiteral("bare%1").arg(run));
        QDir().mkpath(bareDir);
        timer.restart();
        for (int i = 0; i < layouts.size(); ++i)
            writeBarePdf(layouts[i], QDir(bareDir).filePath(QStringLiteral("%1.pdf").arg(i)));
        floors << timer.nsecsElapsed() / 1e6;
        QDir(bareDir).removeRecursively();
        queries << storeQueries().first;
    }
    const double runMs = medianOf(every);
    const double floorMs = medianOf(floors);
    const double queryMs = medianOf(queries);

    std::printf("vorpay invoices (every core): %lld files, %d pages in %.0f ms (%.2f ms an invoice)\n",
                (long long)files, pages, runMs, runMs / std::max<qsizetype>(1, files));
    std::printf("  CPU time of those runs / their wall time: %.2f cores busy\n",
                everyCpu / std::accumulate(every.cbegin(), every.cend(), 0.0));
    if (!one.isEmpty())
        std::printf("taskset -c %s vorpay invoices (one core): %.0f ms\n", qPrintable(oneCore), medianOf(one));
    std::printf("bare QPdfWriter, same strings, one thread: %.0f ms; store queries %.0f ms; floor + queries: %.0f ms\n",
                floorMs, queryMs, floorMs + queryMs);
    if (!one.isEmpty())
        std::printf("ratio every core / one core: %.2f (goal <= 0.60)\n", runMs / medianOf(one));
    std::printf("ratio every core / (single-thread floor + queries): %.2f (goal <= 0.75)\n",
                runMs / (floorMs + queryMs));
    if (!one.isEmpty())
        std::printf("  one core / (floor + queries): %.2f\n", medianOf(one) / (floorMs + queryMs));
    std::printf("medians of %d runs in turn; %s\nreproduce: build/bin/bench_invoice %d %d %d\n", runs,
                qPrintable(loadAverage()), contractors, shiftsEach, runs);
    return 0;
}
