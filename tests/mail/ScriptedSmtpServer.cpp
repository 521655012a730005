/*
 * Plays the server side of an SMTP dialogue from a list of replies. incomingConnection() gives
 * each client its script and has play() send the greeting; after that readLines() cuts the input
 * into lines, logs each one in received and calls play() for the next step. The position in the
 * script, the unfinished input and the DATA state live in a Connection per client, while received
 * is shared by all of them. Scripts and certificate must be set before the client connects,
 * because they are picked up at that moment.
 */
#include "tests/mail/ScriptedSmtpServer.h"

#include "payments/mail/SmtpSession.h"

#include <QFile>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>

const QString ScriptedSmtpServer::Silent = QStringLiteral("<silent>");
const QString ScriptedSmtpServer::Close = QStringLiteral("<close>");
const QString ScriptedSmtpServer::StartTls = QStringLiteral("<starttls>");
const QString ScriptedSmtpServer::OAuth = QStringLiteral("<oauth>");

namespace {
const QString kEndless = QStringLiteral("<endless>");
const QRegularExpression kTrickle(QStringLiteral("^<trickle (\\d+)>"));

// Each line gets its own CR LF, the last one too: "250-a\n250 b" becomes "250-a\r\n250 b\r\n".
QByteArray replyBytes(const QString &step)
{
    QByteArray bytes;
    for (const QString &line : step.split(QLatin1Char('\n')))
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}
} // namespace

QString ScriptedSmtpServer::endless(const QString &line)
{
    return kEndless + line;
}

QString ScriptedSmtpServer::trickle(const QString &reply, int intervalMs)
{
    // The interval travels inside the step text, which play() takes apart again: trickle("250 OK",
    // 50) gives "<trickle 50>250 OK".
    return QStringLiteral("<trickle %1>").arg(intervalMs) + reply;
}

// State of one client. incomingConnection() fills it by position, so a change in the order of the
// fields must be made there too.
struct ScriptedSmtpServer::Connection
{
    int number;
    QSslSocket *socket;
    QStringList script;
    // Index of the next step to play, not of the one played last.
    int step = 0;
    bool inData = false;
    QByteArray buffer;
    QByteArray endlessLine;
    qint64 endlessSent = 0;
};

ScriptedSmtpServer::ScriptedSmtpServer(QObject *parent) : QTcpServer(parent) {}

ScriptedSmtpServer::~ScriptedSmtpServer()
{
    for (Connection *c : std::as_const(m_connections)) {
        // The sockets are children of the server and are destroyed after this loop. Cutting their
        // signals first keeps the handlers from running with a deleted Connection.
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

QString ScriptedSmtpServer::ehloLine()
{
    return QStringLiteral("EHLO ")
           + SmtpSession::ehloDomain(QHostInfo::localHostName(), QHostInfo::localDomainName(),
                                     QHostAddress(QHostAddress::LocalHost));
}

bool ScriptedSmtpServer::setCertificate(const QString &certificatePath, const QString &keyPath)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificatePath);
    QFile keyFile(keyPath);
    if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return false;
    m_certificate = certificates.first();
    // The key is read as an EC key; one of another kind comes out null, and the function returns
    // false.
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
    auto *c = new Connection{m_connectionCount, new QSslSocket(this), {}, 0, false, {}, {}, 0};
    // With two scripts, the third connection plays the second script again. With none added the
    // script stays empty, and the greeting is already "554 script exhausted".
    if (!m_scripts.isEmpty())
        c->script = m_scripts.value(m_connectionCount, m_scripts.last());
    ++m_connectionCount;
    m_connections << c;
    c->socket->setSocketDescriptor(descriptor);
    c->socket->setLocalCertificate(m_certificate);
    c->socket->setPrivateKey(m_key);
    connect(c->socket, &QIODevice::readyRead, this, [this, c] { readLines(c); });
    // With implicit TLS the greeting waits for the end of the handshake.
    if (m_implicitTls) {
        connect(c->socket, &QSslSocket::encrypted, this, [this, c] { play(c); });
        c->socket->startServerEncryption();
    } else {
        play(c);
    }
}

