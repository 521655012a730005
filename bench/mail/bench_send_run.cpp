// The send run as a pipeline: `vorpay send` of a generated month (600
// contractors, 30,000 shifts listed by date, Solo mode: an invoice and most
// a Solo form) to a loopback sink server, against its two halves timed
// apart in this program with the run's own functions:
//   making: every contractor's shifts read and pay worked out, then the
//           invoice and Solo form drawn as PDF on every core;
//   sending: the prepared PDFs written to the work folder and mailed over
//           one session, each attempt in the mail log (pending row before
//           the final dot, the outcome after the server's answer).
// Without the pipeline the run takes their sum; the goal is the longer of
// the two. Also the run with one job (--jobs 1), for comparison. Runs take
// turns; prints medians.
//
//   build/bin/bench_send_run [CONTRACTORS] [SHIFTS] [RUNS]   (defaults 600 30000 3)

#include "bench/common/BenchMonth.h"
#include "bench/common/SinkSmtp.h"
#include "common/messages/StreamMessageService.h"
#include "payments/documents/invoice/InvoiceRun.h"
#include "payments/documents/invoice/InvoiceWorkFolder.h"
#include "payments/documents/report/DocumentPool.h"
#include "payments/state/MainState.h"
#include "payments/store/MailLog.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/ShiftQuery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// One contractor's figures together with the PDFs drawn from them. makeAll fills a list of these
// and sendAll reads it by index beside the headers, so entry k must belong to header k.
struct Prepared
{
    PreparedInvoice invoice;
    InvoicePdfs pdfs;
};

// The making half: ms, and the documents for the sending half.
double makeAll(const MainState &state, PaymentStore &store, QList<QSqlRecord> *headers, QList<Prepared> *made)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    InvoiceRunRequest request;
    request.output = InvoiceOutput::Send;
    if (!InvoiceRunContractors(store, state.CurrentDataSet, request, headers, &error))
        qFatal("%s", qPrintable(error));
    made->clear();
    DocumentPool<Prepared> pool(0);
    qsizetype next = 0;
    while (next < headers->size() || !pool.isEmpty()) {
        for (; next < headers->size() && pool.wantsMore(); ++next) {
            QSqlQuery shifts(store.database());
            if (!openShiftQuery(shifts, state.CurrentDataSet, headers->at(next).value(QStringLiteral("id")).toString(),
                                &error))
                qFatal("%s", qPrintable(error));
            Prepared prepared;
            prepared.invoice = prepareInvoice(headers->at(next), shifts, state, InvoiceOutput::Send);
            pool.add([prepared = std::move(prepared), &state]() mutable {
                prepared.pdfs = drawInvoicePdfs(prepared.invoice, state);
                return std::move(prepared);
            });
        }
        made->append(pool.take());
    }
    return timer.nsecsElapsed() / 1e6;
}

// The sending half: ms for the session, the files and the mail log.
double sendAll(const MainState &state, PaymentStore &store, const QList<QSqlRecord> &headers,
               const QList<Prepared> &made)
{
    QElapsedTimer timer;
    timer.start();
    SmtpSession session;
    const QString login = session.ConnectMailServer(MailServerSettings::from(state.settings));
    if (!login.isEmpty())
        qFatal("%s", qPrintable(login));
    InvoiceWorkFolder folder;
    for (qsizetype k = 0; k < made.size(); ++k) {
        MailLogEntry log;
        log.dataSet = state.CurrentDataSet;
        log.id = headers.at(k).value(QStringLiteral("id")).toString();
        log.email = made.at(k).invoice.contractor.email;
        log.recipient = state.settings.mailRecipient(log.email);
        log.time = QDateTime::currentDateTimeUtc();
        qint64 row = -1;
        InvoiceTargets targets;
        targets.session = &session;
        targets.folder = &folder;
        targets.beforeFinalDot = [&] {
            QString error;
            return beginMailAttempt(store, log, &row, &error) ? QString() : error;
        };
        const InvoiceOutcome outcome = finishInvoice(made.at(k).invoice, made.at(k).pdfs, state, InvoiceOutput::Send,
                                                     targets);
        if (!outcome.ok())
            qFatal("%s: %s", qPrintable(log.id), qPrintable(outcome.reason));
        log.outcome = QStringLiteral("sent");
        QString error;
        if (!completeMailAttempt(store, row, log, &error))
            qFatal("%s", qPrintable(error));
    }
    session.close();
    return timer.nsecsElapsed() / 1e6;
}

