#include "tests/mail/ScriptedSmtpServer.h"

#include <QFile>
#include <QSslSocket>

const QString ScriptedSmtpServer::Silent = QStringLiteral("<silent>");
const QString ScriptedSmtpServer::Close = QStringLiteral("<close>");
const QString ScriptedSmtpServer::StartTls = QStringLiteral("<starttls>");

struct ScriptedSmtpServer::Connection
{
    int number;
    QSslSocket *socket;
    QStringList script;
    int step = 0;
    bool inData = false;
    QByteArray buffer;
};

ScriptedSmtpServer::ScriptedSmtpServer(QObject *parent) : QTcpServer(parent) {}

ScriptedSmtpServer::~ScriptedSmtpServer()
{
    for (Connection *c : std::as_const(m_connections)) {
        QObject::disconnect(c->socket, nullptr, this, nullptr);
        delete c;
    }
}

bool ScriptedSmtpServer::start()
{
    return listen(QHostAddress::LocalHost, 0);
}

QString ScriptedSmtpServer::testFile(const char *name)
{
    return QStringLiteral(VOR_SOURCE_DIR "/tests/mail/data/") + QLatin1String(name);
}

bool ScriptedSmtpServer::setCertificate(const QString &certificatePath, const QString &keyPath)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificatePath);
    QFile keyFile(keyPath);
    if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return false;
    m_certificate = certificates.first();
    m_key = QSslKey(keyFile.readAll(), QSsl::Ec);
    return !m_key.isNull();
}

QStringList ScriptedSmtpServer::lines() const
{
    QStringList result;
    for (const Received &r : received)
        result << r.line;
    return result;
}

void ScriptedSmtpServer::incomingConnection(qintptr descriptor)
{
    auto *c = new Connection{m_connectionCount, new QSslSocket(this), {}, 0, false, {}};
    if (!m_scripts.isEmpty())
        c->script = m_scripts.value(m_connectionCount, m_scripts.last());
    ++m_connectionCount;
    m_connections << c;
    c->socket->setSocketDescriptor(descriptor);
    c->socket->setLocalCertificate(m_certificate);
    c->socket->setPrivateKey(m_key);
    connect(c->socket, &QIODevice::readyRead, this, [this, c] { readLines(c); });
    if (m_implicitTls) {
        connect(c->socket, &QSslSocket::encrypted, this, [this, c] { play(c); });
        c->socket->startServerEncryption();
    } else {
        play(c);
    }
}

void ScriptedSmtpServer::play(Connection *c)
{
    const QString step = c->script.value(c->step++, QStringLiteral("554 script exhausted"));
    if (step == Silent)
        return;
    if (step == Close) {
        c->socket->disconnectFromHost();
        return;
    }
    if (step == StartTls) {
        c->socket->write("220 Ready to start TLS\r\n");
        c->socket->startServerEncryption();
        return;
    }
    const QStringList replyLines = step.split(QLatin1Char('\n'));
    // A long reply should reach the client in one piece, as real servers send it.
    QByteArray bytes;
    for (const QString &line : replyLines)
        bytes += line.toUtf8() + "\r\n";
    c->socket->write(bytes);
    if (!c->inData && c->step > 1 && received.last().line.compare(QLatin1String("DATA"), Qt::CaseInsensitive) == 0
        && step.startsWith(QLatin1String("354")))
        c->inData = true;
}

void ScriptedSmtpServer::readLines(Connection *c)
{
    c->buffer += c->socket->readAll();
    for (;;) {
        const qsizetype end = c->buffer.indexOf("\r\n");
        if (end < 0)
            return;
        const QString line = QString::fromUtf8(c->buffer.left(end));
        c->buffer.remove(0, end + 2);
        received << Received{c->number, line, c->socket->isEncrypted()};
        if (c->inData) {
            if (line != QLatin1String("."))
                continue;
            c->inData = false;
        }
        play(c);
        if (c->socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}
