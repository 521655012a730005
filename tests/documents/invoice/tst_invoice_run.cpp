// The invoice run: order, progress, the database error that ends it, Stop,
// and the send run against a mail server of the test's own on 127.0.0.1:
// a refused recipient, a dropped connection, Resend Failed and MailLog.

#include "payments/documents/invoice/InvoiceRun.h"
#include "payments/documents/report/ReportLayout.h"
#include "payments/state/MainState.h"
#include "payments/store/MailLog.h"
#include "payments/store/SendRunClaim.h"
#include "payments/store/ShiftQuery.h"
#include "tests/documents/invoice/InvoiceFixture.h"
#include "tests/mail/ScriptedSmtpServer.h"
#include "tests/support/TestStores.h"
#include "tests/support/RecordingMessageService.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSysInfo>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records the name of each invoice printed.
class RecordingScreen : public InvoiceScreen
{
public:
    bool previewInvoice(Report &, QString *) override { return false; }
    bool printInvoice(Report &report, QString *) override
    {
        const ReportLayout layout = layoutReport(report);
        printed << layout.pages.first().bandsOf(BandKind::Title).first()->item(QStringLiteral("lblName"))->text;
        if (onPrint)
            onPrint(int(printed.size()));
        return true;
    }
    QStringList printed;
    std::function<void(int count)> onPrint;
};

class RecordingProgress : public InvoiceRunProgress
{
public:
    void SetProgressRange(int minimum, int maximum) override { range = {minimum, maximum}; }
    void SetProgressPosition(int value) override
    {
        positions << value;
        if (onPosition)
            onPosition(value);
    }
    void showProgress() override { shown = true; }
    void hideProgress() override { hidden = true; }
    bool stopRequested() const override { return stop; }

    QPair<int, int> range{-1, -1};
    QList<int> positions;
    bool shown = false;
    bool hidden = false;
    bool stop = false;
    std::function<void(int)> onPosition;
};

// The number of a process that has ended.
qint64 goneProcessId()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    if (!process.waitForStarted())
        return 0;
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

} // namespace

