// libFuzzer target: a mail server that answers with any bytes. The input is
// the server's side of a conversation: replies separated by NUL bytes, the
// first for the connection (the greeting), then one for each line the
// session sends (a message's lines count as one, answered after the ".").
// A reply that begins with "*" is the rest of it sent again and again, an
// endless reply ("*" alone: no answer at all); when the replies run out the
// server hangs up. The session logs in and sends up to two mails; it must
// end with a text (success or the error), never crash, never take in more
// than the caps of one reply, and never wait past its time-outs.

#include "payments/mail/SmtpSession.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>

namespace {

// Far more than the session may take in over a whole conversation.
constexpr qint64 kEndlessCap = 4 * 1024 * 1024;

// One connection's side of the conversation.
struct Peer
{
    QTcpSocket *socket = nullptr;
    QList<QByteArray> replies;
    qsizetype next = 0;
    QByteArray buffer;           // received, not yet a whole line
    bool afterData = false;      // the last line was DATA
    bool inData = false;         // in a message, until its "."
    bool endless = false;        // an endless reply under way: nothing more is answered
    QByteArray endlessBytes;
    qint64 endlessSent = 0;
};

QTcpServer *g_server = nullptr;
QList<QByteArray> g_replies;

void sendEndless(Peer &peer)
{
    // A little ahead of the session at a time, so memory stays small here too.
    while (peer.socket->state() == QAbstractSocket::ConnectedState && !peer.endlessBytes.isEmpty()
           && peer.socket->bytesToWrite() < 64 * 1024 && peer.endlessSent < kEndlessCap) {
        peer.socket->write(peer.endlessBytes);
        peer.endlessSent += peer.endlessBytes.size();
    }
    if (peer.endlessSent >= kEndlessCap)
        peer.socket->disconnectFromHost();
}

void answer(Peer &peer)
{
    if (peer.next >= peer.replies.size()) {
        peer.socket->disconnectFromHost();
        return;
    }
    const QByteArray &reply = peer.replies.at(peer.next++);
    if (reply.startsWith('*')) {
        peer.endless = true;
        peer.endlessBytes = reply.mid(1);
        sendEndless(peer);
        return;
    }
    peer.inData = peer.afterData && reply.startsWith("354");
    peer.socket->write(reply);
}

void readLines(Peer &peer)
{
    peer.buffer += peer.socket->readAll();
    for (qsizetype lf = peer.buffer.indexOf('\n'); lf >= 0; lf = peer.buffer.indexOf('\n')) {
        QByteArray line = peer.buffer.left(lf);
        peer.buffer.remove(0, lf + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (peer.endless || peer.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        if (peer.inData) {
            if (line != ".")
                continue;
            peer.inData = false;
        }
        peer.afterData = line.compare("DATA", Qt::CaseInsensitive) == 0;
        answer(peer);
    }
}

// The status texts of one reply: the lines shown since the last command.
struct ReplyWatch
{
    int lines = 0;
    qsizetype characters = 0;

    void show(const QString &text)
    {
        if (text.startsWith(QLatin1String("C: "))) {
            lines = 0;
            characters = 0;
        } else if (text.startsWith(QLatin1String("S: "))) {
            // One more for the "S: " alone of a reply that failed.
            if (++lines > SmtpSession::MaxReplyLines + 1)
                std::abort();
            characters += text.size() - 3;
            if (characters > SmtpSession::MaxReplyBytes)
                std::abort();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    g_server = new QTcpServer;
    if (!g_server->listen(QHostAddress::LocalHost, 0))
        std::abort();
    QObject::connect(g_server, &QTcpServer::newConnection, [] {
        while (QTcpSocket *client = g_server->nextPendingConnection()) {
            auto *peer = new Peer;
            peer->socket = client;
            peer->replies = g_replies;
            QObject::connect(client, &QIODevice::readyRead, client, [peer] { readLines(*peer); });
            QObject::connect(client, &QIODevice::bytesWritten, client, [peer] {
                if (peer->endless)
                    sendEndless(*peer);
            });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QObject::destroyed, [peer] { delete peer; });
            answer(*peer);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_replies = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    ReplyWatch watch;
    SmtpSession session([&watch](const QString &text) { watch.show(text); });
    // Every wait ends the conversation (the session closes after a time-out),
    // so an input costs at most one of these.
    session.setTimeouts({2000, 200});
    MailServerSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = g_server->serverPort();
    settings.security = QStringLiteral("None");
    if (size % 2 == 0) {
        settings.login = QStringLiteral("clerk");
        settings.password = QStringLiteral("secret");
    }
    const QStringList message{QStringLiteral("Subject: x"), QString(), QStringLiteral(".")};
    try {
        if (session.ConnectMailServer(settings).isEmpty()) {
            session.SendMailTransaction(QStringLiteral("a@example.org"), QStringLiteral("b@example.org"), message);
            // The next mail of a batch goes over the same session while it stays open.
            if (session.isConnected())
                session.SendMailTransaction(QStringLiteral("a@example.org"), QStringLiteral("c@example.org"), message);
        }
    } catch (const MailError &) {
        // A lost connection while writing: reported to the user, not a fault.
    }
    session.close();
    return 0;
}
