// vorpay invoice, invoices, send and history, run as a user would.

#include "payments/leftovers/Leftovers.h"
#include "payments/mail/SmtpSession.h"
#include "tests/documents/invoice/InvoiceFixture.h"
#include "common/settings/IniFile.h"
#include "common/settings/SecretProtection.h"
#include "tests/mail/MockOAuthProvider.h"
#include "tests/mail/ScriptedSmtpServer.h"
#include "tests/support/PdfWords.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Vorpay.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Runs the vorpay program as a separate process and checks its exit code, its output and what it
// leaves in the store, the settings file and the working folders. init() gives each test a fresh
// store and plain settings; a test that mails starts a scripted server in its own process and
// rewrites the settings with that server's port. Commands that talk to such a server go through
// runVorpayServing, vorpayServing or signIn, and the others through runVorpay. The store is closed
// whenever vorpay runs, so the two share data through the file alone.
class TestVorpayInvoice : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_db;
    QString m_ini;

    // Writes the whole file anew under the same name, so a later call in a test replaces the
    // settings made by init(). The extra text goes after the [DEFAULTS] section and therefore has
    // to begin with a section line of its own.
    void writeSettings(const QByteArray &extra = QByteArray())
    {
        m_ini = writeTestFile(m_dir, QStringLiteral("VorPayments.ini"),
                              "[LAYOUT]\nName=Vor Out of Hours\n[DEFAULTS]\nSuperannuation=6\n" + extra);
    }

    // vorpay mail-signin as a user would run it: the test reads the first
    // line of output and follows it as the browser would.
    AsyncVorpayRun signIn(QStringList *opened = nullptr)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child should not inherit a platform plugin that was chosen for the test program.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        QNetworkAccessManager browser;
        // A running event loop is needed, not a blocking wait: the browser request and the mock
        // provider that answers it both live in this process, and neither would move while the
        // test was blocked.
        QEventLoop loop;
        QByteArray out;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
            // Output can arrive in pieces, so the address is followed once, on the piece that
            // completes the first line. A piece without a line break just adds to the buffer;
            // after the break has been seen, first is false and later output such as "signed in"
            // is only collected.
            const bool first = !out.contains('\n');
            out += process.readAllStandardOutput();
            if (!first || !out.contains('\n'))
                return;
            const QString line = QString::fromUtf8(out.left(out.indexOf('\n')));
            const QUrl url(line, QUrl::StrictMode);
            if (opened)
                *opened << line;
            QNetworkRequest request(url);
            // In the authorization code flow the provider answers by redirecting the browser back
            // to the program that asked, so the request has to follow redirects for vorpay to
            // receive its answer.
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            QNetworkReply *reply = browser.get(request);
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        });
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // QProcess does not emit finished when a program fails to start, so without this
        // connection such a failure would hold the loop until the timer below ends it.
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        process.start(QStringLiteral(VOR_BIN_DIR "/vorpay"),
                      {QStringLiteral("--settings"), m_ini, QStringLiteral("--db"), m_db, QStringLiteral("mail-signin"),
                       QStringLiteral("--timeout"), QStringLiteral("30")});
        loop.exec();
        // Reached with the process still running when the timer ended the loop. It is killed and
        // waited for, because a QProcess should not be destroyed while its program runs, and the
        // caller gets a default result.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        // Picks up output that arrived after the last readyRead signal was handled.
        out += process.readAllStandardOutput();
        return {process.exitCode(), QString::fromUtf8(out), QString::fromUtf8(process.readAllStandardError())};
    }

    AsyncVorpayRun vorpayServing(const QStringList &args)
    {
        return runVorpayServing(QStringList{QStringLiteral("--settings"), m_ini, QStringLiteral("--db"), m_db} + args);
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so the static counter
    // gives each of them a new store file. The store object is closed on return, before any vorpay
    // process opens the file.
    void init()
    {
        static int count = 0;
        m_db = m_dir.filePath(QStringLiteral("store%1.db").arg(++count));
        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(m_db, nullptr));
        InvoiceFixture f{store};
        f.label(QStringLiteral("March 2006"));
        // Stored out of surname order, so the order of a run has to come from sorting and not from
        // the order of entry.
        f.contractor(QStringLiteral("C3"), QStringLiteral("Dunn"));
        f.contractor(QStringLiteral("C1"), QStringLiteral("Baker"));
        f.contractor(QStringLiteral("C2"), QStringLiteral("Cole"));
        // C1 alone has a shift. C2 and C3 still belong to the run, which is why the tests expect
        // three files and three mails.
        f.shift(QStringLiteral("C1"), 855.0);
        writeSettings();
    }

    void invoiceWritesOneContractor()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("one.pdf"));
        // The ID is given in lower case on purpose: c1 has to find the stored C1.
        const VorpayRun run = runVorpay({QStringLiteral("invoice"), QStringLiteral("03_2006"), QStringLiteral("c1"),
                                         QStringLiteral("--pdf"), pdf},
                                        m_ini, m_db);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, pdf + QLatin1Char('\n'));
        // Placed after the checks of status and output, so those still count where the tool that
        // reads the PDF text is missing.
        if (pdftotextPath().isEmpty())
            QSKIP("pdftotext is not installed");
        const QString text = pdfLayoutText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Dr Ann Baker")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Shift Payment for March 2006")));
        QVERIFY(text.contains(QStringLiteral("855.00")));
    }

    void invoiceRefusesUnknownNames_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        QTest::newRow("data set") << QStringList{"invoice", "NOPE", "C1", "--pdf", "x.pdf"}
                                  << QStringLiteral("vorpay: no data set NOPE\n");
        QTest::newRow("contractor") << QStringList{"invoice", "03_2006", "C9", "--pdf", "x.pdf"}
                                    << QStringLiteral("vorpay: no contractor C9 in data set 03_2006\n");
    }
    void invoiceRefusesUnknownNames()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        // The rows name x.pdf without a folder. Running vorpay inside the test folder decides
        // where a wrongly written file would appear, which is where the last check looks.
        const VorpayRun run = runVorpay(args, m_ini, m_db, m_dir.path());
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, err);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.pdf"))));
    }

    // The run with files for the printer: surname order, ID_SNAME_DATASET.pdf,
    // the folder made when missing.
    void invoicesWritesTheRun()
    {
        // Neither of the two folder levels exists yet, so vorpay has to create both.
        const QString dir = m_dir.filePath(QStringLiteral("run/invoices"));
        const VorpayRun run =
            runVorpay({QStringLiteral("invoices"), QStringLiteral("03_2006"), QStringLiteral("--dir"), dir}, m_ini, m_db);
        QCOMPARE(run.status, 0);
        QStringList expected;
        for (const char *name : {"C1_Baker_03_2006.pdf", "C2_Cole_03_2006.pdf", "C3_Dunn_03_2006.pdf"})
            expected << QDir(dir).filePath(QString::fromLatin1(name));
        QCOMPARE(run.out, expected.join(u'\n') + QLatin1Char('\n'));
        for (const QString &file : expected)
            QVERIFY(readTestFile(file).startsWith("%PDF"));
    }

    void sendWithoutYesOnlyCounts()
    {
        const VorpayRun all = runVorpay({QStringLiteral("send"), QStringLiteral("03_2006")}, m_ini, m_db);
        // Without --yes the command says what it would do and ends with 2, which sets it apart
        // from the 1 of a failed send. No mail settings are written here, so the count cannot
        // depend on them.
        QCOMPARE(all.status, 2);
        QVERIFY2(all.err.contains(QStringLiteral("would mail 3 contractors")), qPrintable(all.err));
        const VorpayRun one = runVorpay(
            {QStringLiteral("send"), QStringLiteral("03_2006"), QStringLiteral("--id"), QStringLiteral("C2")}, m_ini, m_db);
        QCOMPARE(one.status, 2);
        // The space after "contractor" matters: without it the text would also match the plural
        // "contractors".
        QVERIFY2(one.err.contains(QStringLiteral("would mail 1 contractor ")), qPrintable(one.err));
        QVERIFY2(!all.err.contains(QStringLiteral("month check")), qPrintable(all.err));

        // A shift stored twice is a problem of the month check: named, not a refusal.
        {
            RecordingMessageService messages;
            // The block closes this store before vorpay opens the same file.
            PaymentStore store(messages);
            QVERIFY(store.open(m_db, nullptr));
            InvoiceFixture{store}.shift(QStringLiteral("C1"), 855.0);
        }
        const VorpayRun twice = runVorpay({QStringLiteral("send"), QStringLiteral("03_2006")}, m_ini, m_db);
        QCOMPARE(twice.status, 2);
        QVERIFY2(twice.err.startsWith(QStringLiteral("The month check found 1 problems (Check > Month Check).\n")),
                 qPrintable(twice.err));
    }

    // A send with one refused recipient, then its history; --verbose shows
    // the dialogue with the credentials masked.
    void sendAndHistory()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        // One session in surname order: C1 accepted, C2 refused, C3 accepted.
        server.addScript(smtpLogin() + smtpAccepted() + smtpRecipientRefused() + smtpAccepted());
        // With the TEST entry set, the mails go to that address instead of the contractors' own.
        // The checks below rely on the difference: the output lists the contractor's address,
        // while the dialogue and the server's refusal name the test address.
        writeSettings(QStringLiteral("[EMail]\nServer=127.0.0.1\nSMTPPort=%1\nSecurity=None\nLogin=payroll\n"
                                     "Password=Secr3tW0rd\nFromAddress=payroll@example.org\nTEST=test@example.net\n")
                          .arg(server.port())
                          .toUtf8());
        const AsyncVorpayRun run = runVorpayServing({QStringLiteral("--settings"), m_ini, QStringLiteral("--db"), m_db,
                                                QStringLiteral("send"), QStringLiteral("03_2006"),
                                                QStringLiteral("--yes"), QStringLiteral("--verbose")});
        // One refused mail is enough for status 1, although the other two were sent.
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QStringLiteral("C1\tc1@example.org\tsent\n"
                                         "C2\tc2@example.org\tfailed\tError Sending mail to (protocol 11): 550 no such user"
                                         " The mail server refused the address test@example.net: check it.\n"
                                         "C3\tc3@example.org\tsent\n"));
        QVERIFY(run.err.contains(QStringLiteral("C: RCPT TO:<test@example.net>")));
        QVERIFY(run.err.contains(QStringLiteral("C: ****")));
        QVERIFY(!run.err.contains(QStringLiteral("Secr3tW0rd")));
        // The password crosses the connection in base64, so the encoded form must be missing from
        // the dialogue as well as the plain one.
        QVERIFY(!run.err.contains(SmtpSession::EncodeBase64(QStringLiteral("Secr3tW0rd"))));

        const VorpayRun history = runVorpay({QStringLiteral("history"), QStringLiteral("03_2006")}, m_ini, m_db);
        QCOMPARE(history.status, 0);
        const QStringList lines = history.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\t"));
        QStringList rest;
        for (const QString &line : lines) {
            QVERIFY2(time.match(line).hasMatch(), qPrintable(line));
            // The time cannot be known beforehand, so its form is checked above and the field is
            // then cut off. What is left is the ID, the contractor's address, the address used,
            // the outcome and the error.
            rest << line.section(u'\t', 1);
        }
        // The lines of sent mails end in a tab because their error field is empty but still
        // written.
        QCOMPARE(rest, (QStringList{"C1\tc1@example.org\ttest@example.net\tsent\t",
                                    "C2\tc2@example.org\ttest@example.net\tfailed\t"
                                    "Error Sending mail to (protocol 11): 550 no such user The mail server refused"
                                    " the address test@example.net: check it.",
                                    "C3\tc3@example.org\ttest@example.net\tsent\t"}));

        // Only the failed one goes again.
        server.addScript(smtpLogin() + smtpAccepted());
        const AsyncVorpayRun again = runVorpayServing({QStringLiteral("--settings"), m_ini, QStringLiteral("--db"), m_db,
                                                  QStringLiteral("send"), QStringLiteral("03_2006"),
                                                  QStringLiteral("--failed-only"), QStringLiteral("--yes")});
        // Status 0 this time: the one mail that was left has been accepted, and the two sent
        // earlier were not repeated.
        QCOMPARE(again.status, 0);
        QCOMPARE(again.out, QStringLiteral("C2\tc2@example.org\tsent\n"));
    }

    // The month check runs beside the run's first documents, but its notice
    // still comes first: before the mail dialogue, and before the login's
    // failure when the server is not there.
    void sendNamesTheMonthsProblemsFirst()
    {
        {
            RecordingMessageService messages;
            PaymentStore store(messages);
            QVERIFY(store.open(m_db, nullptr));
            InvoiceFixture{store}.shift(QStringLiteral("C1"), 855.0);
        }
        // One notice text serves both halves of the test, the send that works and the one whose
        // log-in fails.
        const QString notice = QStringLiteral("The month check found 1 problems (Check > Month Check).\n");
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        server.addScript(smtpLogin() + smtpAccepted() + smtpAccepted() + smtpAccepted());
        writeSettings(QStringLiteral("[EMail]\nServer=127.0.0.1\nSMTPPort=%1\nSecurity=None\nLogin=payroll\n"
                                     "Password=Secr3tW0rd\nFromAddress=payroll@example.org\n")
                          .arg(server.port())
                          .toUtf8());
        const AsyncVorpayRun sent = runVorpayServing({QStringLiteral("--settings"), m_ini, QStringLiteral("--db"), m_db,
                                                 QStringLiteral("send"), QStringLiteral("03_2006"),
                                                 QStringLiteral("--yes"), QStringLiteral("--verbose")});
        QCOMPARE(sent.status, 0);
        QVERIFY2(sent.err.startsWith(notice), qPrintable(sent.err));
        // The check runs beside the documents, so the notice is tested both for its place at the
        // start and for appearing just once. It does not stop the send, which ends with status 0.
        QCOMPARE(sent.err.count(notice), 1);
        QVERIFY2(sent.err.contains(QStringLiteral("C: RCPT TO:<c1@example.org>")), qPrintable(sent.err));
        QCOMPARE(sent.out.count(QStringLiteral("\tsent\n")), 3);

        // The port is noted before the server closes, so that the new settings point at a port
        // where nothing listens any more.
        const quint16 closed = server.port();
        server.close();
        writeSettings(QStringLiteral("[EMail]\nServer=127.0.0.1\nSMTPPort=%1\nSecurity=None\n"
                                     "FromAddress=payroll@example.org\n")
                          .arg(closed)
                          .toUtf8());
        const VorpayRun refused = runVorpay({QStringLiteral("send"), QStringLiteral("03_2006"), QStringLiteral("--yes")},
                                            m_ini, m_db);
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.startsWith(notice), qPrintable(refused.err));
        QVERIFY2(refused.err.contains(QStringLiteral("logging into email server")), qPrintable(refused.err));
    }

    // With RequireApproval a send waits for the month's approval, works
    // after it, and waits again after one more change; the audit trail
    // holds the run's start and end.
    void sendNeedsAnApprovalSinceTheLastChange()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        // There is a script for one connection only, because of the three sends below just the
        // approved one may reach the server.
        server.addScript(smtpLogin() + smtpAccepted() + smtpAccepted() + smtpAccepted());
        writeSettings(QStringLiteral("[EMail]\nServer=127.0.0.1\nSMTPPort=%1\nSecurity=None\nLogin=payroll\n"
                                     "Password=pw\nFromAddress=payroll@example.org\n[CHECK]\nRequireApproval=1\n")
                          .arg(server.port())
                          .toUtf8());
        // The same command is used for all three sends. A different result can therefore come only
        // from the approval and the changed shift in the store.
        const QStringList send{QStringLiteral("--settings"), m_ini, QStringLiteral("--db"), m_db, QStringLiteral("send"),
                               QStringLiteral("03_2006"), QStringLiteral("--yes")};
        const QString refusal =
            QStringLiteral("03_2006 has not been approved since it was last changed (Check > Approve Month).\n");
        const AsyncVorpayRun before = runVorpayServing(send);
        QCOMPARE(before.status, 1);
        QCOMPARE(before.out, QString());
        QVERIFY2(before.err.endsWith(refusal), qPrintable(before.err));
        // The approval is checked before the log-in, so the refused send has not even connected.
        QCOMPARE(server.connections(), 0);

        QCOMPARE(runVorpay({QStringLiteral("approve"), QStringLiteral("03_2006")}, m_ini, m_db).status, 0);
        const AsyncVorpayRun approved = runVorpayServing(send);
        QVERIFY2(approved.status == 0, qPrintable(approved.err));
        QCOMPARE(approved.out.count(QStringLiteral("\tsent\n")), 3);

        // Changes the total of shift 1 from 855 to 800 after the approval. Any send from here on
        // needs a new one.
        QCOMPARE(runVorpay({QStringLiteral("shift"), QStringLiteral("set"), QStringLiteral("03_2006"),
                            QStringLiteral("1"), QStringLiteral("--total"), QStringLiteral("800")},
                           m_ini, m_db).status,
                 0);
        const AsyncVorpayRun changed = runVorpayServing(send);
        QCOMPARE(changed.status, 1);
        QVERIFY2(changed.err.endsWith(refusal), qPrintable(changed.err));
        // Still the one connection of the approved send.
        QCOMPARE(server.connections(), 1);

        const VorpayRun audit = runVorpay({QStringLiteral("audit"), QStringLiteral("03_2006")}, m_ini, m_db);
        QStringList actions;
        // Takes the action from field 2 and the detail from field 5, cut at the first semicolon. A
        // send-end row with its counts becomes "send-end completed", so the list does not depend
        // on those numbers.
        for (const QString &line : audit.out.split(u'\n', Qt::SkipEmptyParts))
            actions << line.section(u'\t', 2, 2) + u' ' + line.section(u'\t', 5).section(u';', 0, 0);
        // The fingerprint is taken from the output itself, as it cannot be known beforehand, so
        // for that row just its place and form are tested. The list also shows that the two
        // refused sends left no send-start row.
        QCOMPARE(actions, (QStringList{"approve fingerprint " + audit.out.section(QStringLiteral("fingerprint "), 1, 1)
                                                                   .section(u'\n', 0, 0),
                                       "send-start 3 contractors", "send-end completed",
                                       "shift-change Total: 855.00 -> 800.00"}));
    }

    // OAuth 2.0 from end to end against the mock provider and the scripted
    // server: mail-signin, mail-check, send; or a token command instead of
    // the sign-in. The server takes only tokens the provider issued (or the
    // command's); the dialogue never shows one.
    void oauthSignInCheckAndSend_data()
    {
        QTest::addColumn<QString>("tokenCommand");
        QTest::newRow("signed in") << QString();
        // The command prints the token to standard output and another line to standard error. The
        // server takes exactly cmd-token-7, so the log-in works only if the second line does not
        // end up in the token.
        QTest::newRow("token command") << QStringLiteral("echo cmd-token-7; echo from the keyring >&2");
    }
    void oauthSignInCheckAndSend()
    {
        QFETCH(QString, tokenCommand);
        MockOAuthProvider provider;
        ScriptedSmtpServer server;
        if (!provider.start() || !server.start())
            VOR_SKIP_UNLESS_CI("no test servers on 127.0.0.1");
        const QString login = QStringLiteral("payroll@vor-ooh.example.org");
        // The login name must match as well as the token. The command's token counts only in the
        // row that sets a command, so the signed-in row cannot pass with it.
        server.acceptToken = [&](const QString &user, const QString &token) {
            return user == login && (provider.issued(token) || (!tokenCommand.isEmpty() && token == QLatin1String("cmd-token-7")));
        };
        // The server offers both token mechanisms, XOAUTH2 first in its list. The check further
        // down expects OAUTHBEARER to be the one chosen.
        const QStringList hello{QStringLiteral("220 ready"),
                                QStringLiteral("250-mail\n250-PIPELINING\n250 AUTH LOGIN XOAUTH2 OAUTHBEARER"),
                                ScriptedSmtpServer::OAuth};
        server.addScript(hello);                                                     // mail-check
        server.addScript(hello + smtpAccepted() + smtpAccepted() + smtpAccepted());   // send
        // The port is filled in first and the other five marks together in one call. That call
        // makes a single pass, so a percent sign inside an inserted address is not taken for
        // another mark.
        writeSettings(QStringLiteral("[EMail]\nServer=127.0.0.1\nSMTPPort=%1\nSecurity=None\nLogin=%2\n"
                                     "FromAddress=payroll@vor-ooh.example.org\nAuth=OAuth2\nOAuthProvider=Microsoft\n"
                                     "OAuthClientId=%3\nOAuthAuthorizeURL=%4\nOAuthTokenURL=%5\nOAuthTokenCommand=%6\n")
                          .arg(server.port())
                          .arg(login, provider.clientId, provider.authorizeUrl(), provider.tokenUrl(), tokenCommand)
                          .toUtf8());

        if (tokenCommand.isEmpty()) {
            QStringList opened;
            const AsyncVorpayRun signedIn = signIn(&opened);
            QCOMPARE(signedIn.status, 0);
            QCOMPARE(opened.size(), 1);
            // Standard output holds just the address to open and the closing line, which is why
            // signIn can take its first line as the address.
            QCOMPARE(signedIn.out, opened.first() + QStringLiteral("\nsigned in\n"));
            QVERIFY2(opened.first().startsWith(provider.authorizeUrl() + QLatin1Char('?')), qPrintable(opened.first()));
            // The settings file must hold the refresh token in protected form. Once revealed, it
            // has to be one that the provider handed out.
            const QString saved = IniFile(m_ini).readString(QStringLiteral("EMail"), QStringLiteral("OAuthRefreshToken"));
            QVERIFY(isProtectedSecret(saved));
            QVERIFY(provider.refreshTokens.contains(revealSecret(saved)));
        } else {
            // With a token command set, the sign-in ends before it offers an address, so signIn
            // has nothing to follow and needs no list.
            const AsyncVorpayRun refused = signIn();
            QCOMPARE(refused.status, 1);
            QCOMPARE(refused.err, QStringLiteral("vorpay: the mail settings take their token from [EMail]"
                                                 " OAuthTokenCommand; there is nothing to sign in to\n"));
        }

        const AsyncVorpayRun check = vorpayServing({QStringLiteral("mail-check")});
        QCOMPARE(check.status, 0);
        QCOMPARE(check.out, QStringLiteral("ready\n"));
        // The masked line stands directly before the server's success reply, so it is the line
        // that carried the token.
        QVERIFY2(check.err.contains(QStringLiteral("\nC: ****\nS: 235 2.7.0 Authentication successful\n")),
                 qPrintable(check.err));
        QVERIFY2(check.err.contains(QStringLiteral("\nMechanism: OAUTHBEARER\n")), qPrintable(check.err));

        const AsyncVorpayRun send = vorpayServing({QStringLiteral("send"), QStringLiteral("03_2006"), QStringLiteral("--yes"),
                                                   QStringLiteral("--verbose")});
        QCOMPARE(send.status, 0);
        QCOMPARE(send.out, QStringLiteral("C1\tc1@example.org\tsent\nC2\tc2@example.org\tsent\nC3\tc3@example.org\tsent\n"));
        // One connection for mail-check and one for send; the three mails share the second.
        QCOMPARE(server.connections(), 2);
        QCOMPARE(server.lines().filter(QStringLiteral("RCPT TO:")).size(), 3);
        // A fresh token for each session; none shown.
        if (tokenCommand.isEmpty())
            QCOMPARE(provider.tokenRequests, (QStringList{QStringLiteral("authorization_code:ok"),
                                                          QStringLiteral("refresh_token:ok"),
                                                          QStringLiteral("refresh_token:ok")}));
        // Looks for the provider's access tokens and the command's token in both dialogues,
        // whichever row is running.
        for (const QString &token : std::as_const(provider.accessTokens) + QStringList{QStringLiteral("cmd-token-7")})
            QVERIFY(!check.err.contains(token) && !send.err.contains(token));
    }

    // A refused sign-in and a refused token, as vorpay reports them.
    void oauthRefusals()
    {
        MockOAuthProvider provider;
        ScriptedSmtpServer server;
        if (!provider.start() || !server.start())
            VOR_SKIP_UNLESS_CI("no test servers on 127.0.0.1");
        // Turns every token down, so the last check can fail for no other reason than the token.
        server.acceptToken = [](const QString &, const QString &) { return false; };
        // One script is enough, because only the last mail-check gets as far as the server.
        // XOAUTH2 is the one mechanism offered here, which the expected dialogue names.
        server.addScript({QStringLiteral("220 ready"), QStringLiteral("250-mail\n250 AUTH XOAUTH2"),
                          ScriptedSmtpServer::OAuth});
        const QString login = QStringLiteral("payroll@vor-ooh.example.org");
        // Kept as a template, since the last part of the test uses the same settings with a token
        // command added.
        const QString settings = QStringLiteral(
            "[EMail]\nServer=127.0.0.1\nSMTPPort=%1\nSecurity=None\nLogin=%2\nAuth=OAuth2\nOAuthProvider=Microsoft\n"
            "OAuthClientId=%3\nOAuthAuthorizeURL=%4\nOAuthTokenURL=%5\n");
        writeSettings(settings.arg(server.port()).arg(login, provider.clientId, provider.authorizeUrl(), provider.tokenUrl())
                          .toUtf8());

        provider.answer = MockOAuthProvider::Answer::Deny;
        AsyncVorpayRun run = signIn();
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.endsWith(QStringLiteral("\nvorpay: Microsoft refused the sign-in: access_denied (The user declined)\n")),
                 qPrintable(run.err));
        // The provider now answers with a state other than the one vorpay sent. The state ties an
        // answer to its request, so vorpay has to drop this answer.
        provider.answer = MockOAuthProvider::Answer::WrongState;
        run = signIn();
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.endsWith(QStringLiteral("\nvorpay: The answer from Microsoft does not belong to this sign-in (its"
                                                 " state differs); nothing was saved.\n")),
                 qPrintable(run.err));
        // Neither refused sign-in may leave a token behind. The next check depends on that, as it
        // expects vorpay to find itself not signed in.
        QCOMPARE(IniFile(m_ini).readString(QStringLiteral("EMail"), QStringLiteral("OAuthRefreshToken")), QString());

        // Not signed in: mail-check stops before the mail server.
        run = vorpayServing({QStringLiteral("mail-check")});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, QStringLiteral("Logging in to 127.0.0.1\nGetting an access token for %1\nNot signed in to"
                                         " Microsoft for mail ([EMail] OAuthRefreshToken is empty).\nSign in: VorControl"
                                         " > Email > \"Sign in\u2026\", or vorpay mail-signin.\n")
                              .arg(login));
        // The access token is fetched before the connection is opened, so without a sign-in the
        // server sees nothing.
        QCOMPARE(server.connections(), 0);

        // A token the server refuses.
        writeSettings((settings + QStringLiteral("OAuthTokenCommand=echo stale\n"))
                          .arg(server.port())
                          .arg(login, provider.clientId, provider.authorizeUrl(), provider.tokenUrl())
                          .toUtf8());
        run = vorpayServing({QStringLiteral("mail-check")});
        QCOMPARE(run.status, 1);
        // The command's token reaches the server and is refused with 535. The advice names the
        // setting that the token came from, not the sign-in, because signing in would not change
        // it.
        QVERIFY2(run.err.endsWith(QStringLiteral(
                     "\nMechanism: XOAUTH2\nLogin to SMTP Server failed - incorrect authentication: 535 5.7.8 Username"
                     " and Password not accepted (status 401)\nThe mail server refused the access token of [EMail]"
                     " OAuthTokenCommand for %1.\n")
                                      .arg(login)),
                 qPrintable(run.err));
    }

    void sendLoginFailure()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        // The server turns the client away in its greeting, so the session ends before any log-in
        // or mail.
        server.addScript({QStringLiteral("554 go away")});
        writeSettings(QStringLiteral("[EMail]\nServer=127.0.0.1\nSMTPPort=%1\nSecurity=None\n").arg(server.port()).toUtf8());
        const AsyncVorpayRun run = runVorpayServing({QStringLiteral("--settings"), m_ini, QStringLiteral("--db"), m_db,
                                                QStringLiteral("send"), QStringLiteral("03_2006"), QStringLiteral("--yes")});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("Error connecting to SMTP Server (protocol 1): 554 go away logging into email server\n"));
        const VorpayRun history = runVorpay({QStringLiteral("history"), QStringLiteral("03_2006")}, m_ini, m_db);
        // No mail was tried, so the history stays empty rather than listing the three contractors
        // as failed.
        QCOMPARE(history.out, QString());
    }
    // A send killed while it waits for the server leaves its working folder,
    // which holds the invoices, only until a program next starts.
    void killedSendLeavesNothingBehind()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        // The server takes the connection but does not answer, which holds the send at a point
        // where its working folder already exists.
        server.addScript({ScriptedSmtpServer::Silent});
        writeSettings(QStringLiteral("[EMail]\nServer=127.0.0.1\nSMTPPort=%1\nSecurity=None\n"
                                     "FromAddress=payroll@example.org\n")
                          .arg(server.port())
                          .toUtf8());
        // The register is a folder of small files. Each file name starts with the process ID of
        // the program that made the entry, and the content is the path of its working folder.
        const QDir listed(leftoversRegister());
        // Started directly, because the test needs the process ID and has to kill the process in
        // the middle of its work.
        QProcess send;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        send.setProcessEnvironment(env);
        send.start(QStringLiteral(VOR_BIN_DIR "/vorpay"),
                   {QStringLiteral("--settings"), m_ini, QStringLiteral("--db"), m_db, QStringLiteral("send"),
                    QStringLiteral("03_2006"), QStringLiteral("--yes")});
        QVERIFY(send.waitForStarted());
        // The hyphen ends the number, so process 12 does not match a file of process 123.
        const QString record = QString::number(send.processId()) + QLatin1Char('-');
        QString folder;
        // Runs the lambda again and again, handling events in between, until the entry appears or
        // 15 seconds have passed. An entry file read while still empty leaves folder empty, so it
        // is simply read again on the next round.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QFileInfo &entry : listed.entryInfoList(QDir::Files))
                    if (entry.fileName().startsWith(record))
                        folder = QString::fromUtf8(readTestFile(entry.filePath()));
                return !folder.isEmpty();
            }(),
            15000);
        // kill gives the program no chance to tidy up after itself, unlike a request to close.
        send.kill();
        QVERIFY(send.waitForFinished());
        // The folder must still be there at this point; otherwise its absence further down would
        // say nothing about the next start.
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));

        // A command that has nothing to do with mail, to show that the clearing up belongs to the
        // start of the program and not to send.
        const VorpayRun next = runVorpay({QStringLiteral("datasets")}, m_ini, m_db);
        QCOMPARE(next.status, 0);
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
        // The register entry has to go along with the folder. Only names with this process ID are
        // checked, since other programs may have entries of their own.
        for (const QFileInfo &entry : listed.entryInfoList(QDir::Files))
            QVERIFY2(!entry.fileName().startsWith(record), qPrintable(entry.fileName()));
    }
};

// Supplies main and runs the slots in the order of their declaration, with init() before each. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestVorpayInvoice)
#include "tst_vorpay_invoice.moc"