class TestInvoiceRun : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    RecordingMessageService m_messages;
    std::unique_ptr<PaymentStore> m_store;
    MainState m_state;
    const QString m_password = QStringLiteral("s3cret-Pa55");

    InvoiceFixture fixture() { return InvoiceFixture{*m_store}; }

    // Contractors in an order that is not their surnames'.
    void fourContractors()
    {
        InvoiceFixture f = fixture();
        f.contractor(QStringLiteral("C3"), QStringLiteral("Dunn"));
        f.contractor(QStringLiteral("C1"), QStringLiteral("Baker"));
        f.contractor(QStringLiteral("C4"), QStringLiteral("Evans"));
        f.contractor(QStringLiteral("C2"), QStringLiteral("Cole"));
        for (const char *id : {"C1", "C2", "C3", "C4"})
            f.shift(QString::fromLatin1(id), 500.0);
    }

    void mailTo(const ScriptedSmtpServer &server)
    {
        m_state.settings.MailServer = QStringLiteral("127.0.0.1");
        m_state.settings.MailPort = server.port();
        m_state.settings.MailSecurity = QStringLiteral("None");
        m_state.settings.MailLogin = QStringLiteral("payroll");
        m_state.settings.MailPassword = m_password;
        m_state.settings.MailFromAddress = QStringLiteral("payroll@example.org");
        m_state.settings.MailFromName = QStringLiteral("Payroll");
    }

    InvoiceRunResult send(bool failedOnly = false, InvoiceRunProgress *progress = nullptr)
    {
        InvoiceRunRequest request;
        request.output = InvoiceOutput::Send;
        request.failedOnly = failedOnly;
        request.timeouts = {2000, 2000};
        return RunInvoices(m_state, *m_store, m_messages, request, progress);
    }

    QList<MailLogEntry> history()
    {
        QList<MailLogEntry> entries;
        QString error;
        if (!mailHistory(*m_store, m_state.CurrentDataSet, &entries, &error))
            qFatal("%s", qPrintable(error));
        return entries;
    }

    static QStringList recipients(const ScriptedSmtpServer &server)
    {
        return server.lines().filter(QStringLiteral("RCPT TO:"));
    }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<PaymentStore>(m_messages);
        QString error;
        static int count = 0;
        QVERIFY2(m_store->open(testStoreLocation(m_dir.filePath(QStringLiteral("store%1.db").arg(++count))), &error),
                 qPrintable(error));
        m_state = MainState{};
        m_state.CurrentDataSet = QStringLiteral("03_2006");
        m_state.CurrentLabel = QStringLiteral("March 2006");
        m_state.settings.DefaultSuperannuation = 6.0;
        m_messages = RecordingMessageService();
    }

    void cleanup() { m_store.reset(); }

    // Surname order, whatever order the rows were stored in; the progress
    // shows 0% before the first and k*100/n before contractor k.
    void printRunInSurnameOrder_data()
    {
        QTest::addColumn<int>("contractors");
        QTest::newRow("four") << 4;
        QTest::newRow("one") << 1;
    }
    void printRunInSurnameOrder()
    {
        QFETCH(int, contractors);
        InvoiceFixture f = fixture();
        if (contractors == 4)
            fourContractors();
        else
            f.contractor(QStringLiteral("C1"), QStringLiteral("Baker"));
        RecordingScreen screen;
        RecordingProgress progress;
        InvoiceRunRequest request;
        request.screen = &screen;
        const InvoiceRunResult result = RunInvoices(m_state, *m_store, m_messages, request, &progress);
        QCOMPARE(result.end, InvoiceRunResult::Completed);
        const QStringList all{QStringLiteral("Dr Ann Baker"), QStringLiteral("Dr Ann Cole"),
                              QStringLiteral("Dr Ann Dunn"), QStringLiteral("Dr Ann Evans")};
        QCOMPARE(screen.printed, all.mid(0, contractors));
        QCOMPARE(progress.range, qMakePair(0, contractors));
        QList<int> positions;
        for (int k = 0; k < contractors; ++k)
            positions << k;
        QCOMPARE(progress.positions, positions);
        QVERIFY(progress.shown && progress.hidden);
        QCOMPARE(m_messages.shown, QStringList());
    }

    // The fifth contractor's shifts cannot be read: four invoices, the
    // message with the statement, nothing after.
    void databaseErrorOnTheFifthEndsTheRun()
    {
        InvoiceFixture f = fixture();
        for (int n = 1; n <= 6; ++n)
            f.contractor(QStringLiteral("C%1").arg(n), QStringLiteral("Name%1").arg(n));
        RecordingScreen screen;
        RecordingProgress progress;
        progress.onPosition = [this](int k) {
            if (k == 4)
                QVERIFY(QSqlQuery(m_store->database()).exec(QStringLiteral("ALTER TABLE Details RENAME TO Gone")));
        };
        InvoiceRunRequest request;
        request.screen = &screen;
        const InvoiceRunResult result = RunInvoices(m_state, *m_store, m_messages, request, &progress);
        QCOMPARE(result.end, InvoiceRunResult::DatabaseError);
        QCOMPARE(screen.printed.size(), 4);
        QCOMPARE(m_messages.shown, QStringList{QStringLiteral("Database error: ") + shiftQueryStatement()});
        QVERIFY(progress.hidden);
    }

    // In a file run the shifts are read ahead, on a connection of the
    // run's own when several documents are drawn at once; shifts that
    // cannot be read there still end the run with the statement and no
    // file, as they do with one job.
    void databaseErrorEndsAFileRun_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one job") << 1;
        QTest::newRow("four jobs") << 4;
    }
    void databaseErrorEndsAFileRun()
    {
        QFETCH(int, jobs);
        fourContractors();
        QVERIFY(QSqlQuery(m_store->database()).exec(QStringLiteral("ALTER TABLE Details RENAME TO Gone")));
        InvoiceRunRequest request;
        request.output = InvoiceOutput::Pdf;
        request.pdfDir = m_dir.filePath(QStringLiteral("unread-%1").arg(jobs));
        request.jobs = jobs;
        const InvoiceRunResult result = RunInvoices(m_state, *m_store, m_messages, request);
        QCOMPARE(result.end, InvoiceRunResult::DatabaseError);
        QCOMPARE(result.entries.size(), 0);
        QCOMPARE(QDir(request.pdfDir).entryList(QDir::Files), QStringList());
        QCOMPARE(m_messages.shown, QStringList{QStringLiteral("Database error: ") + shiftQueryStatement()});
        QVERIFY(!m_store->database().tables().contains(QStringLiteral("Details")));   // not made again
    }

    // Stop ends the run after the contractor in hand.
    void stopEndsAfterTheContractorInHand()
    {
        fourContractors();
        RecordingScreen screen;
        RecordingProgress progress;
        screen.onPrint = [&progress](int count) {
            if (count == 2)
                progress.stop = true;
        };
        InvoiceRunRequest request;
        request.screen = &screen;
        const InvoiceRunResult result = RunInvoices(m_state, *m_store, m_messages, request, &progress);
        QCOMPARE(result.end, InvoiceRunResult::Stopped);
        QCOMPARE(screen.printed, (QStringList{QStringLiteral("Dr Ann Baker"), QStringLiteral("Dr Ann Cole")}));
        QVERIFY(progress.hidden);
    }

    // A file run draws the contractors ahead on worker threads, but Stop
    // still ends it after the contractor in hand: no file beyond it.
    void stopEndsAFileRunAfterTheContractorInHand_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one job") << 1;
        QTest::newRow("four jobs") << 4;
    }
    void stopEndsAFileRunAfterTheContractorInHand()
    {
        QFETCH(int, jobs);
        fourContractors();
        RecordingProgress progress;
        progress.onPosition = [&progress](int k) { progress.stop = k == 1; };
        InvoiceRunRequest request;
        request.output = InvoiceOutput::Pdf;
        request.pdfDir = m_dir.filePath(QStringLiteral("stopped-%1").arg(jobs));
        request.jobs = jobs;
        const InvoiceRunResult result = RunInvoices(m_state, *m_store, m_messages, request, &progress);
        QCOMPARE(result.end, InvoiceRunResult::Stopped);
        QCOMPARE(result.entries.size(), 2);
        QCOMPARE(QDir(request.pdfDir).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("C1_Baker_03_2006.pdf"), QStringLiteral("C2_Cole_03_2006.pdf")}));
        QCOMPARE(progress.positions, (QList<int>{0, 1}));
        QVERIFY(progress.hidden);
    }

    // The third recipient is refused: the rest are sent, all four recorded,
    // no message box; the test address gets every mail while the record
    // and the result keep the contractor's own address. The password
    // reaches no record in clear or in base64.
    void sendRunRecordsEveryAttempt()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        server.addScript(smtpLogin() + smtpAccepted() + smtpAccepted() + smtpRecipientRefused() + smtpAccepted());
        fourContractors();
        mailTo(server);
        m_state.settings.MailTestAddress = QStringLiteral("test@example.net");
        m_state.settings.SoloMode = true;

        const InvoiceRunResult result = send();
        QCOMPARE(result.end, InvoiceRunResult::Completed);
        QCOMPARE(m_messages.shown, QStringList());
        QCOMPARE(result.succeeded(), 3);
        QCOMPARE(result.entries.value(2).id, QStringLiteral("C3"));
        // The refused address named on a second line: the test address in use.
        QCOMPARE(result.entries.value(2).error, QStringLiteral("Error Sending mail to (protocol 11): 550 no such user\n"
                                                               "The mail server refused the address test@example.net:"
                                                               " check it."));
        QCOMPARE(recipients(server), QStringList(4, QStringLiteral("RCPT TO:<test@example.net>")));
        // Each mail carries the contractor's invoice and Solo form by name.
        const QStringList lines = server.lines();
        QVERIFY(lines.contains(QStringLiteral("        filename=\"Baker_03_2006.pdf\"")));
        QVERIFY(lines.contains(QStringLiteral("        filename=\"Baker_Solo_03_2006.pdf\"")));

        const QList<MailLogEntry> log = history();
        QCOMPARE(log.size(), 4);
        QStringList outcomes;
        for (const MailLogEntry &e : log) {
            outcomes << e.id + QLatin1Char(':') + e.outcome;
            QCOMPARE(e.email, e.id.toLower() + QStringLiteral("@example.org"));
            QCOMPARE(e.recipient, QStringLiteral("test@example.net"));
            QVERIFY(e.time.isValid());
            for (const QString &text : {e.email, e.recipient, e.error, e.outcome}) {
                QVERIFY(!text.contains(m_password));
                QVERIFY(!text.contains(SmtpSession::EncodeBase64(m_password)));
            }
        }
        QCOMPARE(outcomes, (QStringList{"C1:sent", "C2:sent", "C3:failed", "C4:sent"}));
        QCOMPARE(log.value(2).error, result.entries.value(2).error);
        // The whole file, not only what the query reads back (a SQLite
        // store's; a server's files are the server's).
        if (m_store->isPostgres())
            return;
        m_store->close();
        QFile db(m_store->path());
        QVERIFY(db.open(QIODevice::ReadOnly));
        QByteArray bytes = db.readAll();
        QFile wal(m_store->path() + QStringLiteral("-wal"));
        if (wal.open(QIODevice::ReadOnly))
            bytes += wal.readAll();
        QVERIFY(!bytes.contains(m_password.toUtf8()));
        QVERIFY(!bytes.contains(SmtpSession::EncodeBase64(m_password).toUtf8()));
    }

    // Resend Failed takes the contractors whose latest attempt failed or
    // who have none, and no one whose mail was accepted.
    void resendFailedSendsOnlyTheFailed()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        server.addScript(smtpLogin() + smtpAccepted() + smtpRecipientRefused() + smtpAccepted() + smtpAccepted());
        server.addScript(smtpLogin() + smtpAccepted() + smtpAccepted());
        fourContractors();
        fixture().contractor(QStringLiteral("C5"), QStringLiteral("Fry"));
        mailTo(server);
        InvoiceRunRequest first;
        first.output = InvoiceOutput::Send;
        first.ids = {QStringLiteral("C1"), QStringLiteral("c2"), QStringLiteral("C3"), QStringLiteral("C4")};
        QCOMPARE(RunInvoices(m_state, *m_store, m_messages, first).failed(), 1);

        QList<QSqlRecord> rows;
        QString error;
        InvoiceRunRequest failedOnly;
        failedOnly.failedOnly = true;
        QVERIFY(InvoiceRunContractors(*m_store, m_state.CurrentDataSet, failedOnly, &rows, &error));
        QCOMPARE(rows.size(), 2);   // C2 refused, C5 never tried

        const InvoiceRunResult again = send(true);
        QCOMPARE(again.succeeded(), 2);
        QCOMPARE(recipients(server).mid(4), (QStringList{QStringLiteral("RCPT TO:<c2@example.org>"),
                                                          QStringLiteral("RCPT TO:<c5@example.org>")}));
        QVERIFY(InvoiceRunContractors(*m_store, m_state.CurrentDataSet, failedOnly, &rows, &error));
        QCOMPARE(rows.size(), 0);
    }

    // The server drops the connection in the second mail, or stops
    // answering there: that mail fails, and the session, closed either way,
    // logs in again before the third. When the new log-in fails, the rest
    // are recorded as failed with its text and the run ends.
    void serverDropsTheConnection_data()
    {
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("dropError");
        QTest::addColumn<QStringList>("secondConnection");
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<int>("end");
        // The record of the mail under way when the server went says so and names the address.
        const QString closed = QStringLiteral("Error Sending mail (protocol 10): the server closed the connection\n"
                                              "The server closed the connection while sending to c2@example.org.");
        const QString silent = QStringLiteral("Error Sending mail (protocol 10): no complete reply within 2 s");
        QTest::newRow("logs in again")
            << ScriptedSmtpServer::Close << closed << (smtpLogin() + smtpAccepted() + smtpAccepted())
            << QStringList{"C1:sent", "C2:failed", "C3:sent", "C4:sent"} << int(InvoiceRunResult::Completed);
        QTest::newRow("cannot log in again")
            << ScriptedSmtpServer::Close << closed << QStringList{QStringLiteral("421 closing")}
            << QStringList{"C1:sent", "C2:failed", "C3:failed", "C4:failed"} << int(InvoiceRunResult::SessionLost);
        QTest::newRow("time-out, logs in again")
            << ScriptedSmtpServer::Silent << silent << (smtpLogin() + smtpAccepted() + smtpAccepted())
            << QStringList{"C1:sent", "C2:failed", "C3:sent", "C4:sent"} << int(InvoiceRunResult::Completed);
        QTest::newRow("time-out, cannot log in again")
            << ScriptedSmtpServer::Silent << silent << QStringList{QStringLiteral("421 closing")}
            << QStringList{"C1:sent", "C2:failed", "C3:failed", "C4:failed"} << int(InvoiceRunResult::SessionLost);
    }
    void serverDropsTheConnection()
    {
        QFETCH(QString, drop);
        QFETCH(QString, dropError);
        QFETCH(QStringList, secondConnection);
        QFETCH(QStringList, outcomes);
        QFETCH(int, end);
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        server.addScript(smtpLogin() + smtpAccepted() + QStringList{drop});
        server.addScript(secondConnection);
        fourContractors();
        mailTo(server);

        const InvoiceRunResult result = send();
        QCOMPARE(int(result.end), end);
        QCOMPARE(server.connections(), 2);
        QStringList got;
        for (const MailLogEntry &e : history())
            got << e.id + QLatin1Char(':') + e.outcome;
        QCOMPARE(got, outcomes);
        QCOMPARE(history().value(1).error, dropError);
        if (result.end == InvoiceRunResult::SessionLost) {
            const QString login = QStringLiteral("Error connecting to SMTP Server (protocol 1): 421 closing");
            QCOMPARE(result.loginError, login);
            QCOMPARE(history().value(3).error, login);
        }
        QCOMPARE(m_messages.shown, QStringList());
    }

    // A second send run of a data set while one runs is refused and mails
    // nobody; the claim goes with the run that held it, and one left by a
    // program that is gone does not stand in the way.
    void oneSendRunPerDataSet()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        server.addScript(smtpLogin() + smtpAccepted() + smtpAccepted() + smtpAccepted() + smtpAccepted());
        fourContractors();
        mailTo(server);

        // Another clerk's run starts while this one is at its second contractor.
        RecordingMessageService otherMessages;
        PaymentStore otherStore(otherMessages);
        QVERIFY(otherStore.open(m_store->location(), nullptr));
        InvoiceRunResult other;
        RecordingProgress progress;
        progress.onPosition = [&](int position) {
            if (position != 1)
                return;
            InvoiceRunRequest request;
            request.output = InvoiceOutput::Send;
            other = RunInvoices(m_state, otherStore, otherMessages, request);
        };
        const InvoiceRunResult result = send(false, &progress);
        QCOMPARE(result.succeeded(), 4);
        QCOMPARE(other.end, InvoiceRunResult::AlreadyRunning);
        QCOMPARE(other.entries.size(), 0);
        QCOMPARE(otherMessages.shown.size(), 1);
        const QRegularExpression busy(QStringLiteral(
            "^A send run for 03_2006 is already running \\(started \\d\\d:\\d\\d by .+ on .+\\)\\.$"));
        QVERIFY2(busy.match(otherMessages.shown.value(0)).hasMatch(), qPrintable(otherMessages.shown.value(0)));
        QCOMPARE(server.connections(), 1);
        QCOMPARE(recipients(server).size(), 4);

        // Released at the end: a single send goes ahead.
        SendRunClaim claim(*m_store);
        QString error;
        QVERIFY2(claim.claim(m_state.CurrentDataSet, &error), qPrintable(error));
        claim.release();

        // A claim whose program has gone on this computer, and one from
        // another computer that has not been refreshed for too long.
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-(SendRunClaim::kExpiryMinutes + 1) * 60);
        const QString oldText = old.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
        const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
        struct Stale { QString host; qint64 pid; QString heartbeat; bool expired; };
        const QList<Stale> claims{
            {QSysInfo::machineHostName(), goneProcessId(), now, true},
            {QStringLiteral("another-computer"), 1, oldText, true},
            {QStringLiteral("another-computer"), 1, now, false},
        };
        for (const Stale &stale : claims) {
            QSqlQuery q(m_store->database());
            QVERIFY(q.exec(QStringLiteral("DELETE FROM SendRuns")));
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO SendRuns VALUES (?, 'left', ?, ?, 'clerk', ?, ?)")));
            for (const QVariant &v : {QVariant(m_state.CurrentDataSet), QVariant(now), QVariant(stale.heartbeat),
                                      QVariant(stale.host), QVariant(stale.pid)})
                q.addBindValue(v);
            QVERIFY(q.exec());
            SendRunClaim next(*m_store);
            QCOMPARE(next.claim(m_state.CurrentDataSet, &error), stale.expired);
            if (!stale.expired)
                QVERIFY2(error.contains(QStringLiteral("by clerk on another-computer")), qPrintable(error));
        }
    }

    // The server's answer to a whole message never comes: the mail is in
    // doubt, not failed, and a resend leaves it out unless asked. A pending
    // row that a killed run left behind reads the same way.
    void unansweredMessageIsInDoubt()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        server.addScript(smtpLogin() + QStringList{QStringLiteral("250 ok"), QStringLiteral("250 ok"),
                                                   QStringLiteral("354 go"), ScriptedSmtpServer::Close});
        server.addScript(smtpLogin() + smtpAccepted() + smtpAccepted() + smtpAccepted());
        fourContractors();
        mailTo(server);

        const InvoiceRunResult result = send();
        QCOMPARE(result.succeeded(), 3);
        QCOMPARE(result.inDoubt(), 1);
        QCOMPARE(result.failed(), 0);
        QVERIFY(result.entries.value(0).inDoubt);
        QStringList got;
        for (const MailLogEntry &e : history())
            got << e.id + QLatin1Char(':') + e.outcome;
        QCOMPARE(got, (QStringList{"C1:in-doubt", "C2:sent", "C3:sent", "C4:sent"}));

        // Killed between the message and its record: the row stays pending.
        MailLogEntry pending;
        pending.dataSet = m_state.CurrentDataSet;
        pending.id = QStringLiteral("C2");
        qint64 seq = -1;
        QString error;
        QVERIFY2(beginMailAttempt(*m_store, pending, &seq, &error), qPrintable(error));
        QCOMPARE(history().constLast().outcome, QStringLiteral("in-doubt"));

        QList<QSqlRecord> rows;
        int leftOut = -1;
        InvoiceRunRequest failedOnly;
        failedOnly.failedOnly = true;
        QVERIFY(InvoiceRunContractors(*m_store, m_state.CurrentDataSet, failedOnly, &rows, &error, &leftOut));
        QCOMPARE(rows.size(), 0);
        QCOMPARE(leftOut, 2);
        failedOnly.includeInDoubt = true;
        QVERIFY(InvoiceRunContractors(*m_store, m_state.CurrentDataSet, failedOnly, &rows, &error, &leftOut));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(leftOut, 0);
    }

    // A log-in failure before the first contractor: the Part's message,
    // nothing recorded, nothing sent.
    void loginFailureRecordsNothing()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        server.addScript({QStringLiteral("220 ok"), QStringLiteral("250-mail\n250 AUTH LOGIN"),
                          QStringLiteral("334 VXNlcm5hbWU6"), QStringLiteral("334 UGFzc3dvcmQ6"),
                          QStringLiteral("535 bad credentials")});
        fourContractors();
        mailTo(server);
        const InvoiceRunResult result = send();
        QCOMPARE(result.end, InvoiceRunResult::LoginFailed);
        QCOMPARE(m_messages.shown,
                 QStringList{QStringLiteral("Login to SMTP Server failed - incorrect authentication: "
                                            "535 bad credentials logging into email server")});
        QCOMPARE(history().size(), 0);
        QCOMPARE(recipients(server), QStringList());
    }

    // The working files go with the send: nothing of them is left behind.
    void sendLeavesNoWorkingFiles()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        server.addScript(smtpLogin() + smtpAccepted());
        fixture().contractor(QStringLiteral("C1"), QStringLiteral("Baker"));
        mailTo(server);
        QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (base.isEmpty() || !QDir(base).exists())
            base = QDir::tempPath();
        const auto leftovers = [&] {
            return QDir(base).entryList({QStringLiteral("VorPayments-send-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        };
        const QStringList before = leftovers();
        QCOMPARE(send().succeeded(), 1);
        QCOMPARE(leftovers(), before);
    }
};

VOR_TEST_MAIN_BOTH_STORES(TestInvoiceRun)
#include "tst_invoice_run.moc"
