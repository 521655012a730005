/*
 * Obtains the OAuth 2.0 tokens a mail session signs in with, and formats them as the texts the
 * SASL mechanisms send. One path runs per session: it takes an access token from a configured
 * command or trades the saved refresh token for one at the provider. The other runs when a person
 * signs in: start() opens a loopback server and builds the browser's URL, the server's handlers
 * record the browser's answer in shared state, and finish() waits for that answer and exchanges
 * its code for a refresh token. Both paths use the same endpoint resolution, form encoding and
 * token POST. Functions that can fail return an empty string on success and otherwise a text for
 * the user. Waits run a nested event loop, so other handlers of the program can run before a call
 * returns.
 */
#include "payments/mail/MailOAuth.h"

#include "common/settings/PaymentSettings.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

// These spellings are what OAuthEndpoints::provider holds for a known provider, whatever letter
// case the settings use. start() relies on that when it compares the provider with kGoogle
// exactly.
const QString kMicrosoft = QStringLiteral("Microsoft");
const QString kGoogle = QStringLiteral("Google");
const QString kCustom = QStringLiteral("Custom");

// Where the clerk signs in again; every refusal of a saved sign-in names it.
const QString kSignInAgain =
    QStringLiteral("Sign in again: VorControl > Email > \"Sign in\u2026\", or vorpay mail-signin.");

// The URL alphabet without padding leaves only letters, digits, "-" and "_", so the result needs
// no escaping in a query. PKCE also requires this form for the S256 challenge.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The number of bytes must be a multiple of 4, because the generator fills whole 32-bit words. The
// text is longer than the input: 32 bytes give 43 characters and 16 give 22.
QByteArray randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return base64Url(raw);
}

