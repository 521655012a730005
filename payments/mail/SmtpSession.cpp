#include "payments/mail/SmtpSession.h"

#include "common/settings/PaymentSettings.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringEncoder>
#include <QTimer>

#include <algorithm>

namespace {

const QString kConnectError = QStringLiteral("Error connecting to SMPT Server: ");
const QString kStartTlsError = QStringLiteral("Error connecting to SMTP Server (STARTTLS): ");
const QString kLoginFailed = QStringLiteral("Login to SMTP Server failed - incorrect authentication: ");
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

// The second line of an error: what the clerk can do about it.
const QString kUntrustedAdvice =
    QStringLiteral("The mail server's certificate is not trusted. If your service uses its own certificate"
                   " authority, choose its file in VorControl > Email > \"CA file\".");
const QString kOtherNameAdvice =
    QStringLiteral("The mail server's certificate is for another name: type the server's name as its certificate"
                   " gives it in VorControl > Email > SMTP Server.");
QString closedAdvice(const QString &to)
{
    return QStringLiteral("The server closed the connection while sending to %1.").arg(to);
}
QString refusedRecipientAdvice(const QString &to)
{
    return QStringLiteral("The mail server refused the address %1: check it.").arg(to);
}
QString withAdvice(const QString &text, const QString &advice)
{
    return advice.isEmpty() ? text : text + QLatin1Char('\n') + advice;
}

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
    return MailServerSettings{s.MailServer,   s.MailPort,        s.MailLogin, s.MailPassword,
                              s.MailSecurity, s.MailCAFile,      s.MailPortProblem,
                              s.MailAuth,     OAuthSettings::from(s)};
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

void appendWireLine(QByteArray &out, QStringView line)
{
    const qsizetype used = out.size();
    out.resize(used + 1 + line.size() * 3 + 2);
    char *to = out.data() + used;
    if (line.startsWith(QLatin1Char('.')))
        *to++ = '.';   // dot-stuffing
    // Almost every line is ASCII: copied a unit at a time; the rest of a
    // line that is not goes through the encoder.
    const char16_t *in = line.utf16();
    const char16_t *end = in + line.size();
    while (in != end && *in < 0x80)
        *to++ = char(*in++);
    if (in != end) {
        QStringEncoder encoder(QStringEncoder::Utf8);
        to = encoder.appendToBuffer(to, QStringView(in, end));
    }
    *to++ = '\r';
    *to++ = '\n';
    out.truncate(to - out.constData());
}

QString mailErrorMessage(const QString &error, const QString &words)
{
    const qsizetype lineEnd = error.indexOf(QLatin1Char('\n'));
    return lineEnd < 0 ? error + words : error.left(lineEnd) + words + error.mid(lineEnd);
}

QByteArray messageWireData(const QStringList &lines)
{
    QByteArray out;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 3;
    out.reserve(size);
    for (const QString &line : lines)
        appendWireLine(out, line);
    return out;
}

void SmtpSession::writeMessage(const QByteArray &data)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        writeLine(QString());   // throws as any write to a closed connection does
    flush();
    // The status line shows the last line of each piece written: nothing
    // repaints between the lines of one write, so a text for every line
    // would never be seen, and making them was most of the session's own
    // work.
    for (qsizetype at = 0; at < data.size();) {
        qsizetype end = std::min(data.size(), at + kFlushBytes);
        const qsizetype lineEnd = data.lastIndexOf('\n', end - 1);
        if (lineEnd >= at)
            end = lineEnd + 1;
        else if (const qsizetype next = data.indexOf('\n', end); next >= 0)
            end = next + 1;   // a line longer than a piece goes whole
        else
            end = data.size();
        const qsizetype lineStart = end >= 2 ? data.lastIndexOf('\n', end - 2) + 1 : at;
        const QByteArray last = data.mid(lineStart, end - lineStart - (end >= 2 && data.at(end - 2) == '\r' ? 2 : 1));
        showStatus(QStringLiteral("C: ") + QString::fromUtf8(last.startsWith('.') ? last.mid(1) : last));
        m_socket->write(data.constData() + at, end - at);
        m_socket->flush();
        at = end;
    }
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
    // A server near by answers within a millisecond or two: a short wait
    // on the socket alone takes that answer without the cost of an event
    // loop, and is too short for a window to miss a repaint.
    if (what == Wait::Data && socket->waitForReadyRead(kQuickWaitMs))
        return reached();
    if (reached() || hopeless())
        return reached();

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

bool SmtpSession::offers(const QString &keyword) const
{
    for (const QString &extension : m_extensions)
        if (extension.section(QLatin1Char(' '), 0, 0) == keyword)
            return true;
    return false;
}

bool SmtpSession::offersAuth(const QString &mechanism) const
{
    // "AUTH LOGIN XOAUTH2", or the older "AUTH=LOGIN XOAUTH2".
    for (const QString &extension : m_extensions) {
        if (!extension.startsWith(QLatin1String("AUTH ")) && !extension.startsWith(QLatin1String("AUTH=")))
            continue;
        if (extension.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(mechanism))
            return true;
    }
    return false;
}

QString SmtpSession::ehloDomain(const QString &hostName, const QString &domainName, const QHostAddress &local)
{
    QString name = hostName.trimmed();
    if (!name.isEmpty() && !name.contains(QLatin1Char('.')) && !domainName.trimmed().isEmpty())
        name += QLatin1Char('.') + domainName.trimmed();
    if (name.contains(QLatin1Char('.')) && !name.endsWith(QLatin1Char('.')))
        return name;
    bool isV4 = false;
    const quint32 v4 = local.toIPv4Address(&isV4);
    if (isV4)
        return QLatin1Char('[') + QHostAddress(v4).toString() + QLatin1Char(']');
    QHostAddress plain = local;
    plain.setScopeId(QString());
    return QStringLiteral("[IPv6:") + plain.toString() + QLatin1Char(']');
}

QString SmtpSession::tlsErrorText() const
{
    if (!m_sslErrors.isEmpty())
        return withAdvice(m_sslErrors.first(), m_certificateUntrusted  ? kUntrustedAdvice
                                               : m_certificateOtherName ? kOtherNameAdvice
                                                                        : QString());
    if (m_socket->error() != QAbstractSocket::UnknownSocketError)
        return m_socket->errorString();
    return QStringLiteral("TLS handshake timed out");
}

QString SmtpSession::sayEhlo(QString *last)
{
    SendLine(m_ehlo);
    *last = ReadReply();
    if (!last->startsWith(QLatin1String("250 ")))
        return fail(QStringLiteral("Error connecting to SMTP Server (protocol 2): ") + replyText(*last));
    // What the server offers now; after STARTTLS it may offer more.
    m_extensions.clear();
    for (qsizetype i = 1; i < m_replyLines.size(); ++i)
        m_extensions << m_replyLines.at(i).mid(4).trimmed().toUpper();
    m_pipelining = offers(QStringLiteral("PIPELINING"));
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
    QString last;
    return sayEhlo(&last);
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

    QSslConfiguration tls;
    if (QString error = tlsSetUp(settings, *security, &tls); !error.isEmpty())
        return error;

    const std::optional<MailAuth> auth = mailAuthFromText(settings.auth);
    if (!auth)
        return kConnectError + QStringLiteral("Unknown authentication \"%1\" ([EMail] Auth: Login or OAuth2)").arg(settings.auth);
    // The token first: no connection waits on the provider, and a refused
    // sign-in costs the server nothing.
    QString token;
    if (*auth == MailAuth::OAuth2) {
        if (settings.login.isEmpty())
            return kLoginFailed + QStringLiteral("no mailbox to sign in as\nType the mailbox's address as Login in"
                                                 " VorControl > Email.");
        showStatus(QStringLiteral("Getting an access token for ") + settings.login);
        if (QString error = fetchMailAccessToken(settings.oauth, &token, m_timeouts.replyMs); !error.isEmpty())
            return error;
    }

    if (QString error = openConnection(settings, *security, tls); !error.isEmpty())
        return error;
    if (QString error = greet(*security); !error.isEmpty())
        return error;
    return logIn(settings, *auth, token);
}

QString SmtpSession::tlsSetUp(const MailServerSettings &settings, MailSecurity security, QSslConfiguration *tls)
{
    *tls = QSslConfiguration::defaultConfiguration();
    tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (security != MailSecurity::None && !settings.caFile.isEmpty()) {
        QFile file(settings.caFile);
        if (!file.open(QIODevice::ReadOnly))
            return kConnectError + QStringLiteral("Cannot read %1: %2").arg(settings.caFile, file.errorString());
        const QList<QSslCertificate> extra = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (extra.isEmpty())
            return kConnectError + QStringLiteral("No certificates in %1").arg(settings.caFile);
        tls->addCaCertificates(extra);
    }
    if (security != MailSecurity::None && !QSslSocket::supportsSsl())
        return kConnectError + QStringLiteral("TLS is not available on this computer");
    return QString();
}

QString SmtpSession::openConnection(const MailServerSettings &settings, MailSecurity security,
                                    const QSslConfiguration &tls)
{
    if (m_socket) {
        QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
        m_socket->abort();
    }
    m_socket = std::make_unique<QSslSocket>();
    m_buffer.clear();
    m_out.clear();
    m_sslErrors.clear();
    m_certificateUntrusted = false;
    m_certificateOtherName = false;
    m_extensions.clear();
    m_mechanism.clear();
    m_pipelining = false;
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
        for (const QSslError &e : errors) {
            m_sslErrors << e.errorString();
            switch (e.error()) {
            case QSslError::UnableToGetIssuerCertificate:
            case QSslError::UnableToGetLocalIssuerCertificate:
            case QSslError::UnableToVerifyFirstCertificate:
            case QSslError::SelfSignedCertificate:
            case QSslError::SelfSignedCertificateInChain:
            case QSslError::CertificateUntrusted:
                m_certificateUntrusted = true;
                break;
            case QSslError::HostNameMismatch:
                m_certificateOtherName = true;
                break;
            default:
                break;
            }
        }
    });

    if (security == MailSecurity::SslTls)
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
    if (security == MailSecurity::SslTls
        && !waitFor(Wait::Encrypted, QDeadlineTimer(m_timeouts.replyMs, Qt::PreciseTimer))) {
        const QString reason = tlsErrorText();
        return fail(kConnectError + reason);
    }

    return QString();
}

