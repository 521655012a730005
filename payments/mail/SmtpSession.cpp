#include "payments/mail/SmtpSession.h"

#include "common/settings/PaymentSettings.h"

#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>

namespace {

const QString kConnectError = QStringLiteral("Error connecting to SMPT Server: ");
const QString kStartTlsError = QStringLiteral("Error connecting to SMTP Server (STARTTLS): ");
const QString kEhlo = QStringLiteral("EHLO Webmaster");
// Shown instead of either credential line.
const QString kMaskedLine = QStringLiteral("C: ****");

// Why a reply is empty; the error texts give it in place of the reply.
const QString kClosedByServer = QStringLiteral("the server closed the connection");
const QString kNotConnected = QStringLiteral("the connection is closed");
const QString kReplyTooLong = QStringLiteral("the server's reply was too long (over %1 lines or %2 KiB)")
                                  .arg(SmtpSession::MaxReplyLines)
                                  .arg(SmtpSession::MaxReplyBytes / 1024);
const QString kLineTooLong = QStringLiteral("the server's reply was too long (a line over %1 characters)")
                                 .arg(SmtpSession::MaxReplyLine);
const QString kEmptyLine = QStringLiteral("the server's reply was an empty line");

// Clears a flag when the scope ends, however it ends.
struct BusyGuard
{
    explicit BusyGuard(bool &flag) : flag(flag) { flag = true; }
    ~BusyGuard() { flag = false; }
    bool &flag;
};

} // namespace

std::optional<MailSecurity> mailSecurityFromText(const QString &text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return MailSecurity::Opportunistic;
    for (MailSecurity s : {MailSecurity::None, MailSecurity::StartTls, MailSecurity::SslTls})
        if (value.compare(mailSecurityText(s), Qt::CaseInsensitive) == 0)
            return s;
    return std::nullopt;
}

QString mailSecurityText(MailSecurity security)
{
    switch (security) {
    case MailSecurity::None: return QStringLiteral("None");
    case MailSecurity::StartTls: return QStringLiteral("STARTTLS");
    case MailSecurity::SslTls: return QStringLiteral("SSL/TLS");
    case MailSecurity::Opportunistic: break;
    }
    return QString();
}

MailServerSettings MailServerSettings::from(const PaymentSettings &s)
{
    return MailServerSettings{s.MailServer, s.MailPort, s.MailLogin, s.MailPassword,
                              s.MailSecurity, s.MailCAFile, s.MailPortProblem};
}

SmtpSession::SmtpSession(StatusCallback status) : m_status(std::move(status)) {}

SmtpSession::~SmtpSession()
{
    if (m_socket) {
        // No status texts from a session that is going away.
        QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
        m_socket->abort();
    }
}

void SmtpSession::showStatus(const QString &text) const
{
    if (m_status)
        m_status(text);
}

bool SmtpSession::isConnected() const
{
    return m_open && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QString SmtpSession::EncodeBase64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

void SmtpSession::SendLine(const QString &line)
{
    showStatus(QStringLiteral("C: ") + line);
    writeLine(line);
}

void SmtpSession::sendMasked(const QString &line)
{
    showStatus(kMaskedLine);
    writeLine(line);
}

void SmtpSession::writeLine(const QString &line)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        const bool known = m_socket && m_socket->error() != QAbstractSocket::UnknownSocketError;
        throw MailError(known ? m_socket->errorString() : QStringLiteral("Not connected to the SMTP Server"));
    }
    // Lines gather here and go to the socket together, before the next
    // reply is awaited or when a message's worth has gathered.
    const qsizetype used = m_out.size();
    m_out.resize(used + m_encoder.requiredSpace(line.size()) + 2);
    char *end = m_encoder.appendToBuffer(m_out.data() + used, line);
    *end++ = '\r';
    *end++ = '\n';
    m_out.truncate(end - m_out.constData());
    if (m_out.size() >= kFlushBytes)
        flush();
}

void SmtpSession::flush()
{
    if (m_out.isEmpty())
        return;
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->write(m_out);
        m_socket->flush();
    }
    // A connection lost meanwhile shows as the empty reply that follows.
    m_out.truncate(0);
}

