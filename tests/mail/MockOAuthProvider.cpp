/*
 * Answers HTTP requests as a small OAuth provider. Each connection collects bytes until one
 * request is complete, handle() picks the endpoint by method and path, and every reply closes the
 * connection. The two endpoints meet in m_codes: /authorize files a code with its challenge and
 * redirect, and token() takes it out again to check the exchange. Tokens and request results pile
 * up in public members for the test to read. It all runs on signals, so the owning thread's event
 * loop must turn while a client waits.
 */
#include "tests/mail/MockOAuthProvider.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>

namespace {

// Headers must be empty or end with CR LF, because Content-Length follows them directly. The
// length counts the bytes of the body: "not found" gives 9.
QByteArray response(const QByteArray &status, const QByteArray &headers, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray jsonError(const char *error, const char *description)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), QLatin1String(error)},
                                     {QStringLiteral("error_description"), QLatin1String(description)}})
        .toJson(QJsonDocument::Compact);
}

// application/x-www-form-urlencoded: "+" is a space, then percent-decoding.
QHash<QString, QString> formFields(const QByteArray &body)
{
    QHash<QString, QString> fields;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        // Splits at the first "=", so later ones stay in the value. A field without "=" gets an
        // empty value, and of two fields with one name the last wins.
        const qsizetype equals = pair.indexOf('=');
        QByteArray name = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // Must come before the percent-decoding: "a%2Bb+c" becomes "a%2Bb c" and then "a+b c". The
        // other way round, the encoded plus would turn into a space as well.
        name.replace('+', ' ');
        value.replace('+', ' ');
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

} // namespace

MockOAuthProvider::MockOAuthProvider(QObject *parent) : QTcpServer(parent) {}

bool MockOAuthProvider::start()
{
    // Port 0 lets the system choose a free port, so the two URLs are usable only after this has
    // succeeded.
    return listen(QHostAddress::LocalHost, 0);
}

QString MockOAuthProvider::authorizeUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/authorize").arg(serverPort());
}

QString MockOAuthProvider::tokenUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/token").arg(serverPort());
}

// One counter serves all kinds, so no two tokens are equal; the first code starts with "code-1-".
// The hash covers just the number and the kind, so the same order of requests gives the same
// tokens in every run.
QString MockOAuthProvider::newToken(const char *kind)
{
    const int number = ++m_issued;
    const QByteArray hash = QCryptographicHash::hash(QByteArray::number(number) + kind, QCryptographicHash::Sha1);
    return QStringLiteral("%1-%2-%3").arg(QLatin1String(kind)).arg(number).arg(QString::fromLatin1(hash.toHex().left(12)));
}

// Creates the socket itself and does not queue it, so nextPendingConnection() has nothing to
// return.
void MockOAuthProvider::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    // Shared with the lambda below, which keeps the buffer alive as long as the connection exists.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer->left(end);
        qsizetype length = 0;
        // Splitting at LF leaves a CR on the line, which trimmed() removes; 15 is the length of
        // "content-length:". Without that header the length stays 0 and the request is complete at
        // the blank line, as for a GET.
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buffer->size() < end + 4 + length)
            return;
        handle(socket, head, buffer->mid(end + 4, length));
        buffer->clear();
    });
}

