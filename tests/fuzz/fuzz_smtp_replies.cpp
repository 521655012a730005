// libFuzzer target: a mail server that answers with any bytes. The session
// reads its replies from a local server in this process; it must end with a
// text (success or the error), never crash or wait past its time-outs.

#include "payments/mail/SmtpSession.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>

namespace {
QTcpServer *g_server = nullptr;
QByteArray g_reply;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    g_server = new QTcpServer;
    if (!g_server->listen(QHostAddress::LocalHost, 0))
        std::abort();
    QObject::connect(g_server, &QTcpServer::newConnection, [] {
        while (QTcpSocket *client = g_server->nextPendingConnection()) {
            // The whole answer at once, then the server hangs up.
            client->write(g_reply);
            client->disconnectFromHost();
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_reply = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    SmtpSession session([](const QString &) {});
    session.setTimeouts({2000, 200});
    MailServerSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = g_server->serverPort();
    settings.security = QStringLiteral("None");
    if (size % 2 == 0) {
        settings.login = QStringLiteral("clerk");
        settings.password = QStringLiteral("secret");
    }
    try {
        if (session.ConnectMailServer(settings).isEmpty())
            session.SendMailTransaction(QStringLiteral("a@example.org"), QStringLiteral("b@example.org"),
                                        {QStringLiteral("Subject: x"), QString(), QStringLiteral(".")});
    } catch (const MailError &) {
        // A lost connection while writing: reported to the user, not a fault.
    }
    session.close();
    return 0;
}
