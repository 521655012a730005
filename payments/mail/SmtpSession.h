#pragma once

#include "payments/mail/MailOAuth.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QHostAddress;
class QSslConfiguration;
class QSslSocket;
struct PaymentSettings;

// How the connection to the mail server is protected ([EMail] Security).
enum class MailSecurity {
    Opportunistic,   // key missing: STARTTLS when the server offers it, else plain
    None,            // never TLS
    StartTls,        // STARTTLS required
    SslTls,          // TLS from the first byte (port 465)
};

// The stored text of a security choice, and back. An empty text is the
// missing key; a text that names no choice gives nothing.
std::optional<MailSecurity> mailSecurityFromText(const QString &text);
QString mailSecurityText(MailSecurity security);   // "" for Opportunistic

// What ConnectMailServer needs to know of the server.
struct MailServerSettings
{
    QString server;
    int port = 25;
    QString login;      // empty: no AUTH LOGIN
    QString password;   // in clear, in memory only
    QString security;   // as stored: "None", "STARTTLS", "SSL/TLS", or empty
    QString caFile;     // PEM file of extra trusted certificates, or empty
    QString portProblem;   // why the port as configured cannot be used; ConnectMailServer then stops with it
    QString auth;       // as stored: "Login", "OAuth2", or empty (Login)
    OAuthSettings oauth;   // OAuth2: where the access token comes from

    static MailServerSettings from(const PaymentSettings &settings);
};

// A message built around a mail error: the words go after the error's first
// line, so that a second line (what to do) stays last. "%1 sending email to
// %2" of "Error ...\nCheck it." is "Error ... sending email to X\nCheck it."
QString mailErrorMessage(const QString &error, const QString &words);

// Message lines as they go over the wire after DATA: each dot-stuffed,
// UTF-8, ended in CR LF.
QByteArray messageWireData(const QStringList &lines);
void appendWireLine(QByteArray &out, QStringView line);

// An error that ends the current mail command instead of being returned as a
// text: a line that cannot be written to the server, an attachment that
// cannot be read. Its text is complete for the user.
class MailError : public std::runtime_error
{
public:
    explicit MailError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// One SMTP session with one server: connect, greet and log in, then any
// number of mail transactions, then close. Errors come back as texts for the
// user ("" when all went well); the progress of the dialogue goes to the
// status callback, one text at a time, credentials masked.
//
// Waits for the server run a local event loop, so windows repaint meanwhile;
// callers keep a second command from starting during a wait.
class SmtpSession
{
public:
    using StatusCallback = std::function<void(const QString &text)>;

    struct Timeouts
    {
        int connectMs = 20000;
        int replyMs = 20000;   // for each reply, from the start of reading it to its last line
    };

    static constexpr int MaxReplyLine = 1024;   // characters, line ending not counted
    // The most of one reply taken in. The longest real replies, EHLO's list
    // of extensions, are a few dozen short lines; the caps end a broken or
    // hostile server's endless reply before it fills memory and the status
    // line.
    static constexpr int MaxReplyLines = 256;
    static constexpr qsizetype MaxReplyBytes = 64 * 1024;   // line endings counted

    explicit SmtpSession(StatusCallback status = {});
    ~SmtpSession();
    SmtpSession(const SmtpSession &) = delete;
    SmtpSession &operator=(const SmtpSession &) = delete;

    // Tests shorten the waits; programs keep the defaults.
    void setTimeouts(const Timeouts &timeouts) { m_timeouts = timeouts; }

    // Connects, reads the greeting, says EHLO, secures the connection as
    // settings.security asks and logs in when a login is set (with OAuth2
    // first fetching a fresh access token). Returns "" when
    // the session is ready for mail, otherwise the error text, with the
    // connection closed again. Throws MailError when a line cannot be written.
    QString ConnectMailServer(const MailServerSettings &settings);

    // One mail transaction: MAIL FROM, RCPT TO, DATA, the lines (dot-stuffed),
    // and the closing ".". Returns "" when the server accepted the message,
    // otherwise the error text; after a refused MAIL FROM, RCPT TO or DATA a
    // RSET is sent and its reply read, so the next transaction starts clean.
    // Throws MailError when a line cannot be written.
    //
    // beforeFinalDot, when set, runs just before the closing "." is written,
    // the moment from which the server may take the message: a caller
    // records it there as pending. A text it returns ends the transaction
    // unsent: the connection is closed without the ".", so the server drops
    // the message, and that text is returned. *inDoubt, when given, says
    // whether the "." went out and no answer came back (time-out, closed
    // connection): the server may then have accepted the message.
    using FinalDotHook = std::function<QString()>;
    QString SendMailTransaction(const QString &from, const QString &to, const QStringList &lines,
                                const FinalDotHook &beforeFinalDot = {}, bool *inDoubt = nullptr);
    // The same with the message in wire form already (messageWireData).
    QString SendMailTransaction(const QString &from, const QString &to, const QByteArray &data,
                                const FinalDotHook &beforeFinalDot = {}, bool *inDoubt = nullptr);