// application/x-www-form-urlencoded, with every reserved character escaped:
// a "+" left bare in a secret would arrive as a space.
QByteArray formBody(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Names and values are escaped separately, so the "=" and "&" added here stay the only
        // separators: ("a", "x&y") becomes "a=x%26y".
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QString firstLine(const QString &text)
{
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Runs a local event loop until done() holds or the time is up; windows
// repaint meanwhile. False on time-out.
template <typename Done, typename Connect>
bool waitUntil(int timeoutMs, Done done, Connect connectWake, bool *cancelled = nullptr)
{
    // The condition may already hold, and its signal would then not come again; without this test
    // the loop would sit until the time-out.
    if (done())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (done() || (cancelled && *cancelled))
            loop.quit();
    };
    // The caller connects its wake-up signals with the loop as context, so those connections end
    // with this call and cannot reach the local variables that check refers to.
    connectWake(&loop, check);
    timer.start(timeoutMs);
    loop.exec();
    // The condition is asked again instead of reporting why the loop ended: a cancelled wait gives
    // false, while a result that arrived just as the time ran out still counts.
    return done();
}

// One POST to the token endpoint. Returns "" with the answer's JSON, or a
// text for the user. A refusal by the provider (an "error" member) comes
// back in *refusal as "CODE (first line of the description)".
QString postToken(const OAuthEndpoints &endpoints, const QByteArray &body, int timeoutMs, QJsonObject *json,
                  QString *refusal)
{
    QNetworkAccessManager network;
    QNetworkRequest request(endpoints.token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    // This limit covers a stall in the transfer; the wait below covers the whole exchange and is 1
    // s longer, so Qt normally reports a silent server first. With 20000 ms, a server that keeps
    // trickling bytes is cut off at 21 s.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = network.post(request, body);
    waitUntil(timeoutMs + 1000, [reply] { return reply->isFinished(); },
              [reply](QEventLoop *loop, auto check) { QObject::connect(reply, &QNetworkReply::finished, loop, check); });
    // The answer and the error are copied before abort(), which would put its own cancellation
    // error on an unfinished reply.
    const QByteArray answer = reply->isFinished() ? reply->readAll() : QByteArray();
    const QNetworkReply::NetworkError networkError = reply->isFinished() ? reply->error() : QNetworkReply::TimeoutError;
    const QString networkText = reply->isFinished() ? reply->errorString() : QStringLiteral("no answer in time");
    reply->abort();
    reply->deleteLater();

    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    // This comes before the network error because a provider sends a refusal with an HTTP status
    // such as 400, which Qt also reports as an error. Tested the other way round, the provider's
    // reason would be lost. An answer that is not JSON gives an empty object and falls through to
    // the checks below. Example: error "invalid_grant" with description "Expired\nTrace 1" becomes
    // "invalid_grant (Expired)".
    if (object.contains(QLatin1String("error"))) {
        const QString description = firstLine(object.value(QLatin1String("error_description")).toString());
        *refusal = object.value(QLatin1String("error")).toString();
        if (!description.isEmpty())
            *refusal += QStringLiteral(" (%1)").arg(description);
        return *refusal;
    }
    if (networkError != QNetworkReply::NoError)
        return QStringLiteral("Cannot reach the %1 sign-in service at %2: %3")
            .arg(endpoints.provider, endpoints.token.toString(QUrl::RemoveQuery), networkText);
    // A successful HTTP status is not enough: without a text access token the call fails, and
    // *json is left as the caller passed it.
    if (!object.value(QLatin1String("access_token")).isString())
        return QStringLiteral("The %1 sign-in service gave no access token.").arg(endpoints.provider);
    *json = object;
    return QString();
}

} // namespace

std::optional<MailAuth> mailAuthFromText(const QString &text)
{
    const QString value = text.trimmed();
    if (value.isEmpty() || value.compare(mailAuthText(MailAuth::Login), Qt::CaseInsensitive) == 0)
        return MailAuth::Login;
    if (value.compare(mailAuthText(MailAuth::OAuth2), Qt::CaseInsensitive) == 0)
        return MailAuth::OAuth2;
    return std::nullopt;
}

QString mailAuthText(MailAuth auth)
{
    return auth == MailAuth::OAuth2 ? QStringLiteral("OAuth2") : QStringLiteral("Login");
}

OAuthSettings OAuthSettings::from(const PaymentSettings &s)
{
    // The values are matched to the members by position and are texts throughout, so a changed
    // order in OAuthSettings would still compile and put a secret in the wrong key.
    return OAuthSettings{s.MailOAuthProvider, s.MailOAuthTenant,  s.MailOAuthClientId,
                         s.MailOAuthClientSecret, s.MailOAuthAuthorizeURL, s.MailOAuthTokenURL,
                         s.MailOAuthScope,    s.MailOAuthRefreshToken, s.MailOAuthTokenCommand};
}

bool resolveOAuthEndpoints(const OAuthSettings &s, OAuthEndpoints *endpoints, QString *error)
{
    const QString provider = s.provider.trimmed();
    // The result is built here and copied out only after the last check, so a failed call leaves
    // *endpoints unchanged. For Custom it starts empty, and the URL and scope keys have to fill
    // it.
    OAuthEndpoints result;
    if (provider.compare(kMicrosoft, Qt::CaseInsensitive) == 0) {
        const QString tenant = s.tenant.trimmed().isEmpty() ? QStringLiteral("organizations") : s.tenant.trimmed();
        // The tenant becomes one path segment, so it is escaped: "a/b" turns into "a%2Fb" and adds
        // no level to the path.
        const QString base = QStringLiteral("https://login.microsoftonline.com/%1/oauth2/v2.0/")
                                 .arg(QString::fromLatin1(QUrl::toPercentEncoding(tenant)));
        result = {kMicrosoft, QUrl(base + QStringLiteral("authorize")), QUrl(base + QStringLiteral("token")),
                  QStringLiteral("https://outlook.office.com/SMTP.Send offline_access")};
    } else if (provider.compare(kGoogle, Qt::CaseInsensitive) == 0) {
        result = {kGoogle, QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
                  QUrl(QStringLiteral("https://oauth2.googleapis.com/token")), QStringLiteral("https://mail.google.com/")};
    } else if (provider.compare(kCustom, Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("Unknown OAuth provider \"%1\" ([EMail] OAuthProvider: Microsoft, Google or Custom)")
                     .arg(s.provider);
        return false;
    }
    // The keys replace the built-in values one by one, for the known providers too: Microsoft with
    // just OAuthScope set keeps both of its own URLs.
    if (!s.authorizeUrl.trimmed().isEmpty())
        result.authorize = QUrl(s.authorizeUrl.trimmed());
    if (!s.tokenUrl.trimmed().isEmpty())
        result.token = QUrl(s.tokenUrl.trimmed());
    if (!s.scope.trimmed().isEmpty())
        result.scope = s.scope.trimmed();
    if (result.provider.isEmpty())
        result.provider = result.token.host().isEmpty() ? kCustom : result.token.host();
    for (const auto &[url, key] : {std::pair{result.authorize, "OAuthAuthorizeURL"}, {result.token, "OAuthTokenURL"}}) {
        // QUrl accepts a bare "id.example.org/token" as a relative path, so validity alone would
        // let it pass; the missing scheme and host give it away.
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
            *error = QStringLiteral("[EMail] %1 is missing or not a web address").arg(QLatin1String(key));
            return false;
        }
    }
    if (result.scope.isEmpty()) {
        *error = QStringLiteral("[EMail] OAuthScope is missing");
        return false;
    }
    // Checked after the endpoints, so that the message can name the provider that issues the ID.
    if (s.clientId.trimmed().isEmpty()) {
        *error = QStringLiteral("[EMail] OAuthClientId is missing: the application's client ID from %1")
                     .arg(result.provider);
        return false;
    }
    *endpoints = result;
    return true;
}

QByteArray xoauth2Response(const QString &login, const QString &token)
{
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows:
    // joined to "auth", the "a" would become part of the escape. With ^A for that byte, login "u"
    // and token "t" give "user=u^Aauth=Bearer t^A^A".
    return "user=" + login.toUtf8() + "\x01" "auth=Bearer " + token.toUtf8() + "\x01\x01";
}

QByteArray oauthBearerResponse(const QString &login, const QString &host, int port, const QString &token)
{
    // RFC 7628: a GS2 header naming the user ("," and "=" escaped), then
    // key=value pairs separated by ^A.
    QByteArray user = login.toUtf8();
    // "=" has to be replaced first, since escaping a comma adds an "=" of its own. "a,b" becomes
    // "a=2Cb"; in the other order it would end as "a=3D2Cb".
    user.replace("=", "=3D").replace(",", "=2C");
    return "n,a=" + user + ",\x01" "host=" + host.toUtf8() + "\x01" "port=" + QByteArray::number(port)
           + "\x01" "auth=Bearer " + token.toUtf8() + "\x01\x01";
}

QString runTokenCommand(const QString &command, QString *token, int timeoutMs)
{
    token->clear();
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    const bool finished = waitUntil(
        timeoutMs, [&process] { return process.state() == QProcess::NotRunning; },
        [&process](QEventLoop *loop, auto check) {
            QObject::connect(&process, &QProcess::finished, loop, check);
            // A command that cannot be started emits errorOccurred but not finished, so without
            // this connection the failure would be noticed only when the time is up.
            QObject::connect(&process, &QProcess::errorOccurred, loop, check);
        });
    const QString errorLine = firstLine(QString::fromLocal8Bit(process.readAllStandardError()));
    const QString quoted = errorLine.isEmpty() ? QString() : QStringLiteral(": ") + errorLine;
    if (!finished) {
        // The process is killed and given up to 2 s to end before its QProcess object is
        // destroyed. The message counts whole seconds, so a limit of 1500 ms reads as 1 s.
        process.kill();
        process.waitForFinished(2000);
        return QStringLiteral("The mail token command ([EMail] OAuthTokenCommand) did not finish within %1 s%2")
            .arg(timeoutMs / 1000)
            .arg(quoted);
    }
    if (process.error() == QProcess::FailedToStart)
        return QStringLiteral("The mail token command ([EMail] OAuthTokenCommand) could not be started: %1")
            .arg(process.errorString());
    // After a crash the exit code means nothing, so -1 is shown instead. A command that prints a
    // token but exits with 3 still fails, and its output is not used.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("The mail token command ([EMail] OAuthTokenCommand) failed (exit status %1)%2")
            .arg(process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1)
            .arg(quoted);
    // Later lines are ignored: "abc\nexpires 3600" gives "abc". A blank first line counts as no
    // token, even if one follows.
    const QString line = QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.isEmpty())
        return QStringLiteral("The mail token command ([EMail] OAuthTokenCommand) printed no token%1").arg(quoted);
    *token = line;
    return QString();
}