void MockOAuthProvider::handle(QTcpSocket *socket, const QByteArray &head, const QByteArray &body)
{
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    const QUrl target(QString::fromLatin1(words.value(1)));
    if (words.value(0) == "GET" && target.path() == QLatin1String("/authorize")) {
        // Stored before the checks, so a test can also look at a request that was refused.
        lastAuthorize = target;
        const QUrlQuery query(target);
        const auto item = [&query](const char *name) {
            return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
        };
        QUrl redirect(item("redirect_uri"));
        QUrlQuery back;
        // A request that fails here gets a plain 400 and no redirect, so the client's redirect
        // address hears nothing.
        if (item("client_id") != clientId || item("response_type") != QLatin1String("code")
            || item("code_challenge_method") != QLatin1String("S256") || item("code_challenge").isEmpty()) {
            socket->write(response("400 Bad Request", "Content-Type: text/plain\r\n", "bad authorization request"));
            socket->disconnectFromHost();
            return;
        }
        switch (answer) {
        case Answer::Grant: {
            const QString code = newToken("code");
            m_codes.insert(code, Grant{item("code_challenge"), item("redirect_uri")});
            back.addQueryItem(QStringLiteral("code"), code);
            back.addQueryItem(QStringLiteral("state"), item("state"));
            break;
        }
        case Answer::Deny:
            back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
            back.addQueryItem(QStringLiteral("error_description"), QStringLiteral("The user declined"));
            back.addQueryItem(QStringLiteral("state"), item("state"));
            break;
        case Answer::WrongState:
            // This code is not entered in m_codes, so a client that ignores the wrong state and
            // redeems it gets invalid_grant.
            back.addQueryItem(QStringLiteral("code"), newToken("code"));
            back.addQueryItem(QStringLiteral("state"), QStringLiteral("not-the-state-sent"));
            break;
        }
        redirect.setQuery(back);
        socket->write(response("302 Found", "Location: " + redirect.toEncoded() + "\r\n", QByteArray()));
        // Closes only after the bytes already written have gone out.
        socket->disconnectFromHost();
        return;
    }
    if (words.value(0) == "POST" && target.path() == QLatin1String("/token")) {
        QByteArray status = "200 OK";
        const QByteArray answerBody = token(formFields(body), &status);
        socket->write(response(status, "Content-Type: application/json\r\n", answerBody));
        socket->disconnectFromHost();
        return;
    }
    socket->write(response("404 Not Found", "Content-Type: text/plain\r\n", "not found"));
    socket->disconnectFromHost();
}

QByteArray MockOAuthProvider::token(const QHash<QString, QString> &form, QByteArray *status)
{
    const QString grant = form.value(QStringLiteral("grant_type"));
    // Sets the status, logs the request and builds the body in one go, for example
    // "authorization_code:invalid_grant" in tokenRequests. Success is logged at the end, so each
    // call adds exactly one entry.
    const auto refuse = [this, status, &grant](const char *error, const char *description) {
        *status = "400 Bad Request";
        tokenRequests << grant + QLatin1Char(':') + QLatin1String(error);
        return jsonError(error, description);
    };
    if (form.value(QStringLiteral("client_id")) != clientId
        || form.value(QStringLiteral("client_secret")) != clientSecret)
        return refuse("invalid_client", "Unknown client or wrong secret.");
    QJsonObject answerJson;
    if (grant == QLatin1String("authorization_code")) {
        const QString code = form.value(QStringLiteral("code"));
        if (!m_codes.contains(code))
            return refuse("invalid_grant", "The code is unknown or used.");
        // Taken out before the checks below, so an exchange that fails them uses up the code too
        // and a second try finds it unknown.
        const Grant issuedFor = m_codes.take(code);   // a code serves once
        // The S256 form of the verifier: its 32 hash bytes make 43 base64url characters. With the
        // padding "=" left on, no challenge would match.
        const QByteArray challenge =
            QCryptographicHash::hash(form.value(QStringLiteral("code_verifier")).toLatin1(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (QString::fromLatin1(challenge) != issuedFor.challenge)
            return refuse("invalid_grant", "PKCE verification failed.");
        if (form.value(QStringLiteral("redirect_uri")) != issuedFor.redirect)
            return refuse("invalid_grant", "The redirect_uri differs from the authorization request.");
        const QString refresh = newToken("refresh");
        refreshTokens.insert(refresh);
        answerJson.insert(QStringLiteral("refresh_token"), refresh);
    } else if (grant == QLatin1String("refresh_token")) {
        // A refresh token stays valid after use, and this answer carries no new one, so the client
        // has to keep the one it has.
        if (refuseRefresh || !refreshTokens.contains(form.value(QStringLiteral("refresh_token"))))
            return refuse("invalid_grant", "AADSTS70008: The refresh token has expired due to inactivity.\r\nTrace ID: 1");
    } else {
        return refuse("unsupported_grant_type", "Unknown grant type.");
    }
    const QString access = newToken("access");
    accessTokens << access;
    answerJson.insert(QStringLiteral("access_token"), access);
    answerJson.insert(QStringLiteral("token_type"), QStringLiteral("Bearer"));
    answerJson.insert(QStringLiteral("expires_in"), 3600);
    tokenRequests << grant + QStringLiteral(":ok");
    return QJsonDocument(answerJson).toJson(QJsonDocument::Compact);
}