QString SmtpSession::greet(MailSecurity security)
{
    const QString greeting = ReadReply();
    if (!greeting.startsWith(QLatin1String("220")))
        return fail(QStringLiteral("Error connecting to SMTP Server (protocol 1): ") + replyText(greeting));

    m_ehlo = QStringLiteral("EHLO ")
             + ehloDomain(QHostInfo::localHostName(), QHostInfo::localDomainName(), m_socket->localAddress());
    QString ehloLast;
    if (QString error = sayEhlo(&ehloLast); !error.isEmpty())
        return error;

    const bool tlsOffered = offers(QStringLiteral("STARTTLS"));
    if (security == MailSecurity::StartTls && !tlsOffered)
        return fail(kStartTlsError + ehloLast);
    if (security == MailSecurity::StartTls || (security == MailSecurity::Opportunistic && tlsOffered)) {
        if (QString error = startTls(); !error.isEmpty())
            return error;
    }

    return QString();
}

QString SmtpSession::logIn(const MailServerSettings &settings, MailAuth auth, const QString &token)
{
    if (auth == MailAuth::OAuth2)
        return authenticateOAuth(settings, token);
    if (settings.login.isEmpty())
        return QString();

    m_mechanism = QStringLiteral("LOGIN");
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
        return fail(kLoginFailed + replyText(reply));
    return QString();
}

