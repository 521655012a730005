/*
 * Runs the vorpay program's mail-check command as a child process and compares its output, its
 * status lines and its exit status with exact expected text. In the scripted cases the SMTP server
 * lives in this process, so the child gets its answers only while the event loop here is turning.
 * A settings file written to a temporary directory is the sole link between the two: it carries
 * the server's port, the login and the security choice. The remaining cases need no dialogue,
 * because the port is invalid or nobody listens on it.
 */
#include "payments/mail/SmtpSession.h"
#include "tests/mail/ScriptedSmtpServer.h"
#include "tests/support/TestFiles.h"

#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

// vorpay mail-check run as a user would, against a scripted server of the test.
class MailCheckTest : public QObject
{
    Q_OBJECT

private:
    // What the child left behind. The defaults are also the result of a run that timed out: no row
    // expects status -1 or empty error text, so a hung child fails the comparisons.
    struct Run
    {
        int status = -1;
        QString out;
        QString err;
    };

    // Runs vorpay while this process's event loop serves the test server.
    static Run vorpay(const QTemporaryDir &dir, const QStringList &args)
    {
        QProcess process;
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        // Ends the wait after 60 seconds if the child neither finishes nor reports an error, so a
        // hang can't block the whole test run.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // Both file options point into the temporary directory, which keeps the run away from the
        // settings and database of whoever runs the test. The command itself comes last, from
        // args.
        process.start(QStringLiteral(VOR_BIN_DIR "/vorpay"),
                      QStringList{QStringLiteral("--settings"), dir.filePath(QStringLiteral("VorPayments.ini")),
                                  QStringLiteral("--db"), dir.filePath(QStringLiteral("VorPayments.db"))}
                          + args);
        loop.exec();
        // Still running here means the timer ended the loop. The child is killed and waited for
        // before the QProcess goes out of scope, since it must not be destroyed with a live
        // process.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

private Q_SLOTS:
    // Each script entry is one reply of the server, the first being the greeting. The expected err
    // text is the whole dialogue, with C: for the client's lines and S: for the server's; out
    // holds "ready" on success and nothing on failure.
    void mailCheck_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("security");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");

        // One entry with two lines makes one SMTP reply: the hyphen in "250-" says that more
        // follows, the space in "250 " marks the last line.
        const QString auth = QStringLiteral("250-mail\n250 AUTH LOGIN");
        const QStringList login{QStringLiteral("334 VXNlcm5hbWU6"), QStringLiteral("334 UGFzc3dvcmQ6")};
        const QString ehlo = QStringLiteral("C: ") + ScriptedSmtpServer::ehloLine() + QLatin1Char('\n');
        const QString start = QStringLiteral("Logging in to 127.0.0.1\nS: 220 ok\n") + ehlo;
        // Both answers to the 334 challenges must show as asterisks, so neither the login name nor
        // the password reaches the status lines.
        const QString asked = QStringLiteral("S: 250-mail\nS: 250 AUTH LOGIN\nC: AUTH LOGIN\nS: 334 VXNlcm5hbWU6\n"
                                             "C: ****\nS: 334 UGFzc3dvcmQ6\nC: ****\n");

        QTest::newRow("without login") << QStringList{QStringLiteral("220 ok"), QStringLiteral("250 ok")} << QString()
                                       << QString() << 0 << QStringLiteral("ready\n")
                                       << start + QStringLiteral("S: 250 ok\nSMTP Connection Closed\n");
        QTest::newRow("with login") << QStringList{QStringLiteral("220 ok"), auth} + login + QStringList{QStringLiteral("235 ok")}
                                    << QStringLiteral("pay") << QString() << 0 << QStringLiteral("ready\n")
                                    << start + asked + QStringLiteral("S: 235 ok\nMechanism: LOGIN\nSMTP Connection Closed\n");
        // The client has to say EHLO again after the TLS handshake and go by the second answer.
        // Here the first answer offers no AUTH, so a client that kept using it could not log in.
        QTest::newRow("with STARTTLS")
            << QStringList{QStringLiteral("220 ok"), QStringLiteral("250-mail\n250 STARTTLS"), ScriptedSmtpServer::StartTls,
                           auth}
                   + login + QStringList{QStringLiteral("235 ok")}
            << QStringLiteral("pay") << QStringLiteral("STARTTLS") << 0 << QStringLiteral("ready\n")
            << start
                   + QStringLiteral("S: 250-mail\nS: 250 STARTTLS\nC: STARTTLS\nS: 220 Ready to start TLS\n") + ehlo
                   + asked + QStringLiteral("S: 235 ok\nMechanism: LOGIN\nSMTP Connection Closed\n");
        // On failure the Mechanism line follows the closing line, whereas on success it comes
        // before it.
        QTest::newRow("password refused")
            << QStringList{QStringLiteral("220 ok"), auth} + login + QStringList{QStringLiteral("535 5.7.8 bad credentials")}
            << QStringLiteral("pay") << QString() << 1 << QString()
            << start + asked
                   + QStringLiteral("S: 535 5.7.8 bad credentials\nSMTP Connection Closed\nMechanism: LOGIN\n"
                                    "Login to SMTP Server failed - incorrect authentication: 535 5.7.8 bad credentials\n");
        // Nothing is sent after a refused greeting, so the expected text has no C: line and
        // doesn't use start, which ends with the EHLO.
        QTest::newRow("greeting refused") << QStringList{QStringLiteral("554 too busy")} << QString() << QString() << 1
                                          << QString()
                                          << QStringLiteral("Logging in to 127.0.0.1\nS: 554 too busy\nSMTP Connection Closed\n"
                                                            "Error connecting to SMTP Server (protocol 1): 554 too busy\n");
        // The status lines stop with the lines taken of an endless reply.
        QTest::newRow("endless EHLO answer")
            << QStringList{QStringLiteral("220 ok"), ScriptedSmtpServer::endless(QStringLiteral("250-PIPELINING"))}
            << QString() << QString() << 1 << QString()
            << start + QStringLiteral("S: 250-PIPELINING\n").repeated(SmtpSession::MaxReplyLines)
                   + QStringLiteral("S: \nSMTP Connection Closed\nError connecting to SMTP Server (protocol 2): "
                                    "the server's reply was too long (over 256 lines or 64 KiB)\n");
    }
    void mailCheck()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, login);
        QFETCH(QString, security);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        if (!security.isEmpty() && !QSslSocket::supportsSsl())
            QSKIP("no TLS support in this Qt");

        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        QVERIFY(server.setCertificate(ScriptedSmtpServer::testFile("localhost.pem"),
                                      ScriptedSmtpServer::testFile("server.key")));
        server.addScript(script);
        QTemporaryDir dir;
        // A password as an older release stored it, in clear.
        const QString password = QStringLiteral("s3cr3t-Pa55");
        // The first arg call fills %1 with the port, then the four-argument call fills %2 to %5 in
        // one pass, so a percent sign in one value can't be taken for the place of another.
        // Without a login the password stays empty too.
        writeTestFile(dir, QStringLiteral("VorPayments.ini"),
                      QStringLiteral("[EMail]\nServer=127.0.0.1\nSMTPPort=%1\nLogin=%2\nPassword=%3\nSecurity=%4\nCAFile=%5\n")
                          .arg(server.port())
                          .arg(login, login.isEmpty() ? QString() : password, security,
                               ScriptedSmtpServer::testFile("ca.pem"))
                          .toUtf8());

        const Run run = vorpay(dir, {QStringLiteral("mail-check")});
        // A failed QCOMPARE leaves the test at once. With err first, the report shows the dialogue
        // and not just a wrong exit status.
        QCOMPARE(run.err, err);
        QCOMPARE(run.out, out);
        QCOMPARE(run.status, status);
        if (!login.isEmpty()) {
            // The last line the server received must be the password in base64. This proves that
            // it was really sent, and gives the encoded form that the next check looks for in the
            // status lines.
            QCOMPARE(server.lines().last(), QString::fromLatin1(password.toUtf8().toBase64()));
            QVERIFY(!run.err.contains(password) && !run.err.contains(server.lines().last()));
        }
    }

    // A port that is no port number is named as the settings file has it,
    // instead of being tried as another port.
    void portThatIsNoPortNumber_data()
    {
        // Cut down to 16 bits, 65536 would turn into 0 and -25 into 65511. The rows with these
        // values make sure that the range is checked before any such narrowing.
        QTest::addColumn<QString>("port");
        QTest::newRow("not a number") << QStringLiteral("abc");
        QTest::newRow("the editor's empty box") << QStringLiteral("0");
        QTest::newRow("above 65535") << QStringLiteral("65536");
        QTest::newRow("negative") << QStringLiteral("-25");
    }
    void portThatIsNoPortNumber()
    {
        QFETCH(QString, port);
        QTemporaryDir dir;
        writeTestFile(dir, QStringLiteral("VorPayments.ini"),
                      QStringLiteral("[EMail]\nServer=127.0.0.1\nSMTPPort=%1\n").arg(port).toUtf8());
        // No server is started for this test: the expected text goes straight from the login line
        // to the error, which quotes the setting.
        const Run run = vorpay(dir, {QStringLiteral("mail-check")});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("Logging in to 127.0.0.1\nError connecting to SMPT Server: "
                                         "[EMail] SMTPPort \"%1\" is not a port number (1 to 65535)\n")
                              .arg(port));
    }

    void refusedConnection()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        // The port is read while the server still holds it. After close() nobody listens there,
        // and the child's connection is refused.
        const quint16 port = server.port();
        server.close();
        QTemporaryDir dir;
        writeTestFile(dir, QStringLiteral("VorPayments.ini"),
                      QStringLiteral("[EMail]\nServer=127.0.0.1\nSMTPPort=%1\n").arg(port).toUtf8());
        const Run run = vorpay(dir, {QStringLiteral("mail-check")});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("Logging in to 127.0.0.1\nError connecting to SMPT Server: Connection refused\n"));
    }
};

// The tests need an event loop but no windows, so this main creates a QCoreApplication and runs
// without a display. The moc output is included below because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(MailCheckTest)
#include "tst_mail_check.moc"
