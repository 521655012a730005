#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// An OAuth 2.0 authorization server for tests, on 127.0.0.1 in the test's
// own thread. GET /authorize answers 302 to the redirect_uri with a code and
// the state (or an error), as a browser would be sent on after the user
// agreed; POST /token takes the authorization_code grant (checking the
// client, the redirect and the PKCE verifier against the S256 challenge)
// and the refresh_token grant, and refuses anything else with invalid_grant
// or invalid_client, as the large providers do.
class MockOAuthProvider : public QTcpServer
{
    Q_OBJECT

public:
    explicit MockOAuthProvider(QObject *parent = nullptr);

    bool start();
    QString authorizeUrl() const;
    QString tokenUrl() const;

    QString clientId = QStringLiteral("vor-test-client");
    QString clientSecret;               // empty: a public client
    // What /authorize does with the next request.
    enum class Answer { Grant, Deny, WrongState };
    Answer answer = Answer::Grant;
    bool refuseRefresh = false;         // the refresh_token grant answers invalid_grant

    // Access tokens handed out, oldest first; the SMTP server accepts these.
    QStringList accessTokens;
    QSet<QString> refreshTokens;
    // Each /token request: its grant type, then "ok" or the error sent.
    QStringList tokenRequests;
    // The query of the last /authorize request.
    QUrl lastAuthorize;

    // The state of an access token: true when this provider issued it.
    bool issued(const QString &token) const { return accessTokens.contains(token); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Grant
    {
        QString challenge;
        QString redirect;
    };
    void handle(QTcpSocket *socket, const QByteArray &head, const QByteArray &body);
    QByteArray token(const QHash<QString, QString> &form, QByteArray *status);
    QString newToken(const char *kind);

    QHash<QString, Grant> m_codes;   // code -> what it was issued for
    int m_issued = 0;
};