bool SmtpSession::waitFor(Wait what, QDeadlineTimer deadline)
{
    QSslSocket *socket = m_socket.get();
    const auto reached = [socket, what] {
        switch (what) {
        case Wait::Data: return socket->bytesAvailable() > 0;
        case Wait::Connected: return socket->state() == QAbstractSocket::ConnectedState;
        case Wait::Encrypted: return socket->isEncrypted();
        case Wait::Disconnected: return socket->state() == QAbstractSocket::UnconnectedState;
        }
        return false;
    };
    // A closed socket brings nothing more (its buffered data is already counted).
    const auto hopeless = [socket, what] {
        return what != Wait::Disconnected && socket->state() == QAbstractSocket::UnconnectedState;
    };
    if (reached())
        return true;
    if (hopeless())
        return false;

    // Windows repaint and the status line updates while the server is awaited.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (reached() || hopeless())
            loop.quit();
    };
    QObject::connect(socket, &QIODevice::readyRead, &loop, check);
    QObject::connect(socket, &QAbstractSocket::stateChanged, &loop, check);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &loop, check);
    QObject::connect(socket, &QSslSocket::encrypted, &loop, check);
    timer.start(int(std::max<qint64>(0, deadline.remainingTime())));
    loop.exec();
    return reached();
}

QString SmtpSession::takeReply(bool *inStep)
{
    *inStep = false;
    if (!m_socket)
        return kNotConnected;
    // One deadline for the whole reply: a server that trickles its bytes
    // holds the session no longer than one that stays silent.
    const QDeadlineTimer deadline(m_timeouts.replyMs, Qt::PreciseTimer);
    qsizetype taken = 0;     // bytes of this reply, line endings counted
    int lines = 0;
    bool overLong = false;   // a line over MaxReplyLine: the rest is read, then all dropped
    for (;;) {
        // No more than the reply may still hold is taken in, so a line that
        // never ends costs no more memory than the longest reply.
        const qint64 room = MaxReplyBytes + 1 - taken - m_buffer.size();
        if (room > 0)
            m_buffer += m_socket->read(room);
        const qsizetype lf = m_buffer.indexOf('\n');
        if (taken + (lf >= 0 ? lf + 1 : m_buffer.size()) > MaxReplyBytes)
            return kReplyTooLong;
        if (lf < 0) {
            if (waitFor(Wait::Data, deadline))
                continue;
            if (m_socket->state() != QAbstractSocket::UnconnectedState)
                return QStringLiteral("no complete reply within %1 s").arg(m_timeouts.replyMs / 1000.0);
            if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
                return kClosedByServer;
            return m_socket->error() == QAbstractSocket::UnknownSocketError ? kNotConnected : m_socket->errorString();
        }
        QByteArray line = m_buffer.left(lf);
        m_buffer.remove(0, lf + 1);
        taken += lf + 1;
        ++lines;
        if (line.endsWith('\r'))
            line.chop(1);
        const bool more = line.size() >= 4 && line.at(3) == '-';
        if (line.size() > MaxReplyLine)
            overLong = true;
        if (!overLong) {
            const QString text = QString::fromUtf8(line);
            showStatus(QStringLiteral("S: ") + text);
            m_replyLines << text;
        }
        if (!more) {
            *inStep = true;
            return overLong ? kLineTooLong : QString();
        }
        if (lines >= MaxReplyLines)
            return kReplyTooLong;
    }
}

QString SmtpSession::ReadReply()
{
    flush();
    m_replyLines.clear();
    bool inStep = false;
    m_replyProblem = takeReply(&inStep);
    if (m_replyProblem.isEmpty()) {
        if (m_replyLines.last().isEmpty())
            m_replyProblem = kEmptyLine;
        return m_replyLines.last();
    }
    m_replyLines.clear();
    showStatus(QStringLiteral("S: "));
    // Whatever the server sends next could be taken for the answer to a
    // later command; a batch that finds the session closed logs in afresh.
    if (!inStep)
        close();
    return QString();
}

QString SmtpSession::replyText(const QString &reply) const
{
    return reply.isEmpty() ? m_replyProblem : reply;
}

QString SmtpSession::fail(const QString &text)
{
    if (m_socket)
        m_socket->abort();   // "SMTP Connection Closed" shows through the disconnected signal
    m_buffer.clear();
    m_out.clear();
    return text;
}

