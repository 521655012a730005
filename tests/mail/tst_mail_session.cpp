#include "payments/mail/SmtpSession.h"
#include "tests/mail/ScriptedSmtpServer.h"

#include <QHostAddress>
#include <QSslError>
#include <QSslSocket>
#include <QtTest>

#include <memory>

namespace {

using Server = ScriptedSmtpServer;

// What this machine says to 127.0.0.1; asked once the application runs.
QString kEhlo()
{
    // An EHLO line depends on the machine's name and address, so the expected text comes from the
    // test server's helper and is not written out here.
    return ScriptedSmtpServer::ehloLine();
}
// Sender and recipient appear again, written out, in transactionLines and in many expected texts,
// so a change here has to be carried through to those.
const QString kFrom = QStringLiteral("pay@example.org");
const QString kTo = QStringLiteral("dr.jones@example.org");

// Lines of a message as built, and as they must reach the server.
const QStringList kMessage{QStringLiteral("Subject: x"), QStringLiteral("."), QStringLiteral("..two"),
                           QString(), QStringLiteral("end")};
// SMTP ends a message with a line holding a lone dot, so a line that starts with a dot gets one
// more: "." becomes "..", "..two" becomes "...two". The empty line passes unchanged. The last "."
// is the end mark, which is not part of kMessage.
const QStringList kMessageOnWire{QStringLiteral("Subject: x"), QStringLiteral(".."), QStringLiteral("...two"),
                                 QString(), QStringLiteral("end"), QStringLiteral(".")};

// Why a reply is empty, as the error texts give it after the colon.
const QString kClosed = QStringLiteral("the server closed the connection");
// Must agree with the second value of kShort: 1000 ms there is the "1 s" in this text.
const QString kNoReply = QStringLiteral("no complete reply within 1 s");   // the tests' reply time-out
// The limits are written out here, while the rows build their replies from
// SmtpSession::MaxReplyLines; if that constant changes, this text has to change with it.
const QString kTooLong = QStringLiteral("the server's reply was too long (over 256 lines or 64 KiB)");
// A single overlong line has its own text, apart from the one for too many lines or bytes, so the
// rows can tell which limit was hit.
const QString kLineTooLong = QStringLiteral("the server's reply was too long (a line over 1024 characters)");

// A reply of the given number of lines: continuation lines, then the last.
QString replyOfLines(const QString &code, int count, const QString &text = QStringLiteral("x"))
{
    // In SMTP a hyphen after the code says more lines follow and a space marks the last. With code
    // 250 and count 3 this gives "250-x", "250-x", "250 x", joined by line feeds into one script
    // entry, that is, one reply.
    QStringList lines;
    // Starts at 1 because the last line is added after the loop: count 256 makes 255 continuation
    // lines and one final line. A count of 1 or less still gives the final line.
    for (int n = 1; n < count; ++n)
        lines << code + QLatin1Char('-') + text;
    lines << code + QLatin1Char(' ') + text;
    return lines.join(QLatin1Char('\n'));
}

// The commands of one transaction to kTo as the server should log them. Without data the list
// stops at DATA, and callers take its front part for transactions refused earlier: mid(0, 1) is
// MAIL FROM alone, mid(0, 2) adds RCPT TO.
QStringList transactionLines(bool withData)
{
    QStringList lines{QStringLiteral("MAIL FROM:<pay@example.org>"), QStringLiteral("RCPT TO:<dr.jones@example.org>"),
                      QStringLiteral("DATA")};
    // kMessageOnWire already holds the closing dot, so nothing more is to be added for an accepted
    // message.
    if (withData)
        lines << kMessageOnWire;
    return lines;
}

} // namespace

// QtTest runs init and cleanup around each test method and each data row, so the three members
// below start fresh every time and no row depends on the one before.
class MailSessionTest : public QObject
{
    Q_OBJECT

private:
    // Made before the session and released after it; settings() reads its port, so it has to be
    // running before a test asks for settings.
    std::unique_ptr<Server> m_server;
    // Its status callback writes into m_status through this object, so the session must not
    // outlive the test object's members; cleanup sees to that.
    std::unique_ptr<SmtpSession> m_session;
    // Status texts in the order shown: "C: " before what the client sends, "S: " before a reply
    // line, and plain sentences for log-in and closing. Some tests clear it after connecting so
    // that only the transaction is left.
    QStringList m_status;

    // Waits short enough for a test; the programs wait 20 s.
    static constexpr SmtpSession::Timeouts kShort{5000, 1000};

    // With no arguments this means no log-in and no stated security. The port is the running
    // server's at the time of the call.
    MailServerSettings settings(const QString &login = {}, const QString &password = {},
                                const QString &security = {}) const
    {
        // The braces fill the settings by position, so a change in the order of the first five
        // fields must be followed here. The CA file is among those left empty; the TLS test sets
        // it afterwards.
        return MailServerSettings{QStringLiteral("127.0.0.1"), m_server->port(), login, password, security, {}, {}, {}, {}};
    }