// Wall time in ms of one whole vorpay send process, start-up included, or -1 after a line on
// stderr. The extra arguments go last, which lets the caller add --jobs 1 to an otherwise equal
// command.
double timedSend(const QString &vorpay, const QString &ini, const QString &db, const QStringList &extra)
{
    QProcess process;
    // Normal output is dropped, so collecting it costs this program nothing. Standard error stays
    // on its pipe for the failure message.
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(vorpay, QStringList{QStringLiteral("--settings"), ini, QStringLiteral("--db"), db,
                                      QStringLiteral("send"), QStringLiteral("BENCH"), QStringLiteral("--yes")}
                              + extra);
    // There is no time limit. A program that cannot start also ends up here, since the wait then
    // returns false. The exit status is tested before the exit code because the code means nothing
    // after a crash.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "vorpay send failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int contractors = argc > 1 ? std::max(10, atoi(argv[1])) : 600;
    const int shifts = argc > 2 ? std::max(contractors, atoi(argv[2])) : 30000;
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    const QString vorpay = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vorpay"));

    SinkSmtpServer sink;
    const quint16 port = sink.startAndWait();
    QTemporaryDir dir;
    // BENCH_KEEP=1 leaves the store and settings behind for a closer look.
    if (qEnvironmentVariableIsSet("BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("kept in %s\n", qPrintable(dir.path()));
    }
    const QString pay = dir.filePath(QStringLiteral("month.pay"));
    const QString db = dir.filePath(QStringLiteral("bench.db"));
    const QString ini = dir.filePath(QStringLiteral("bench.ini"));
    {
        QFile file(ini);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("[LAYOUT]\nName=Eastmarch Out of Hours Service\nAddress=1 Market Street, Wrenford\n"
                                  "[DEFAULTS]\nSolo=1\nSuperannuation=6\nEmployerannuation=14\n"
                                  "[SOLO]\nNHSPSAuthority=EASTMARCH OUT OF HOURS\nNHSEACode=W301\n"
                                  "[EMail]\nServer=127.0.0.1\nSMTPPort=%1\nSecurity=None\n"
                                  "FromAddress=pay@vor-ooh.example.org\nFromName=Vor Out of Hours Payments\n")
                       .arg(port)
                       .toUtf8());
    }
    std::printf("bench_send_run: %d contractors, %d shifts (date-ordered), Solo mode, sink on 127.0.0.1:%u,"
                " on %d cores (%s); %s\n",
                contractors, shifts, unsigned(port), allowedCoreCount(), qPrintable(allowedCores()),
                qPrintable(loadAverage()));
    if (!writeMonth({pay, QString(), QString()}, contractors, shifts, MonthOrder::ByDate) || !importMonth(pay, db))
        return 1;

    StreamMessageService messages(stderr);
    PaymentStore store(messages);
    QString error;
    if (!store.open(db, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    MainState state;
    state.settings = LoadSettings(ini);
    state.CurrentDataSet = QStringLiteral("BENCH");
    state.CurrentLabel = QStringLiteral("Benchmark month");

    QList<double> whole, single, making, sending;
    qsizetype mails = 0;
    for (int run = 0; run < runs; ++run) {
        const double ms = timedSend(vorpay, ini, db, {});
        const double one = timedSend(vorpay, ini, db, {QStringLiteral("--jobs"), QStringLiteral("1")});
        if (ms < 0 || one < 0)
            return 1;
        whole << ms;
        single << one;
        QList<QSqlRecord> headers;
        QList<Prepared> made;
        making << makeAll(state, store, &headers, &made);
        sending << sendAll(state, store, headers, made);
        mails = made.size();
    }
    const double wholeMs = medianOf(whole), makeMs = medianOf(making), sendMs = medianOf(sending);
    const double longer = std::max(makeMs, sendMs);
    std::printf("vorpay send (pipeline, every core): %lld mails in %.0f ms\n", (long long)mails, wholeMs);
    std::printf("vorpay send --jobs 1 (one document at a time): %.0f ms\n", medianOf(single));
    std::printf("halves: making the PDFs on every core %.0f ms; sending the prepared messages %.0f ms;"
                " sum %.0f ms\n",
                makeMs, sendMs, makeMs + sendMs);
    std::printf("ratio run / longer half: %.2f (goal <= 1.15); run / sum of halves: %.2f\n", wholeMs / longer,
                wholeMs / (makeMs + sendMs));
    std::printf("medians of %d runs in turn; %s\nreproduce: build/bin/bench_send_run %d %d %d\n", runs,
                qPrintable(loadAverage()), contractors, shifts, runs);
    store.close();
    sink.quit();
    sink.wait();
    return 0;
}