QString fetchMailAccessToken(const OAuthSettings &settings, QString *token, int timeoutMs)
{
    token->clear();
    // The command takes precedence over everything else, so with it set neither a provider, a
    // client ID nor a saved sign-in is needed.
    if (!settings.tokenCommand.trimmed().isEmpty())
        return runTokenCommand(settings.tokenCommand, token, timeoutMs);
    OAuthEndpoints endpoints;
    QString error;
    if (!resolveOAuthEndpoints(settings, &endpoints, &error))
        return error;
    if (settings.refreshToken.isEmpty())
        return QStringLiteral("Not signed in to %1 for mail ([EMail] OAuthRefreshToken is empty).\n")
                   .arg(endpoints.provider)
               + QStringLiteral("Sign in: VorControl > Email > \"Sign in\u2026\", or vorpay mail-signin.");
    QList<std::pair<QString, QString>> form{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                            {QStringLiteral("refresh_token"), settings.refreshToken},
                                            {QStringLiteral("client_id"), settings.clientId.trimmed()},
                                            {QStringLiteral("scope"), endpoints.scope}};
    // A public client has no secret, so the field is left out instead of being sent empty.
    if (!settings.clientSecret.isEmpty())
        form.append({QStringLiteral("client_secret"), settings.clientSecret});
    QJsonObject json;
    QString refusal;
    error = postToken(endpoints, formBody(form), timeoutMs, &json, &refusal);
    // postToken() also returns a refusal as its error text, so the refusal has to be looked at
    // first. Only then is the advice to sign in again added; an unreachable service says nothing
    // about the saved sign-in.
    if (!refusal.isEmpty())
        return QStringLiteral("%1 refused the saved mail sign-in: %2\n").arg(endpoints.provider, refusal) + kSignInAgain;
    if (!error.isEmpty())
        return error;
    *token = json.value(QLatin1String("access_token")).toString();
    return QString();
}