    // A session made ready against a server that says only what is needed.
    void connectPlain(const QStringList &transactionReplies)
    {
        // The one-line EHLO answer offers no extension: no STARTTLS, no AUTH, no PIPELINING. The
        // session therefore stays in clear and waits for each reply before the next command, so
        // transactionReplies are used up one per step, beginning with the answer to MAIL FROM.
        m_server->addScript(QStringList{QStringLiteral("220 ok"), QStringLiteral("250 ok")} + transactionReplies);
        QCOMPARE(m_session->ConnectMailServer(settings()), QString());
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<Server>();
        // A machine that cannot listen on the loopback address skips the tests instead of failing
        // them.
        if (!m_server->start())
            QSKIP("no test server on 127.0.0.1");
        m_status.clear();
        // The callback collects the texts that the session would show a user, which lets the tests
        // check both their content and their order.
        m_session = std::make_unique<SmtpSession>([this](const QString &text) { m_status << text; });
        m_session->setTimeouts(kShort);
    }
    void cleanup()
    {
        // The session goes first, while the server it may still be connected to and the status
        // list it reports to both exist.
        m_session.reset();
        m_server.reset();
    }

    // The number in an error text tells the step that failed: protocol 1 is the greeting, 2 the
    // EHLO answer, 3 the answer to AUTH LOGIN, 4 the answer to the user name. A refused password
    // and a failed STARTTLS have texts of their own.
    void connectOutcomes_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("expected");
        // What the server must have received by the end, which also proves that nothing more was
        // sent after a failure.
        QTest::addColumn<QStringList>("sent");

        const QString p1 = QStringLiteral("Error connecting to SMTP Server (protocol 1): ");
        const QString p2 = QStringLiteral("Error connecting to SMTP Server (protocol 2): ");
        const QString tls = QStringLiteral("Error connecting to SMTP Server (STARTTLS): ");
        const QStringList ehlo{kEhlo()};
        // The lists grow step by step, each adding the next client line, so a row names the last
        // thing sent before the refusal it tests.
        const QStringList auth{kEhlo(), QStringLiteral("AUTH LOGIN")};
        const QStringList user = auth + QStringList{QStringLiteral("cGF5")};            // "pay"
        const QStringList password = user + QStringList{QStringLiteral("czNjcjN0")};    // "s3cr3t"
        const QString ready = QStringLiteral("220 mail.example.org ESMTP");
        const QString authOk = QStringLiteral("250-mail.example.org\n250 AUTH LOGIN");
        const QString offersTls = QStringLiteral("250-mail.example.org\n250 STARTTLS");
        // Four characters of code and space plus 1996 make 2000, well over the limit of 1024 for
        // one line.
        const QString longLine = QStringLiteral("220 ") + QString(1996, QLatin1Char('x'));
        // 4 + 1020 = 1024 characters, exactly the longest line still taken.
        const QString longestLine = QStringLiteral("220 ") + QString(1020, QLatin1Char('x'));

