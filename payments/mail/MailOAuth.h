#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

struct PaymentSettings;

// How the mail session signs in ([EMail] Auth).
enum class MailAuth {
    Login,    // key missing or "Login": AUTH LOGIN with Login and Password
    OAuth2,   // an OAuth 2.0 access token for the mailbox Login
};
// "" and "Login" give Login, "OAuth2" OAuth2 (letter case aside); another
// text gives nothing.
std::optional<MailAuth> mailAuthFromText(const QString &text);
QString mailAuthText(MailAuth auth);

// The OAuth 2.0 keys of [EMail], secrets in clear (in memory only).
struct OAuthSettings
{
    QString provider;       // "Microsoft", "Google" or "Custom"
    QString tenant;         // Microsoft; empty: "organizations"
    QString clientId;
    QString clientSecret;   // may be empty (a public client)
    QString authorizeUrl;   // empty: the provider's own
    QString tokenUrl;
    QString scope;
    QString refreshToken;   // written by the sign-in
    QString tokenCommand;   // when set, used instead of the refresh token

    static OAuthSettings from(const PaymentSettings &settings);
};

// Where a provider signs in and what it grants.
struct OAuthEndpoints
{
    QString provider;   // as the user knows it: "Microsoft", "Google", or the token URL's host
    QUrl authorize;
    QUrl token;
    QString scope;
};

// The built-in endpoints and scope of the known providers, with the URL and
// scope keys in their place where set. False with the reason when the
// provider is unknown or a Custom one lacks a URL or scope.
bool resolveOAuthEndpoints(const OAuthSettings &settings, OAuthEndpoints *endpoints, QString *error);

// The texts the SASL mechanisms send, before base64.
QByteArray xoauth2Response(const QString &login, const QString &token);
QByteArray oauthBearerResponse(const QString &login, const QString &host, int port, const QString &token);

// A fresh access token for a session: from the token command when one is
// set, otherwise from the refresh token. Returns "" and the token, or the
// text for the user. Waits run a local event loop, as the session's do.
QString fetchMailAccessToken(const OAuthSettings &settings, QString *token, int timeoutMs = 20000);

// Runs the command through /bin/sh -c; the first line of its standard
// output is the token. A non-zero exit, an empty line or a time-out is an
// error quoting the first line of its standard error.
QString runTokenCommand(const QString &command, QString *token, int timeoutMs = 20000);

// The authorization-code sign-in for a native program: PKCE (S256), a
// state, and a redirect to http://127.0.0.1:PORT/ on a free port, where
// this object takes the browser's answer. The caller opens the URL in a
// browser (or prints it), then waits.
class OAuthSignIn
{
public:
    explicit OAuthSignIn(const OAuthSettings &settings, const QString &login = QString());
    ~OAuthSignIn();
    OAuthSignIn(const OAuthSignIn &) = delete;
    OAuthSignIn &operator=(const OAuthSignIn &) = delete;

    // Listens on the loopback port and makes the URL; "" or the reason.
    QString start();
    QUrl authorizationUrl() const;
    const QString &providerName() const;

    // Waits for the redirect (at most timeoutMs), checks it and exchanges
    // the code. Returns "" with the refresh token in *refreshToken, or the
    // reason: denied by the user, a state that is not this sign-in's, no
    // answer in time, a refused exchange.
    QString finish(int timeoutMs, QString *refreshToken);
    // Ends a wait of finish() early (a window closed).
    void cancel();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