void SmtpSession::close()
{
    if (!m_socket)
        return;
    m_socket->abort();
    m_buffer.clear();
    m_out.clear();
}

bool SmtpSession::offersStartTls() const
{
    for (const QString &line : m_replyLines) {
        const QString keyword = line.mid(4).trimmed().section(QLatin1Char(' '), 0, 0);
        if (keyword.compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString SmtpSession::tlsErrorText() const
{
    if (!m_sslErrors.isEmpty())
        return m_sslErrors.first();
    if (m_socket->error() != QAbstractSocket::UnknownSocketError)
        return m_socket->errorString();
    return QStringLiteral("TLS handshake timed out");
}

QString SmtpSession::readEhloAnswer(QString *last)
{
    *last = ReadReply();
    if (!last->startsWith(QLatin1String("250 ")))
        return fail(QStringLiteral("Error connecting to SMTP Server (protocol 2): ") + replyText(*last));
    return QString();
}

QString SmtpSession::startTls()
{
    SendLine(QStringLiteral("STARTTLS"));
    const QString reply = ReadReply();
    if (!reply.startsWith(QLatin1String("220")))
        return fail(kStartTlsError + replyText(reply));
    // Nothing the server sent before the handshake may be read as after it.
    m_buffer.clear();
    m_socket->readAll();
    m_socket->startClientEncryption();
    if (!waitFor(Wait::Encrypted, QDeadlineTimer(m_timeouts.replyMs, Qt::PreciseTimer))) {
        const QString reason = tlsErrorText();
        return fail(kConnectError + reason);
    }
    SendLine(kEhlo);
    QString last;
    return readEhloAnswer(&last);
}

QString SmtpSession::ConnectMailServer(const MailServerSettings &settings)
{
    if (m_busy || isConnected())
        return kConnectError + QStringLiteral("Already connected");
    BusyGuard busy(m_busy);

    showStatus(QStringLiteral("Logging in to ") + settings.server);

    // Tried as some other port, a mistyped one would only give "Connection refused".
    if (!settings.portProblem.isEmpty())
        return kConnectError + settings.portProblem;

    const std::optional<MailSecurity> security = mailSecurityFromText(settings.security);
    if (!security)
        return kConnectError + QStringLiteral("Unknown connection security \"%1\"").arg(settings.security);
    if (settings.port < 0 || settings.port > 65535)
        return kConnectError + QStringLiteral("Invalid port number %1").arg(settings.port);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (*security != MailSecurity::None && !settings.caFile.isEmpty()) {
        QFile file(settings.caFile);
        if (!file.open(QIODevice::ReadOnly))
            return kConnectError + QStringLiteral("Cannot read %1: %2").arg(settings.caFile, file.errorString());
        const QList<QSslCertificate> extra = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (extra.isEmpty())
            return kConnectError + QStringLiteral("No certificates in %1").arg(settings.caFile);
        tls.addCaCertificates(extra);
    }
    if (*security != MailSecurity::None && !QSslSocket::supportsSsl())
        return kConnectError + QStringLiteral("TLS is not available on this computer");

    if (m_socket) {
        QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
        m_socket->abort();
    }
    m_socket = std::make_unique<QSslSocket>();
    m_buffer.clear();
    m_out.clear();
    m_sslErrors.clear();
    m_open = false;
    m_socket->setSslConfiguration(tls);
    QObject::connect(m_socket.get(), &QAbstractSocket::connected, m_socket.get(), [this] { m_open = true; });
    QObject::connect(m_socket.get(), &QAbstractSocket::disconnected, m_socket.get(), [this] {
        if (m_open) {
            m_open = false;
            showStatus(QStringLiteral("SMTP Connection Closed"));
        }
    });
    QObject::connect(m_socket.get(), &QSslSocket::sslErrors, m_socket.get(), [this](const QList<QSslError> &errors) {
        for (const QSslError &e : errors)
            m_sslErrors << e.errorString();
    });

    if (*security == MailSecurity::SslTls)
        m_socket->connectToHostEncrypted(settings.server, quint16(settings.port));
    else
        m_socket->connectToHost(settings.server, quint16(settings.port));
    if (!waitFor(Wait::Connected, QDeadlineTimer(m_timeouts.connectMs, Qt::PreciseTimer))) {
        const bool timedOut = m_socket->state() != QAbstractSocket::UnconnectedState;
        const QString reason = timedOut ? QStringLiteral("Connection timed out") : m_socket->errorString();
        return fail(kConnectError + reason);
    }
    // Commands are short and each waits for its reply: send them at once
    // rather than wait for the last segment's acknowledgement.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (*security == MailSecurity::SslTls
        && !waitFor(Wait::Encrypted, QDeadlineTimer(m_timeouts.replyMs, Qt::PreciseTimer))) {
        const QString reason = tlsErrorText();
        return fail(kConnectError + reason);
    }

    const QString greeting = ReadReply();
    if (!greeting.startsWith(QLatin1String("220")))
        return fail(QStringLiteral("Error connecting to SMTP Server (protocol 1): ") + replyText(greeting));

    SendLine(kEhlo);
    QString ehloLast;
    if (QString error = readEhloAnswer(&ehloLast); !error.isEmpty())
        return error;

    const bool tlsOffered = offersStartTls();
    if (*security == MailSecurity::StartTls && !tlsOffered)
        return fail(kStartTlsError + ehloLast);
    if (*security == MailSecurity::StartTls || (*security == MailSecurity::Opportunistic && tlsOffered)) {
        if (QString error = startTls(); !error.isEmpty())
            return error;
    }

    if (settings.login.isEmpty())
        return QString();

    SendLine(QStringLiteral("AUTH LOGIN"));
    QString reply = ReadReply();
    if (!reply.startsWith(QLatin1Char('3')))
        return fail(QStringLiteral("Error connecting to SMTP Server (protocol 3): ") + replyText(reply));
    sendMasked(EncodeBase64(settings.login));
    reply = ReadReply();
    if (!reply.startsWith(QLatin1Char('3')))
        return fail(QStringLiteral("Error connecting to SMTP Server (protocol 4)"));
    sendMasked(EncodeBase64(settings.password));
    reply = ReadReply();
    if (!reply.startsWith(QLatin1String("235")))
        return fail(QStringLiteral("Login to SMTP Server failed - incorrect authentication: ") + replyText(reply));
    return QString();
}

QString SmtpSession::resetAfter(const QString &error)
{
    // A refused step leaves the server mid-transaction; without RSET the next
    // MAIL FROM would be refused as nested.
    if (isConnected()) {
        try {
            SendLine(QStringLiteral("RSET"));
            ReadReply();
        } catch (const MailError &) {
            // The connection went; the caller learns it from isConnected().
        }
    }
    return error;
}

QString SmtpSession::SendMailTransaction(const QString &from, const QString &to, const QStringList &lines,
                                         const FinalDotHook &beforeFinalDot, bool *inDoubt)
{
    if (inDoubt)
        *inDoubt = false;
    SendLine(QStringLiteral("MAIL FROM:<") + from + QLatin1Char('>'));
    QString reply = ReadReply();
    if (!reply.startsWith(QLatin1String("250")))
        return resetAfter(QStringLiteral("Error Sending mail (protocol 10): ") + replyText(reply));

    SendLine(QStringLiteral("RCPT TO:<") + to + QLatin1Char('>'));
    reply = ReadReply();
    if (!reply.startsWith(QLatin1String("250")))
        return resetAfter(QStringLiteral("Error Sending mail to (protocol 11): ") + replyText(reply));

    SendLine(QStringLiteral("DATA"));
    reply = ReadReply();
    if (!reply.startsWith(QLatin1String("354")))
        return resetAfter(QStringLiteral("Error Sending mail (protocol 12): ") + replyText(reply));

    const QString dot(QLatin1Char('.'));
    for (const QString &line : lines)
        SendLine(line.startsWith(QLatin1Char('.')) ? dot + line : line);
    if (beforeFinalDot) {
        const QString refusal = beforeFinalDot();
        if (!refusal.isEmpty()) {
            close();
            return refusal;
        }
    }
    SendLine(dot);
    reply = ReadReply();
    if (inDoubt)
        *inDoubt = reply.isEmpty();
    if (!reply.startsWith(QLatin1String("250")))
        return QStringLiteral("Error Sending mail (protocol 20): ") + replyText(reply);
    return QString();
}