void ScriptedSmtpServer::play(Connection *c)
{
    // The step counter moves on before the step is carried out, so c->step already names the
    // following one in the code below.
    const QString step = c->script.value(c->step++, QStringLiteral("554 script exhausted"));
    if (step == Silent)
        return;
    if (step == Close) {
        c->socket->disconnectFromHost();
        return;
    }
    if (step == StartTls) {
        // Has to be written before the encryption starts, since the client expects this reply in
        // clear text.
        c->socket->write("220 Ready to start TLS\r\n");
        c->socket->startServerEncryption();
        return;
    }
    // Reads the line received last, so this step can only answer a client line and never serve as
    // the greeting.
    if (step == OAuth) {
        // "AUTH MECHANISM BASE64": user and token from the SASL text.
        const QStringList words = received.last().line.split(QLatin1Char(' '));
        oauthMechanism = words.value(1);
        const QByteArray sasl = QByteArray::fromBase64(words.value(2).toLatin1());
        QString login;
        QString token;
        for (const QByteArray &field : sasl.split('\x01')) {
            if (field.startsWith("user="))
                login = QString::fromUtf8(field.mid(5));
            else if (field.startsWith("n,a="))
                login = QString::fromUtf8(field.mid(4).chopped(1)).replace(QStringLiteral("=2C"), QStringLiteral(","))
                            .replace(QStringLiteral("=3D"), QStringLiteral("="));
            else if (field.startsWith("auth=Bearer "))
                token = QString::fromUtf8(field.mid(12));
        }
        oauthLogin = login;
        oauthToken = token;
        const bool known = oauthMechanism == QLatin1String("XOAUTH2") || oauthMechanism == QLatin1String("OAUTHBEARER");
        if (known && acceptToken && acceptToken(login, token)) {
            c->socket->write("235 2.7.0 Authentication successful\r\n");
            return;
        }
        const QByteArray status = R"({"status":"401","schemes":"bearer","scope":"https://mail.example.org/"})";
        c->socket->write("334 " + status.toBase64() + "\r\n");
        // Inserted as the next step, so it answers the client's reply to the 334; the script then
        // goes on where it was.
        c->script.insert(c->step, QStringLiteral("535 5.7.8 Username and Password not accepted"));
        return;
    }
    if (step.startsWith(kEndless)) {
        c->endlessLine = replyBytes(step.mid(kEndless.size()));
        connect(c->socket, &QIODevice::bytesWritten, this, [this, c] { sendEndless(c); });
        // The first lines have to be sent from here, because bytesWritten comes only after
        // something was written.
        sendEndless(c);
        return;
    }
    if (const QRegularExpressionMatch trickle = kTrickle.match(step); trickle.hasMatch()) {
        // As a child of the socket the timer ends with the connection. It sends one byte per tick,
        // so "250 OK" with its CR LF takes 8 ticks, 400 ms at an interval of 50.
        auto *timer = new QTimer(c->socket);
        timer->setInterval(trickle.captured(1).toInt());
        const QByteArray bytes = replyBytes(step.mid(trickle.capturedLength()));
        connect(timer, &QTimer::timeout, c->socket, [c, timer, bytes, sent = qsizetype(0)]() mutable {
            if (c->socket->state() == QAbstractSocket::ConnectedState)
                c->socket->write(bytes.mid(sent++, 1));
            if (sent >= bytes.size() || c->socket->state() != QAbstractSocket::ConnectedState)
                timer->stop();
        });
        timer->start();
        return;
    }
    // A long reply should reach the client in one piece, as real servers send it.
    c->socket->write(replyBytes(step));
    // Message mode begins only when DATA was really answered with 354; after a refusal the next
    // line is a command again. The test for step > 1 leaves out the greeting, when received may be
    // empty or end with another client's line.
    if (!c->inData && c->step > 1 && received.last().line.compare(QLatin1String("DATA"), Qt::CaseInsensitive) == 0
        && step.startsWith(QLatin1String("354")))
        c->inData = true;
}

void ScriptedSmtpServer::sendEndless(Connection *c)
{
    // A little ahead of the client at a time, so that this process's memory
    // stays small however long the client keeps reading.
    constexpr qint64 ahead = 64 * 1024;
    if (c->socket->state() != QAbstractSocket::ConnectedState || c->endlessSent >= EndlessCap)
        return;
    // Runs again whenever bytes have gone out and fills the queue up to the limit. Only whole
    // lines are written, so the total may pass EndlessCap by part of a line.
    while (c->socket->bytesToWrite() < ahead && c->endlessSent < EndlessCap) {
        c->socket->write(c->endlessLine);
        c->endlessSent += c->endlessLine.size();
    }
    if (c->endlessSent >= EndlessCap)
        c->socket->disconnectFromHost();
}

void ScriptedSmtpServer::readLines(Connection *c)
{
    c->buffer += c->socket->readAll();
    // One read may bring several lines or part of one; an unfinished line stays in the buffer for
    // the next call.
    for (;;) {
        const qsizetype end = c->buffer.indexOf("\r\n");
        if (end < 0)
            return;
        const QString line = QString::fromUtf8(c->buffer.left(end));
        c->buffer.remove(0, end + 2);
        // Logged before play() runs, which looks at received.last().
        received << Received{c->number, line, c->socket->isEncrypted()};
        if (c->inData) {
            if (line != QLatin1String("."))
                continue;
            c->inData = false;
        }
        play(c);
        // After a Close step the lines still in the buffer get no answer.
        if (c->socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}
