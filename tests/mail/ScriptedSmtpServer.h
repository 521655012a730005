#pragma once

#include "tests/support/SkipUnlessCi.h"

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>

class QSslSocket;

// An SMTP server for tests, on 127.0.0.1 in the test's own thread: each
// connection plays a script of replies, one step per line the client sends
// (the lines of a message after DATA count as one, answered after the ".").
//
// A step is the reply text (lines separated by "\n", sent with CR LF) or:
//   Silent    send nothing and keep the connection open
//   Close     close the connection
//   StartTls  reply "220 Ready to start TLS" and begin the TLS handshake
//   endless(line)           send the line again and again, until the client
//                           hangs up or EndlessCap bytes have gone (then close)
//   trickle(reply, ms)      send the reply one byte every ms milliseconds
//   OAuth     check the "AUTH XOAUTH2 ..." or "AUTH OAUTHBEARER ..." line
//             just received with acceptToken: "235" when it accepts, else
//             the 334 challenge of a JSON status, and "535" to the
//             client's dummy answer
// The first step answers the connection (the greeting). A connection that
// runs out of script answers "554 script exhausted".
class ScriptedSmtpServer : public QTcpServer
{
    Q_OBJECT

public:
    static const QString Silent;
    static const QString Close;
    static const QString StartTls;
    static const QString OAuth;
    static QString endless(const QString &line);
    static QString trickle(const QString &reply, int intervalMs);
    // Far beyond any reply a client should take in: a client still reading
    // then gets the connection closed instead of waiting for ever.
    static constexpr qint64 EndlessCap = 4 * 1024 * 1024;

    struct Received
    {
        int connection;   // 0 for the first connection
        QString line;     // as sent, without CR LF
        bool encrypted;   // arrived over TLS
    };

    explicit ScriptedSmtpServer(QObject *parent = nullptr);
    ~ScriptedSmtpServer() override;

    // Listens on 127.0.0.1 on a free port; false when it cannot.
    bool start();
    quint16 port() const { return serverPort(); }

    // Scripts for the next connections, in order; a connection beyond them
    // plays the last one again.
    void addScript(const QStringList &steps) { m_scripts << steps; }
    // Certificate and key for STARTTLS (and for TLS from the first byte
    // with setImplicitTls). Paths of PEM files.
    bool setCertificate(const QString &certificatePath, const QString &keyPath);
    void setImplicitTls(bool on) { m_implicitTls = on; }

    // Whether the OAuth step takes a bearer token for a login.
    std::function<bool(const QString &login, const QString &token)> acceptToken;
    // The mechanism and login of the last OAuth step.
    QString oauthMechanism;
    QString oauthLogin;
    QString oauthToken;

    QList<Received> received;
    // Just the lines the client sent, in order.
    QStringList lines() const;
    int connections() const { return m_connectionCount; }

    // Test data made once with openssl (EC keys, valid for a century): a CA,
    // a certificate for localhost and 127.0.0.1 and one for another name,
    // both signed by that CA, and their key.
    static QString testFile(const char *name);
    // The EHLO line a session on this machine sends to 127.0.0.1.
    static QString ehloLine();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection;
    void readLines(Connection *c);
    void play(Connection *c);
    void sendEndless(Connection *c);

    QList<QStringList> m_scripts;
    QList<Connection *> m_connections;
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_implicitTls = false;
    int m_connectionCount = 0;
};