QString SmtpSession::authenticateOAuth(const MailServerSettings &settings, const QString &token)
{
    // OAUTHBEARER is the standard one (RFC 7628); XOAUTH2 the older form
    // that every large provider still takes.
    const bool bearer = offersAuth(QStringLiteral("OAUTHBEARER"));
    m_mechanism = bearer ? QStringLiteral("OAUTHBEARER") : QStringLiteral("XOAUTH2");
    const QByteArray response = bearer ? oauthBearerResponse(settings.login, settings.server, settings.port, token)
                                       : xoauth2Response(settings.login, token);
    sendMasked(QStringLiteral("AUTH ") + m_mechanism + QLatin1Char(' ') + QString::fromLatin1(response.toBase64()));
    QString reply = ReadReply();
    if (reply.startsWith(QLatin1String("235")))
        return QString();
    QString status;
    if (reply.startsWith(QLatin1String("334"))) {
        // The refusal comes as a challenge: base64 of a JSON status. The
        // client answers it with the dummy response, then the server ends
        // the exchange with its final reply.
        const QByteArray decoded = QByteArray::fromBase64(reply.mid(4).trimmed().toLatin1());
        const QJsonObject json = QJsonDocument::fromJson(decoded).object();
        status = json.contains(QLatin1String("status"))
                     ? QStringLiteral(" (status %1)").arg(json.value(QLatin1String("status")).toVariant().toString())
                     : QStringLiteral(" (%1)").arg(QString::fromUtf8(decoded).simplified());
        SendLine(bearer ? QStringLiteral("AQ==") : QString());
        reply = ReadReply();
    }
    // Only a refusal of the token is the token's fault; a mechanism the
    // server lacks or a lost connection is not.
    const bool tokenRefused = !status.isEmpty() || reply.startsWith(QLatin1String("535"));
    const QString advice = !tokenRefused ? QString()
                           : !settings.oauth.tokenCommand.trimmed().isEmpty()
                               ? QStringLiteral("The mail server refused the access token of [EMail] OAuthTokenCommand"
                                                " for %1.")
                                     .arg(settings.login)
                               : QStringLiteral("The mail server refused the access token for %1. Sign in again:"
                                                " VorControl > Email > \"Sign in\u2026\", or vorpay mail-signin.")
                                     .arg(settings.login);
    return fail(withAdvice(kLoginFailed + replyText(reply) + status, advice));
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

QString SmtpSession::transactionSteps(const QString &from, const QString &to)
{
    const QString mailFrom = QStringLiteral("MAIL FROM:<") + from + QLatin1Char('>');
    const QString rcptTo = QStringLiteral("RCPT TO:<") + to + QLatin1Char('>');
    const QString data = QStringLiteral("DATA");
    const auto refusedRecipient = [this, &to](const QString &reply) {
        const QString text = QStringLiteral("Error Sending mail to (protocol 11): ") + replyText(reply);
        const bool refused = reply.startsWith(QLatin1Char('4')) || reply.startsWith(QLatin1Char('5'));
        return withAdvice(text, refused ? refusedRecipientAdvice(to) : QString());
    };
    if (!m_pipelining) {
        SendLine(mailFrom);
        QString reply = ReadReply();
        if (!reply.startsWith(QLatin1String("250")))
            return resetAfter(QStringLiteral("Error Sending mail (protocol 10): ") + replyText(reply));
        SendLine(rcptTo);
        reply = ReadReply();
        if (!reply.startsWith(QLatin1String("250")))
            return resetAfter(refusedRecipient(reply));
        SendLine(data);
        reply = ReadReply();
        if (!reply.startsWith(QLatin1String("354")))
            return resetAfter(QStringLiteral("Error Sending mail (protocol 12): ") + replyText(reply));
        return QString();
    }

    // RFC 2920: the three commands in one write, their replies read in
    // order; the first refusal names its own step.
    SendLine(mailFrom);
    SendLine(rcptTo);
    SendLine(data);
    QString error;
    const QString mailReply = ReadReply();
    if (!mailReply.startsWith(QLatin1String("250")))
        error = QStringLiteral("Error Sending mail (protocol 10): ") + replyText(mailReply);
    if (!isConnected())
        return error;
    const QString rcptReply = ReadReply();
    if (error.isEmpty() && !rcptReply.startsWith(QLatin1String("250")))
        error = refusedRecipient(rcptReply);
    if (!isConnected())
        return error.isEmpty() ? QStringLiteral("Error Sending mail to (protocol 11): ") + replyText(rcptReply) : error;
    const QString dataReply = ReadReply();
    const bool waitsForData = dataReply.startsWith(QLatin1String("354"));
    if (error.isEmpty() && !waitsForData)
        error = QStringLiteral("Error Sending mail (protocol 12): ") + replyText(dataReply);
    if (error.isEmpty())
        return QString();
    // A server that takes DATA although a command before it failed gets an
    // empty message, which it refuses for want of a recipient.
    if (waitsForData && isConnected()) {
        SendLine(QStringLiteral("."));
        ReadReply();
    }
    return resetAfter(error);
}

QString SmtpSession::SendMailTransaction(const QString &from, const QString &to, const QStringList &lines,
                                         const FinalDotHook &beforeFinalDot, bool *inDoubt)
{
    return SendMailTransaction(from, to, messageWireData(lines), beforeFinalDot, inDoubt);
}

QString SmtpSession::SendMailTransaction(const QString &from, const QString &to, const QByteArray &data,
                                         const FinalDotHook &beforeFinalDot, bool *inDoubt)
{
    if (inDoubt)
        *inDoubt = false;
    try {
        QString error = transactionSteps(from, to);
        if (!error.isEmpty()) {
            if (m_replyProblem == kClosedByServer)
                error = withAdvice(error, closedAdvice(to));
            return error;
        }

        const QString dot(QLatin1Char('.'));
        writeMessage(data);
        if (beforeFinalDot) {
            const QString refusal = beforeFinalDot();
            if (!refusal.isEmpty()) {
                close();
                return refusal;
            }
        }
        SendLine(dot);
        const QString reply = ReadReply();
        if (inDoubt)
            *inDoubt = reply.isEmpty();
        if (!reply.startsWith(QLatin1String("250"))) {
            const QString text = QStringLiteral("Error Sending mail (protocol 20): ") + replyText(reply);
            return m_replyProblem == kClosedByServer ? withAdvice(text, closedAdvice(to)) : text;
        }
        return QString();
    } catch (const MailError &e) {
        // Only a closed connection stops a write.
        throw MailError(withAdvice(e.text().isEmpty() ? kClosedByServer : e.text(), closedAdvice(to)));
    }
}