// State shared by start(), the socket handlers and finish(). The handlers run inside the event
// loop finish() waits in, and hand over their result through answered, code and refusal.
struct OAuthSignIn::Private
{
    OAuthSettings settings;
    QString login;
    OAuthEndpoints endpoints;
    QTcpServer server;
    // Kept from start() to finish(): the browser's URL carries just its hash, and the token
    // exchange has to present the text itself.
    QByteArray verifier;
    QByteArray state;
    QUrl url;
    QString redirect;
    // The browser's answer, once one for "/" has come.
    bool answered = false;
    // Not cleared once set, so a cancelled object does not wait again.
    bool cancelled = false;
    QString code;
    QString refusal;   // why the answer is no code

    void take(QTcpSocket *socket)
    {
        // A request may arrive in several pieces, so the buffer is shared between calls of the
        // handler and lives as long as the handler's connection does.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->read(16 * 1024);
            // Each read adds at most 16 KiB and a larger total ends the connection, so one client
            // cannot make the buffer grow past 32 KiB.
            if (buffer->size() > 16 * 1024) {
                socket->abort();
                return;
            }
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // The header's closing blank line has not come yet; the next readyRead looks again.
            // Nothing is answered on the request line alone, although it is the one part used.
            if (end < 0)
                return;
            answer(socket, buffer->left(buffer->indexOf("\r\n")));
        });
    }

    void answer(QTcpSocket *socket, const QByteArray &requestLine)
    {
        // "GET /?code=...&state=... HTTP/1.1"
        const QList<QByteArray> words = requestLine.split(' ');
        // value() gives an empty item when the line has too few words, so a malformed request ends
        // in the 404 below instead of an index out of range.
        const QUrl target(QString::fromLatin1(words.value(1)));
        const QUrlQuery query(target);
        const bool forUs = words.value(0) == "GET" && target.path() == QLatin1String("/")
                           && (query.hasQueryItem(QStringLiteral("code")) || query.hasQueryItem(QStringLiteral("error")));
        if (!forUs || answered) {
            // A browser's side requests (an icon) and anything after the answer.
            reply(socket, "404 Not Found", QStringLiteral("Not found."));
            return;
        }
        // Set before the answer is examined: a refusal or a foreign state ends the wait just as a
        // code does, and later requests get the 404 above.
        answered = true;
        const auto decoded = [&query](const char *name) {
            return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded).replace(QLatin1Char('+'), QLatin1Char(' '));
        };
        // The state is compared before the error or the code is read, so an answer to some other
        // sign-in can supply neither. Its base64url text has no "+" or "%", so decoding leaves it
        // as start() made it.
        if (decoded("state") != QString::fromLatin1(state)) {
            refusal = QStringLiteral("The answer from %1 does not belong to this sign-in (its state differs); nothing"
                                     " was saved.")
                          .arg(endpoints.provider);
        } else if (query.hasQueryItem(QStringLiteral("error"))) {
            const QString description = firstLine(decoded("error_description"));
            refusal = QStringLiteral("%1 refused the sign-in: %2").arg(endpoints.provider, decoded("error"))
                      + (description.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(description));
        } else {
            code = decoded("code");
        }
        reply(socket, code.isEmpty() ? "400 Bad Request" : "200 OK",
              code.isEmpty() ? refusal : QStringLiteral("Vor Payments has the sign-in. You can close this page."));
    }

    static void reply(QTcpSocket *socket, const char *status, const QString &text)
    {
        // The text can hold the error description from the request, so it is escaped before it
        // becomes part of the page.
        const QByteArray body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Vor Payments</title></head>"
                                "<body><p>"
                                + text.toHtmlEscaped().toUtf8() + "</p></body></html>\n";
        // Content-Length counts bytes, so it is taken from the UTF-8 body and not from the text:
        // an "é" counts as two.
        socket->write("HTTP/1.1 " + QByteArray(status) + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Data already written is still sent before the connection closes; the disconnected signal
        // then deletes the socket.
        socket->disconnectFromHost();
    }
};