    // The SASL mechanism of the last log-in: "LOGIN", "XOAUTH2",
    // "OAUTHBEARER", or "" when the session did not authenticate.
    const QString &authMechanism() const { return m_mechanism; }
    // The server offered PIPELINING: a transaction's MAIL, RCPT and DATA go
    // out in one write.
    bool pipelining() const { return m_pipelining; }

    // What EHLO names this end as: the host's fully qualified name, or, when
    // the name has no dot, the address literal of the connection's local end
    // ("[127.0.0.1]", "[IPv6:::1]"), as RFC 5321 4.1.4 asks.
    static QString ehloDomain(const QString &hostName, const QString &domainName, const QHostAddress &local);

    // Room for the bytes of the next message, kept from message to message:
    // a batch then does not take a message's worth of memory from the
    // system and hand it back for every contractor, which cost more than
    // the message's own making.
    QByteArray &messageBuffer() { return m_message; }

    // Closes the connection (no QUIT). "SMTP Connection Closed" shows when it
    // was open; closing a closed session shows nothing.
    void close();

    // False once the server has closed the connection or the session was
    // closed: a batch can then reconnect or stop.
    bool isConnected() const;

    // The dialogue's primitives. ReadReply reads one reply to its last line
    // and returns that line; a time-out, an over-long line or reply or a lost
    // connection give "" (the session keeps which, for its error texts).
    // After a time-out, a reply over the caps or a read error the session is
    // closed: what the server sends next can no longer be matched to a
    // command. SendLine
    // writes the line and CR LF (the lines go out together before the next
    // reply is awaited); it throws MailError when the connection is known to
    // be closed.
    QString ReadReply();
    void SendLine(const QString &line);
    static QString EncodeBase64(const QString &text);

private:
    enum class Wait { Data, Connected, Encrypted, Disconnected };

    void showStatus(const QString &text) const;
    void sendMasked(const QString &line);
    void writeLine(const QString &line);
    void writeMessage(const QByteArray &data);
    void flush();
    bool waitFor(Wait what, QDeadlineTimer deadline);
    QString takeReply(bool *inStep);
    QString replyText(const QString &reply) const;
    QString fail(const QString &text);
    // ConnectMailServer's jobs, in order; each returns "" or the error text
    // (a connection made is closed again).
    QString tlsSetUp(const MailServerSettings &settings, MailSecurity security, QSslConfiguration *tls);
    QString openConnection(const MailServerSettings &settings, MailSecurity security, const QSslConfiguration &tls);
    QString greet(MailSecurity security);   // the greeting, EHLO and STARTTLS
    QString logIn(const MailServerSettings &settings, MailAuth auth, const QString &token);
    QString startTls();
    QString sayEhlo(QString *last);
    bool offers(const QString &keyword) const;
    bool offersAuth(const QString &mechanism) const;
    QString tlsErrorText() const;
    QString resetAfter(const QString &error);
    QString authenticateOAuth(const MailServerSettings &settings, const QString &token);
    // MAIL FROM, RCPT TO and DATA, one reply at a time or pipelined; "" when
    // the server waits for the message.
    QString transactionSteps(const QString &from, const QString &to);

    QString m_ehlo;             // "EHLO " and this end's name, set at each connection

    StatusCallback m_status;
    Timeouts m_timeouts;
    std::unique_ptr<QSslSocket> m_socket;
    static constexpr qsizetype kFlushBytes = 32 * 1024;
    static constexpr int kQuickWaitMs = 10;

    QByteArray m_buffer;        // received and not yet taken as lines
    QByteArray m_out;           // lines written and not yet handed to the socket
    QByteArray m_message;       // see messageBuffer()
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    QStringList m_replyLines;
    QString m_replyProblem;
    QStringList m_sslErrors;    // texts of the last verification failures
    bool m_certificateUntrusted = false;   // the last handshake found no trusted issuer
    bool m_certificateOtherName = false;   // the last handshake found a certificate for another name
    QStringList m_extensions;   // the keywords of the last EHLO answer (upper case, with their parameters)
    QString m_mechanism;
    bool m_pipelining = false;
    bool m_open = false;        // a connection was made and has not closed yet
    bool m_busy = false;        // ConnectMailServer under way
};