        // Typed parameters let the rows write {} for an empty list or string, which could not be
        // streamed into a test row directly.
        auto row = [](const char *name, const QStringList &script, const QString &login, const QString &security,
                      const QString &expected, const QStringList &sent) {
            // QtTest matches values to columns by position and type, so this order must stay that
            // of the addColumn calls above.
            QTest::newRow(name) << script << login << security << expected << sent;
        };
        row("ready without login after three EHLO lines",
            {ready, QStringLiteral("250-mail.example.org\n250-SIZE 10240000\n250 HELP")}, {}, {}, {}, ehlo);
        row("greeting of two lines", {QStringLiteral("220-mail.example.org\n220 ESMTP ready"), QStringLiteral("250 ok")},
            {}, {}, {}, ehlo);
        row("reply line of 1024 characters", {longestLine, QStringLiteral("250 ok")}, {}, {}, {}, ehlo);
        // A refused greeting ends the attempt before EHLO, so the server has received nothing.
        row("greeting refused", {QStringLiteral("554 no service")}, {}, {}, p1 + QStringLiteral("554 no service"), {});
        row("silent server", {Server::Silent}, {}, {}, p1 + kNoReply, {});
        row("closed before greeting", {Server::Close}, {}, {}, p1 + kClosed, {});
        row("greeting of 2000 characters", {longLine, QStringLiteral("250 ok")}, {}, {}, p1 + kLineTooLong, {});
        // One byte every 300 ms: the greeting would be whole after 3.3 s,
        // but the whole reply has to come within the reply time-out.
        row("trickled greeting", {Server::trickle(ready, 300), QStringLiteral("250 ok")}, {}, {}, p1 + kNoReply, {});
        // Exactly MaxReplyLines lines are still accepted; the next row adds one line and must
        // fail. The lines are short, so the byte limit plays no part.
        row("EHLO answer of 256 lines", {ready, replyOfLines(QStringLiteral("250"), SmtpSession::MaxReplyLines)}, {},
            {}, {}, ehlo);
        row("EHLO answer of 257 lines", {ready, replyOfLines(QStringLiteral("250"), SmtpSession::MaxReplyLines + 1)},
            {}, {}, p2 + kTooLong, ehlo);
        // Each line has 4 + 1016 = 1020 characters, so 64 of them make 65280, or 65408 with CR LF
        // counted, just under 64 KiB (65536). The 65 lines of the next row make 66300 and go over,
        // although 65 is far below the line limit.
        row("EHLO answer of 64 lines of 1020 characters",
            {ready, replyOfLines(QStringLiteral("250"), 64, QString(1016, QLatin1Char('s')))}, {}, {}, {}, ehlo);
        row("EHLO answer of 65 lines of 1020 characters",
            {ready, replyOfLines(QStringLiteral("250"), 65, QString(1016, QLatin1Char('s')))}, {}, {}, p2 + kTooLong,
            ehlo);
        // A last line with the code alone, without a space and text after it, is expected to fail
        // although the code is 250.
        row("EHLO answer ends in bare 250", {ready, QStringLiteral("250-mail.example.org\n250")}, {}, {},
            p2 + QStringLiteral("250"), ehlo);
        row("EHLO refused", {ready, QStringLiteral("502 5.5.1 unknown")}, {}, {}, p2 + QStringLiteral("502 5.5.1 unknown"),
            ehlo);
        row("no EHLO answer", {ready, Server::Silent}, {}, {}, p2 + kNoReply, ehlo);
        // The session sends AUTH LOGIN only in rows that give a user name; here the answer is not
        // the expected 334, so neither user name nor password goes out.
        row("AUTH LOGIN refused", {ready, authOk, QStringLiteral("504 5.7.4 Unrecognized authentication type")},
            QStringLiteral("pay"), {}, QStringLiteral("Error connecting to SMTP Server (protocol 3): 504 5.7.4 Unrecognized authentication type"),
            auth);
        // This text carries no server reply, unlike those of the other refused steps.
        row("user name refused", {ready, authOk, QStringLiteral("334 VXNlcm5hbWU6"), QStringLiteral("535 no such user")},
            QStringLiteral("pay"), {}, QStringLiteral("Error connecting to SMTP Server (protocol 4)"), user);
        row("password refused",
            {ready, authOk, QStringLiteral("334 VXNlcm5hbWU6"), QStringLiteral("334 UGFzc3dvcmQ6"),
             QStringLiteral("535 5.7.8 Authentication credentials invalid")},
            QStringLiteral("pay"), {},
            QStringLiteral("Login to SMTP Server failed - incorrect authentication: 535 5.7.8 Authentication credentials invalid"),
            password);
        row("login accepted",
            {ready, authOk, QStringLiteral("334 VXNlcm5hbWU6"), QStringLiteral("334 UGFzc3dvcmQ6"),
             QStringLiteral("235 2.7.0 Authentication successful")},
            QStringLiteral("pay"), {}, {}, password);
        // The EHLO answer itself was fine, so the error quotes its last line, "250 SIZE 1000", to
        // show what the server offered in place of STARTTLS.
        row("STARTTLS asked for, not offered", {ready, QStringLiteral("250-mail.example.org\n250 SIZE 1000")}, {},
            QStringLiteral("STARTTLS"), tls + QStringLiteral("250 SIZE 1000"), ehlo);
        row("STARTTLS refused", {ready, offersTls, QStringLiteral("454 4.7.0 TLS not available")}, {},
            QStringLiteral("STARTTLS"), tls + QStringLiteral("454 4.7.0 TLS not available"),
            ehlo + QStringList{QStringLiteral("STARTTLS")});
        // With no security chosen, the session takes up an offered STARTTLS by itself. Once that
        // is refused it must stop: a user name is set, and going on would send the credentials in
        // clear.
        row("STARTTLS offered, refused, no plain fall-back", {ready, offersTls, QStringLiteral("454 4.7.0 not now")},
            QStringLiteral("pay"), {}, tls + QStringLiteral("454 4.7.0 not now"),
            ehlo + QStringList{QStringLiteral("STARTTLS")});
        // An explicit "None" overrides the offer, so EHLO is the only command sent and the
        // connection counts as ready.
        row("STARTTLS offered, None chosen", {ready, offersTls}, {}, QStringLiteral("None"), {}, ehlo);
        // An unknown value is rejected instead of being treated as no security, and not even EHLO
        // goes out.
        row("unknown security", {ready}, {}, QStringLiteral("TLS"),
            QStringLiteral("Error connecting to SMPT Server: Unknown connection security \"TLS\""), {});
    }
    void connectOutcomes()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, login);
        QFETCH(QString, security);
        QFETCH(QString, expected);
        QFETCH(QStringList, sent);

        m_server->addScript(script);
        // The password is passed in every row, also where the user name is empty; those rows
        // expect no AUTH LOGIN, so the user name alone decides whether the session logs in.
        QCOMPARE(m_session->ConnectMailServer(settings(login, QStringLiteral("s3cr3t"), security)), expected);
        QCOMPARE(m_server->lines(), sent);
        QCOMPARE(m_session->isConnected(), expected.isEmpty());
        // A failure after the connection was made must show the closing line once, neither missing
        // nor doubled. Where the server saw no connection there was nothing to close, so the check
        // is left out.
        if (!expected.isEmpty() && m_server->connections() > 0)
            QCOMPARE(m_status.count(QStringLiteral("SMTP Connection Closed")), 1);
    }

    // A server that never ends its reply: the session stops reading at the
    // cap, closes the connection and says why, and the status line shows no
    // more than the lines taken.
    void endlessReplyIsCutShort_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<bool>("send");   // a mail transaction after the log-in
        QTest::addColumn<QString>("expected");

        const QString ready = QStringLiteral("220 ready");
        const QString ok = QStringLiteral("250 ok");
        const QString go = QStringLiteral("354 go");
        // These lines hit the byte limit first: at 1004 characters each, the 66th passes 65536.
        // The five-character lines of the other rows reach the limit of 256 lines after little
        // more than 1 KiB.
        const QString longLine = QStringLiteral("250-") + QString(1000, QLatin1Char('y'));
        // The hyphen after the code marks each line as not the last, so the reply never completes
        // and only the limits can end the reading.
        QTest::newRow("greeting") << QStringList{Server::endless(QStringLiteral("220-x"))} << false
                                  << QStringLiteral("Error connecting to SMTP Server (protocol 1): ") + kTooLong;
        QTest::newRow("EHLO") << QStringList{ready, Server::endless(QStringLiteral("250-x"))} << false
                              << QStringLiteral("Error connecting to SMTP Server (protocol 2): ") + kTooLong;
        QTest::newRow("EHLO, long lines") << QStringList{ready, Server::endless(longLine)} << false
                                          << QStringLiteral("Error connecting to SMTP Server (protocol 2): ") + kTooLong;
        // The three "250 ok" answer EHLO, MAIL FROM and RCPT TO, which puts the endless reply at
        // DATA.
        QTest::newRow("DATA") << QStringList{ready, ok, ok, ok, Server::endless(QStringLiteral("354-x"))} << true
                              << QStringLiteral("Error Sending mail (protocol 12): ") + kTooLong;
        // One step further than the row above: DATA is accepted with 354 and the endless reply
        // comes after the closing dot, hence protocol 20.
        QTest::newRow("end of data") << QStringList{ready, ok, ok, ok, go, Server::endless(QStringLiteral("250-x"))}
                                     << true << QStringLiteral("Error Sending mail (protocol 20): ") + kTooLong;
    }
    void endlessReplyIsCutShort()
    {
        QFETCH(QStringList, script);
        QFETCH(bool, send);
        QFETCH(QString, expected);

        m_server->addScript(script);
        QString result = m_session->ConnectMailServer(settings());
        if (send) {
            QCOMPARE(result, QString());
            // Drops the log-in's texts, so that what is counted below belongs to the transaction.
            m_status.clear();
            result = m_session->SendMailTransaction(kFrom, kTo, kMessage);
        }
        QCOMPARE(result, expected);
        // The rest of an endless reply could be taken for the answer to a later command, so the
        // connection must be given up, not kept for the next mail.
        QVERIFY(!m_session->isConnected());
        QCOMPARE(m_status.last(), QStringLiteral("SMTP Connection Closed"));
        // The lines of the endless reply shown (after the last command), and
        // the "S: " of its failure.
        int lines = 0;
        // Both counts start again at each "C: ", so what is left at the end covers the replies
        // since the last command. In the greeting row no command is sent and they cover
        // everything.
        qsizetype characters = 0;
        for (const QString &text : std::as_const(m_status)) {
            if (text.startsWith(QLatin1String("C: "))) {
                lines = 0;
                characters = 0;
            } else if (text.startsWith(QLatin1String("S: "))) {
                ++lines;
                // Takes off the three characters of "S: ", which the session puts in front and the
                // server did not send.
                characters += text.size() - 3;
            }
        }
        // One more than the limit is allowed for the "S: " line that reports the failure itself.
        QVERIFY2(lines <= SmtpSession::MaxReplyLines + 1, qPrintable(QString::number(lines)));
        QVERIFY2(characters <= SmtpSession::MaxReplyBytes, qPrintable(QString::number(characters)));
    }

    void refusedConnectionGivesTheSystemsReason()
    {
        // Taken before the server closes, and put into the settings by hand below, so that the
        // session tries the very port that has just been given up.
        const quint16 port = m_server->port();
        m_server->close();   // nothing listens there now
        MailServerSettings s = settings();
        s.port = port;
        QCOMPARE(m_session->ConnectMailServer(s), QStringLiteral("Error connecting to SMPT Server: Connection refused"));
        // No connection came about, so no closing line may follow the log-in line.
        QCOMPARE(m_status, QStringList{QStringLiteral("Logging in to 127.0.0.1")});
    }

    void statusLineMasksCredentials()
    {
        const QString login = QStringLiteral("payments@vor-ooh.example.org");
        // Longer than one base64 chunk of 54 bytes: all of it must go.
        const QString password = QStringLiteral("correct horse battery staple, and then some more words: 0123456789");
        m_server->addScript({QStringLiteral("220 ready"), QStringLiteral("250-mail\n250 AUTH LOGIN"),
                             QStringLiteral("334 VXNlcm5hbWU6"), QStringLiteral("334 UGFzc3dvcmQ6"),
                             QStringLiteral("235 ok")});
        QCOMPARE(m_session->ConnectMailServer(settings(login, password)), QString());
        // The first call shows the closing line, which appears once in the expected list below;
        // the second must add nothing.
        m_session->close();
        m_session->close();   // already closed: shows nothing

        // The whole dialogue in order. User name and password both appear as "C: ****", while the
        // server's prompts and the AUTH LOGIN command stay readable.
        const QStringList expected{QStringLiteral("Logging in to 127.0.0.1"), QStringLiteral("S: 220 ready"),
                                   QStringLiteral("C: ") + kEhlo(), QStringLiteral("S: 250-mail"),
                                   QStringLiteral("S: 250 AUTH LOGIN"), QStringLiteral("C: AUTH LOGIN"),
                                   QStringLiteral("S: 334 VXNlcm5hbWU6"), QStringLiteral("C: ****"),
                                   QStringLiteral("S: 334 UGFzc3dvcmQ6"), QStringLiteral("C: ****"),
                                   QStringLiteral("S: 235 ok"), QStringLiteral("SMTP Connection Closed")};
        QCOMPARE(m_status, expected);
        // The password's 66 bytes give 88 base64 characters, and the server must get them as one
        // line: a line break after the first chunk of 54 bytes would split the answer in two.
        const QByteArray encoded = password.toUtf8().toBase64();
        // Skips EHLO and AUTH LOGIN. The masking concerns the display alone; the server still has
        // to receive the real values.
        QCOMPARE(m_server->lines().mid(2), (QStringList{QString::fromLatin1(login.toUtf8().toBase64()),
                                                        QString::fromLatin1(encoded)}));
        for (const QString &text : std::as_const(m_status)) {
            QVERIFY(!text.contains(password));
            // Twelve base64 characters stand for the first nine bytes of the password, so this
            // also finds a text that shows just the beginning of the encoded form.
            QVERIFY(!text.contains(QString::fromLatin1(encoded.left(12))));
        }
    }

    void connectAgainAfterFailedLogin()
    {
        const QStringList start{QStringLiteral("220 ready"), QStringLiteral("250 AUTH LOGIN"),
                                QStringLiteral("334 VXNlcm5hbWU6"), QStringLiteral("334 UGFzc3dvcmQ6")};
        // Two scripts for two connections: the first log-in is refused at the password, the second
        // accepted.
        m_server->addScript(start + QStringList{QStringLiteral("535 bad")});
        m_server->addScript(start + QStringList{QStringLiteral("235 ok")});
        const MailServerSettings s = settings(QStringLiteral("pay"), QStringLiteral("pw"));
        QCOMPARE(m_session->ConnectMailServer(s),
                 QStringLiteral("Login to SMTP Server failed - incorrect authentication: 535 bad"));
        // The same session object must be usable again after a failed log-in, without any call to
        // close() in between.
        QCOMPARE(m_session->ConnectMailServer(s), QString());
        QCOMPARE(m_server->connections(), 2);
        // A connected session refuses a second log-in; the unchanged count of 2 shows that it did
        // not open another connection first.
        QCOMPARE(m_session->ConnectMailServer(s), QStringLiteral("Error connecting to SMPT Server: Already connected"));
        QCOMPARE(m_server->connections(), 2);
    }

    // Here protocol 10 stands for MAIL FROM, 11 for RCPT TO, 12 for DATA and 20 for the answer to
    // the finished message. A refusal at one of the first three is followed by RSET, so that the
    // connection can carry the next mail.
    void transactionOutcomes_data()
    {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<bool>("connected");   // afterwards

        const QString ok = QStringLiteral("250 ok");
        const QString go = QStringLiteral("354 go ahead");
        const QString reset = QStringLiteral("250 flushed");
        const QStringList rset{QStringLiteral("RSET")};
        // After a refusal in a plain session the later commands are not sent at all, so the
        // expected lines are the front part of a full transaction.
        const QStringList mailFrom = transactionLines(false).mid(0, 1);
        const QStringList rcptTo = transactionLines(false).mid(0, 2);
        const QString closedAdvice = QStringLiteral("\nThe server closed the connection while sending to dr.jones@example.org.");

        QTest::newRow("accepted") << QStringList{ok, ok, go, QStringLiteral("250 queued as 1234")} << QString()
                                  << transactionLines(true) << true;
        QTest::newRow("MAIL FROM answered in two lines")
            << QStringList{QStringLiteral("250-sender ok\n250 size ok"), ok, go, ok} << QString() << transactionLines(true)
            << true;
        QTest::newRow("sender refused") << QStringList{QStringLiteral("550 5.1.0 sender rejected"), reset}
                                        << QStringLiteral("Error Sending mail (protocol 10): 550 5.1.0 sender rejected")
                                        << mailFrom + rset << true;
        // Although 251 is a positive code, it counts as a failure here: DATA is not sent and the
        // transaction is reset. The text lacks the advice to check the address that a 550 brings
        // in later tests.
        QTest::newRow("recipient answered 251") << QStringList{ok, QStringLiteral("251 will forward"), reset}
                                                << QStringLiteral("Error Sending mail to (protocol 11): 251 will forward")
                                                << rcptTo + rset << true;
        QTest::newRow("DATA refused") << QStringList{ok, ok, QStringLiteral("554 no valid recipients"), reset}
                                      << QStringLiteral("Error Sending mail (protocol 12): 554 no valid recipients")
                                      << transactionLines(false) + rset << true;
        // The transaction is over once the server has answered the closing dot, even with a
        // refusal, so no RSET is expected and the session stays connected.
        QTest::newRow("message refused") << QStringList{ok, ok, go, QStringLiteral("554 5.6.0 message rejected")}
                                         << QStringLiteral("Error Sending mail (protocol 20): 554 5.6.0 message rejected")
                                         << transactionLines(true) << true;
        // A time-out leaves the server's next words out of step: the session
        // closes, so that a batch logs in again instead of waiting once more.
        QTest::newRow("no answer to the end of data") << QStringList{ok, ok, go, Server::Silent}
                                                      << QStringLiteral("Error Sending mail (protocol 20): ") + kNoReply
                                                      << transactionLines(true) << false;
        // After a time-out no RSET may go out, because a late answer to MAIL FROM would be read as
        // the answer to it.
        QTest::newRow("no answer to MAIL FROM, no RSET") << QStringList{Server::Silent}
                                                         << QStringLiteral("Error Sending mail (protocol 10): ") + kNoReply
                                                         << mailFrom << false;
        // A closed connection adds a second line naming the recipient, which the time-out rows
        // above do not have.
        QTest::newRow("server closes at MAIL FROM") << QStringList{Server::Close}
                                                    << QStringLiteral("Error Sending mail (protocol 10): ") + kClosed
                                                           + closedAdvice
                                                    << mailFrom << false;
        QTest::newRow("server closes after the message") << QStringList{ok, ok, go, Server::Close}
                                                         << QStringLiteral("Error Sending mail (protocol 20): ") + kClosed
                                                                + closedAdvice
                                                         << transactionLines(true) << false;
    }
    void transactionOutcomes()
    {
        QFETCH(QStringList, replies);
        QFETCH(QString, expected);
        QFETCH(QStringList, sent);
        QFETCH(bool, connected);

        connectPlain(replies);
        QCOMPARE(m_session->SendMailTransaction(kFrom, kTo, kMessage), expected);
        // Leaves out the EHLO line, which connectPlain caused.
        QCOMPARE(m_server->lines().mid(1), sent);
        QCOMPARE(m_session->isConnected(), connected);
        // The closing line and isConnected() must tell the same story: shown if the session
        // closed, absent if it is still open.
        QCOMPARE(m_status.contains(QStringLiteral("SMTP Connection Closed")), !connected);
    }

    // What EHLO names this end as: a name with a dot, else the address
    // literal of the connection's local end.
    void ehloDomain_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fully qualified") << "pay1.vor-ooh.example.org" << "" << "127.0.0.1" << "pay1.vor-ooh.example.org";
        // The known domain is joined to the short name with a dot, and the local address is then
        // not used.
        QTest::newRow("short name, domain known") << "pay1" << "vor-ooh.example.org" << "10.0.0.5"
                                                  << "pay1.vor-ooh.example.org";
        QTest::newRow("short name") << "pay1" << "" << "127.0.0.1" << "[127.0.0.1]";
        QTest::newRow("no name") << "" << "" << "192.168.1.20" << "[192.168.1.20]";
        // Mail address literals need the "IPv6:" tag inside the brackets; IPv4 addresses stand
        // there without one.
        QTest::newRow("IPv6") << "pay1" << "" << "2001:db8::7" << "[IPv6:2001:db8::7]";
        // An IPv4 address in its IPv6 form is reduced to the plain one, so it gets no "IPv6:" tag.
        QTest::newRow("IPv4 mapped in IPv6") << "pay1" << "" << "::ffff:10.1.2.3" << "[10.1.2.3]";
    }
    void ehloDomain()
    {
        QFETCH(QString, host);
        QFETCH(QString, domain);
        QFETCH(QString, local);
        QFETCH(QString, expected);
        // Called on the class with all inputs given, so the results do not depend on the name or
        // network of the machine running the test.
        QCOMPARE(SmtpSession::ehloDomain(host, domain, QHostAddress(local)), expected);
    }

    // With PIPELINING offered, MAIL FROM, RCPT TO and DATA go out before
    // any reply is read; each refusal still names its own step, and a
    // refused transaction is reset. A server that wants data after a
    // refusal gets an empty message first.
    void pipelinedTransaction_data()
    {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("sentAfterData");

        const QString ok = QStringLiteral("250 ok");
        const QString go = QStringLiteral("354 go");
        const QString reset = QStringLiteral("250 flushed");
        const QStringList rset{QStringLiteral("RSET")};
        QTest::newRow("accepted") << QStringList{ok, ok, go, QStringLiteral("250 queued")} << QString() << kMessageOnWire;
        // The replies answer MAIL FROM, RCPT TO, DATA and RSET in turn. All three refusals have to
        // be read, but the text names the first, since the two 503 only follow from it.
        QTest::newRow("sender refused")
            << QStringList{QStringLiteral("550 5.1.0 sender rejected"), QStringLiteral("503 5.5.1 need MAIL"),
                           QStringLiteral("503 5.5.1 no recipients"), reset}
            << QStringLiteral("Error Sending mail (protocol 10): 550 5.1.0 sender rejected") << rset;
        QTest::newRow("recipient refused")
            << QStringList{ok, QStringLiteral("550 5.1.1 no such user"), QStringLiteral("554 5.5.1 no valid recipients"),
                           reset}
            << QStringLiteral("Error Sending mail to (protocol 11): 550 5.1.1 no such user\n"
                              "The mail server refused the address dr.jones@example.org: check it.")
            << rset;
        QTest::newRow("DATA refused") << QStringList{ok, ok, QStringLiteral("451 4.3.0 try later"), reset}
                                      << QStringLiteral("Error Sending mail (protocol 12): 451 4.3.0 try later") << rset;
        // The commands were already out, so the server's 354 leaves it waiting for a message in
        // spite of the refused recipient. The lone dot ends that wait with an empty message, its
        // 554 is read, and only then can RSET be understood as a command.
        QTest::newRow("recipient refused, DATA taken")
            << QStringList{ok, QStringLiteral("450 4.2.1 mailbox busy"), go, QStringLiteral("554 no valid recipients"),
                           reset}
            << QStringLiteral("Error Sending mail to (protocol 11): 450 4.2.1 mailbox busy\n"
                              "The mail server refused the address dr.jones@example.org: check it.")
            << QStringList{QStringLiteral(".")} + rset;
    }
    void pipelinedTransaction()
    {
        QFETCH(QStringList, replies);
        QFETCH(QString, expected);
        QFETCH(QStringList, sentAfterData);

        m_server->addScript(QStringList{QStringLiteral("220 ok"), QStringLiteral("250-mail\n250 PIPELINING")} + replies);
        QCOMPARE(m_session->ConnectMailServer(settings()), QString());
        // Makes sure the offer was taken up; otherwise the rows would be testing the plain course
        // of commands.
        QVERIFY(m_session->pipelining());
        // Lets the list start at MAIL FROM, as the check of its first four entries below needs.
        // That check also relies on each row's first reply being a single line, since the status
        // shows one entry per line.
        m_status.clear();
        QCOMPARE(m_session->SendMailTransaction(kFrom, kTo, kMessage), expected);
        // In contrast to a plain session all three commands are expected in every row, refused or
        // not; the rows differ just in what follows DATA.
        QCOMPARE(m_server->lines().mid(1), transactionLines(false) + sentAfterData);
        // All three commands were out before the first reply came in.
        QCOMPARE(m_status.mid(0, 4), (QStringList{QStringLiteral("C: MAIL FROM:<pay@example.org>"),
                                                  QStringLiteral("C: RCPT TO:<dr.jones@example.org>"),
                                                  QStringLiteral("C: DATA"), QStringLiteral("S: ") + replies.first()}));
        QVERIFY(m_session->isConnected());
    }

    // The server goes away in the middle of a transaction: the text says so
    // and names the address, in a pipelined session as in a plain one.
    void connectionClosedMidTransaction_data()
    {
        QTest::addColumn<QString>("ehlo");
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QString>("expected");
        const QString ok = QStringLiteral("250 ok");
        const QString advice = QStringLiteral("\nThe server closed the connection while sending to dr.jones@example.org.");
        QTest::newRow("plain, at RCPT TO") << "250 ok" << QStringList{ok, Server::Close}
                                           << QStringLiteral("Error Sending mail to (protocol 11): ") + kClosed + advice;
        // In the pipelined session DATA is already sent when the connection ends, yet the error
        // must name RCPT TO, the first step left without an answer.
        QTest::newRow("pipelined, at RCPT TO") << "250-mail\n250 PIPELINING" << QStringList{ok, Server::Close}
                                               << QStringLiteral("Error Sending mail to (protocol 11): ") + kClosed + advice;
        QTest::newRow("after the message") << "250 ok" << QStringList{ok, ok, QStringLiteral("354 go"), Server::Close}
                                           << QStringLiteral("Error Sending mail (protocol 20): ") + kClosed + advice;
    }
    void connectionClosedMidTransaction()
    {
        QFETCH(QString, ehlo);
        QFETCH(QStringList, replies);
        QFETCH(QString, expected);
        m_server->addScript(QStringList{QStringLiteral("220 ok"), ehlo} + replies);
        QCOMPARE(m_session->ConnectMailServer(settings()), QString());
        QCOMPARE(m_session->SendMailTransaction(kFrom, kTo, kMessage), expected);
        QVERIFY(!m_session->isConnected());
    }

    void nextTransactionStartsCleanAfterRefusedRecipient()
    {
        const QString ok = QStringLiteral("250 ok");
        // The first three replies belong to the refused mail (MAIL FROM, RCPT TO, RSET), the other
        // four to the accepted one. If the session left out RSET or did not read its answer, the
        // second mail would get the wrong replies.
        connectPlain({ok, QStringLiteral("550 5.1.1 no such user"), QStringLiteral("250 flushed"),
                      ok, ok, QStringLiteral("354 go"), QStringLiteral("250 queued")});
        // The advice must name the address of this transaction, so it is sent to another recipient
        // than kTo.
        QCOMPARE(m_session->SendMailTransaction(kFrom, QStringLiteral("nobody@example.org"), kMessage),
                 QStringLiteral("Error Sending mail to (protocol 11): 550 5.1.1 no such user\n"
                                "The mail server refused the address nobody@example.org: check it."));
        QCOMPARE(m_session->SendMailTransaction(kFrom, kTo, kMessage), QString());
        const QStringList expected = QStringList{QStringLiteral("MAIL FROM:<pay@example.org>"),
                                                 QStringLiteral("RCPT TO:<nobody@example.org>"), QStringLiteral("RSET")}
                                     + transactionLines(true);
        QCOMPARE(m_server->lines().mid(1), expected);
    }

    void writeToALostConnectionThrows()
    {
        connectPlain({});
        m_server->close();
        // Finds the server's ends of the connections among its child objects, so that the test can
        // hang up without a script entry.
        const QList<QTcpSocket *> sockets = m_server->findChildren<QTcpSocket *>();
        for (QTcpSocket *socket : sockets)
            socket->disconnectFromHost();
        // The hang-up reaches the session through the event loop, which this macro keeps running
        // while it waits; a plain check could come too early.
        QTRY_VERIFY(!m_session->isConnected());
        QCOMPARE(m_status.last(), QStringLiteral("SMTP Connection Closed"));
        // A connection lost before the first command is reported by an exception, whereas one lost
        // while waiting for a reply gives a returned text.
        QVERIFY_THROWS_EXCEPTION(MailError, m_session->SendMailTransaction(kFrom, kTo, kMessage));
        QString reason;
        try {
            // The reason for the loss must still be known when a later write fails, so the message
            // gives that and not merely that there is no connection.
            m_session->SendLine(QStringLiteral("NOOP"));
        } catch (const MailError &e) {
            reason = e.text();
        }
        QCOMPARE(reason, QStringLiteral("The remote host closed the connection"));
    }

    // Two ways into TLS are covered: STARTTLS after a first EHLO in clear, with 2 plain lines, and
    // SSL/TLS from the first byte, with none. The certificate and CA file then decide whether the
    // handshake succeeds.
    void tls_data()
    {
        QTest::addColumn<QString>("security");
        QTest::addColumn<bool>("implicitTls");
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("plainLines");   // lines the server got before TLS

        const QString ca = Server::testFile("ca.pem");
        const QString connectError = QStringLiteral("Error connecting to SMPT Server: ");
        // The system's text first, then what the clerk can do about it.
        const QString untrusted = connectError + QSslError(QSslError::UnableToGetLocalIssuerCertificate).errorString()
                                  + QStringLiteral("\nThe mail server's certificate is not trusted. If your service uses"
                                                   " its own certificate authority, choose its file in VorControl >"
                                                   " Email > \"CA file\".");
        const QString otherName = connectError + QSslError(QSslError::HostNameMismatch).errorString()
                                  + QStringLiteral("\nThe mail server's certificate is for another name: type the"
                                                   " server's name as its certificate gives it in VorControl > Email >"
                                                   " SMTP Server.");

        QTest::newRow("STARTTLS") << QStringLiteral("STARTTLS") << false << "localhost.pem" << ca << QString() << 2;
        // An empty security setting must lead to the same encrypted log-in as an explicit STARTTLS
        // when the server offers it.
        QTest::newRow("offered STARTTLS, key missing") << QString() << false << "localhost.pem" << ca << QString() << 2;
        QTest::newRow("SSL/TLS") << QStringLiteral("SSL/TLS") << true << "localhost.pem" << ca << QString() << 0;
        // Same certificate as in the rows that succeed; leaving out the CA file is what makes its
        // issuer unknown.
        QTest::newRow("STARTTLS, certificate not trusted") << QStringLiteral("STARTTLS") << false << "localhost.pem"
                                                           << QString() << untrusted << 2;
        // The CA file is given, so the issuer is known and the name is what fails.
        QTest::newRow("STARTTLS, certificate for another name") << QStringLiteral("STARTTLS") << false << "other.pem"
                                                                << ca << otherName << 2;
        QTest::newRow("SSL/TLS, certificate not trusted") << QStringLiteral("SSL/TLS") << true << "localhost.pem"
                                                          << QString() << untrusted << 0;
        // An unreadable CA file must stop the attempt before anything is sent, hence 0 lines, and
        // the text names the file and the system's reason.
        QTest::newRow("CA file missing") << QStringLiteral("STARTTLS") << false << "localhost.pem"
                                         << QStringLiteral("/nonexistent/ca.pem")
                                         << connectError + QStringLiteral("Cannot read /nonexistent/ca.pem: No such file or directory")
                                         << 0;
    }
    void tls()
    {
        QFETCH(QString, security);
        QFETCH(bool, implicitTls);
        QFETCH(QString, certificate);
        QFETCH(QString, caFile);
        QFETCH(QString, expected);
        QFETCH(int, plainLines);
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS support in this Qt");

        QVERIFY(m_server->setCertificate(Server::testFile(qPrintable(certificate)), Server::testFile("server.key")));
        // Has to be set before the session connects, because it decides whether the server begins
        // with the handshake or with a greeting in clear.
        m_server->setImplicitTls(implicitTls);
        const QStringList login{QStringLiteral("334 VXNlcm5hbWU6"), QStringLiteral("334 UGFzc3dvcmQ6"),
                                QStringLiteral("235 ok")};
        // With SSL/TLS there is one EHLO. With STARTTLS there are two, the second inside TLS, and
        // AUTH LOGIN is offered only in the answer to that one.
        if (implicitTls)
            m_server->addScript(QStringList{QStringLiteral("220 ready"), QStringLiteral("250-mail\n250 AUTH LOGIN")} + login);
        else
            m_server->addScript(QStringList{QStringLiteral("220 ready"), QStringLiteral("250-mail\n250 STARTTLS"),
                                            Server::StartTls, QStringLiteral("250-mail\n250 AUTH LOGIN")}
                                + login);

        MailServerSettings s = settings(QStringLiteral("pay"), QStringLiteral("s3cr3t"), security);
        s.caFile = caFile;
        QCOMPARE(m_session->ConnectMailServer(s), expected);

        // Nothing but EHLO and STARTTLS ever goes in clear; after a failed
        // handshake nothing more goes at all.
        const QList<Server::Received> &got = m_server->received;
        // A successful log-in adds four encrypted lines: EHLO, AUTH LOGIN, user name and password.
        // STARTTLS thus gives 2 + 4 = 6 and SSL/TLS 0 + 4 = 4; a failed handshake leaves the plain
        // lines alone.
        const qsizetype expectedLines = expected.isEmpty() ? plainLines + 4 : plainLines;
        QCOMPARE(got.size(), expectedLines);
        for (qsizetype i = 0; i < got.size(); ++i)
            QCOMPARE(got.at(i).encrypted, i >= plainLines);
        // The first encrypted lines must be a new EHLO and then AUTH LOGIN, since SMTP has the
        // client forget what the server offered before TLS.
        if (expected.isEmpty())
            QCOMPARE(m_server->lines().mid(plainLines, 2), (QStringList{kEhlo(), QStringLiteral("AUTH LOGIN")}));
        else if (m_server->connections() > 0)
            QCOMPARE(m_status.count(QStringLiteral("SMTP Connection Closed")), 1);
    }
};

// Runs the tests under a QCoreApplication, which the sockets need for their events, without a
// display. The moc include after it is required because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(MailSessionTest)
#include "tst_mail_session.moc"