OAuthSignIn::OAuthSignIn(const OAuthSettings &settings, const QString &login) : d(std::make_unique<Private>())
{
    d->settings = settings;
    d->login = login;
}

// Defined here, where Private is complete, because the unique_ptr needs the full type to delete
// it.
OAuthSignIn::~OAuthSignIn() = default;

QString OAuthSignIn::start()
{
    QString error;
    if (!resolveOAuthEndpoints(d->settings, &d->endpoints, &error))
        return error;
    // Port 0 lets the system choose a free one, so the redirect address can be built only once the
    // server listens.
    if (!d->server.listen(QHostAddress::LocalHost, 0))
        return QStringLiteral("Cannot wait for the browser on 127.0.0.1: %1").arg(d->server.errorString());
    QObject::connect(&d->server, &QTcpServer::newConnection, &d->server, [this] {
        // Several connections may be waiting when the signal comes, so they are taken until none
        // is left.
        while (QTcpSocket *socket = d->server.nextPendingConnection())
            d->take(socket);
    });
    d->redirect = QStringLiteral("http://127.0.0.1:%1/").arg(d->server.serverPort());
    // 32 bytes give 43 characters, the shortest verifier PKCE allows.
    d->verifier = randomToken(32);
    d->state = randomToken(16);
    // The hash is taken over the verifier's text and not its raw bytes, since the text is what the
    // provider receives from finish() and hashes for comparison.
    const QByteArray challenge = base64Url(QCryptographicHash::hash(d->verifier, QCryptographicHash::Sha256));

    // Starting from the authorize URL keeps parameters that a configured URL already carries.
    QUrlQuery query(d->endpoints.authorize);
    const auto add = [&query](const QString &name, const QString &value) {
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("response_type"), QStringLiteral("code"));
    add(QStringLiteral("client_id"), d->settings.clientId.trimmed());
    add(QStringLiteral("redirect_uri"), d->redirect);
    add(QStringLiteral("scope"), d->endpoints.scope);
    add(QStringLiteral("state"), QString::fromLatin1(d->state));
    add(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    add(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    if (!d->login.isEmpty())
        add(QStringLiteral("login_hint"), d->login);
    // Google gives a refresh token only when asked for offline access.
    if (d->endpoints.provider == kGoogle) {
        add(QStringLiteral("access_type"), QStringLiteral("offline"));
        // Without a fresh consent Google may leave out the refresh token for a user who agreed
        // before, and finish() would then fail. A Custom provider pointed at Google's URLs does
        // not get these two parameters, as its name is the host.
        add(QStringLiteral("prompt"), QStringLiteral("consent"));
    }
    d->url = d->endpoints.authorize;
    d->url.setQuery(query.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    return QString();
}

QUrl OAuthSignIn::authorizationUrl() const
{
    // Empty until start() has succeeded.
    return d->url;
}

const QString &OAuthSignIn::providerName() const
{
    return d->endpoints.provider;
}

// Sets a flag without waking the loop, so it is meant for a handler that runs while finish()
// waits. An answer that has already come takes precedence over it.
void OAuthSignIn::cancel()
{
    // The wait of finish() sees it at its next look.
    d->cancelled = true;
}

QString OAuthSignIn::finish(int timeoutMs, QString *refreshToken)
{
    refreshToken->clear();
    // The server is closed once the wait ends, so a second finish() also stops here until start()
    // has been called again.
    if (!d->server.isListening())
        return QStringLiteral("The sign-in has not started.");
    // The answer page goes out before the wait ends; the socket lives on
    // until the browser has it.
    waitUntil(
        timeoutMs, [this] { return d->answered || d->cancelled; },
        [this](QEventLoop *loop, auto check) {
            QObject::connect(&d->server, &QTcpServer::newConnection, loop, check, Qt::QueuedConnection);
            QObject::connect(&d->server, &QTcpServer::acceptError, loop, check);
            // Each socket's answer is read after the connection: poll lightly.
            auto *poll = new QTimer(loop);
            QObject::connect(poll, &QTimer::timeout, loop, check);
            // The timer belongs to the loop and goes with it; an answer or a cancel is noticed
            // within about 50 ms.
            poll->start(50);
        },
        &d->cancelled);
    d->server.close();
    if (d->cancelled && !d->answered)
        return QStringLiteral("The sign-in was cancelled.");
    if (!d->answered)
        return QStringLiteral("No answer from the browser within %1 s; nothing was saved.").arg(timeoutMs / 1000);
    if (!d->refusal.isEmpty())
        return d->refusal;

    // The redirect has to be the same text the browser's URL carried, port included, or the
    // provider refuses the code.
    QList<std::pair<QString, QString>> form{{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                            {QStringLiteral("code"), d->code},
                                            {QStringLiteral("redirect_uri"), d->redirect},
                                            {QStringLiteral("client_id"), d->settings.clientId.trimmed()},
                                            {QStringLiteral("code_verifier"), QString::fromLatin1(d->verifier)}};
    if (!d->settings.clientSecret.isEmpty())
        form.append({QStringLiteral("client_secret"), d->settings.clientSecret});
    QJsonObject json;
    QString refusal;
    // The exchange has its own 20 s, apart from timeoutMs, which covers the wait for the browser.
    // cancel() has no effect at this stage.
    const QString error = postToken(d->endpoints, formBody(form), 20000, &json, &refusal);
    if (!refusal.isEmpty())
        return QStringLiteral("%1 refused the sign-in: %2").arg(d->endpoints.provider, refusal);
    if (!error.isEmpty())
        return error;
    *refreshToken = json.value(QLatin1String("refresh_token")).toString();
    // The access token in the answer is not kept, so without a refresh token there is nothing to
    // save and the sign-in counts as failed.
    if (refreshToken->isEmpty())
        return QStringLiteral("%1 gave no refresh token, so the sign-in would not last (the scope needs %2).")
            .arg(d->endpoints.provider,
                 d->endpoints.provider == kGoogle ? QStringLiteral("offline access") : QStringLiteral("offline_access"));
    return QString();
}
