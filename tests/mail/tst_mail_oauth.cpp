// OAuth 2.0 for the mail: the sign-in against a mock provider (the test
// follows the authorization URL as a browser would), the fresh token of each
// session, the token command, and the SASL log-in against the scripted SMTP
// server that takes only the tokens the provider issued.

#include "payments/mail/MailOAuth.h"
#include "payments/mail/SmtpSession.h"
#include "tests/mail/MockOAuthProvider.h"
#include "tests/mail/ScriptedSmtpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

const QString kLogin = QStringLiteral("payroll@vor-ooh.example.org");
// Shared by two texts: the refused refresh, where it follows a line break, and the refused access
// token, where it follows a sentence. The text for an empty refresh token words the advice
// differently, so that test spells it out in full.
const QString kSignInAgain =
    QStringLiteral("Sign in again: VorControl > Email > \"Sign in\u2026\", or vorpay mail-signin.");

// Follows a URL as a browser would, redirects included; the reply is read
// once the event loop has run (the sign-in's wait runs it).
QNetworkReply *browse(QNetworkAccessManager &browser, const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The reply is a child of the manager and dies with it; signIn() has to read the page before
    // its local browser goes out of scope.
    return browser.get(request);
}

} // namespace

class MailOAuthTest : public QObject
{
    Q_OBJECT

private:
    // Replaced by init() before every test function and every data row, so tokens, recorded
    // requests and switches such as refuseRefresh never carry over from one row to the next.
    std::unique_ptr<MockOAuthProvider> m_provider;

    // Copies the mock's values at the moment of the call, so a test that changes clientSecret on
    // the mock must do so first. Tenant, scope, refresh token and token command are left for the
    // tests to fill in.
    OAuthSettings settings() const
    {
        OAuthSettings s;
        // The name picks the default scope and appears in the error texts; the URLs below send the
        // requests to the mock instead of the real service.
        s.provider = QStringLiteral("Microsoft");
        s.clientId = m_provider->clientId;
        s.clientSecret = m_provider->clientSecret;
        s.authorizeUrl = m_provider->authorizeUrl();
        s.tokenUrl = m_provider->tokenUrl();
        return s;
    }

    // A sign-in driven to its end; "" and the refresh token, or the reason.
    QString signIn(const OAuthSettings &s, QString *refreshToken, QUrl *url = nullptr, QByteArray *page = nullptr)
    {
        // Declared before the browser, so the flow is still there when the browser and its reply
        // are destroyed.
        OAuthSignIn flow(s, kLogin);
        const QString started = flow.start();
        if (!started.isEmpty())
            return started;
        // Handed out before finish(), so the caller has the URL even when the sign-in is refused
        // later.
        if (url)
            *url = flow.authorizationUrl();
        QNetworkAccessManager browser;
        // get() only starts the request. Nothing moves until finish() runs the event loop, which
        // serves the browser, the mock and the flow on this one thread.
        QNetworkReply *reply = browse(browser, flow.authorizationUrl());
        const QString result = flow.finish(10000, refreshToken);
        // finish() can return before the browser has received its whole page, hence the second
        // wait. After 5 s without an end, *page stays as it was and the caller's check of the text
        // fails. Without a page argument there is no wait.
        if (page && QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000))
            *page = reply->readAll();
        return result;
    }

private Q_SLOTS:
    void init()
    {
        m_provider = std::make_unique<MockOAuthProvider>();
        if (!m_provider->start())
            VOR_SKIP_UNLESS_CI("no mock OAuth provider on 127.0.0.1");
    }
    void cleanup() { m_provider.reset(); }

    // The last check takes 14 bytes, the exact length of "n,a=a=2Cb=3Dc,". It also catches escapes
    // done in the wrong order: replacing "," before "=" would turn "a,b=c" into "a=3D2Cb=3Dc".
    void saslResponses()
    {
        // The literal is split after \x01 because a hex escape takes in every hex digit that
        // follows: in "\x01auth" the "a" would become part of the escape.
        QCOMPARE(xoauth2Response(QStringLiteral("a@b.org"), QStringLiteral("TOK")),
                 QByteArray("user=a@b.org\x01" "auth=Bearer TOK\x01\x01"));
        QCOMPARE(oauthBearerResponse(QStringLiteral("a@b.org"), QStringLiteral("smtp.b.org"), 587, QStringLiteral("TOK")),
                 QByteArray("n,a=a@b.org,\x01" "host=smtp.b.org\x01" "port=587\x01" "auth=Bearer TOK\x01\x01"));
        // The GS2 header escapes "," and "=" in the name.
        QCOMPARE(oauthBearerResponse(QStringLiteral("a,b=c"), QStringLiteral("h"), 25, QStringLiteral("T")).left(14),
                 QByteArray("n,a=a=2Cb=3Dc,"));
    }

    void endpoints_data()
    {
        // Values are streamed into a row in the order of these columns; a plain string literal
        // arrives as a QString.
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<QString>("tokenUrl");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("expectedAuthorize");   // or the error
        QTest::addColumn<QString>("expectedToken");
        QTest::addColumn<QString>("expectedScope");

        const QString ms = QStringLiteral("https://login.microsoftonline.com/");
        // An empty tenant becomes "organizations" in both URLs.
        QTest::newRow("Microsoft, default tenant") << "Microsoft" << "" << "" << ""
                                                   << ms + "organizations/oauth2/v2.0/authorize"
                                                   << ms + "organizations/oauth2/v2.0/token"
                                                   << "https://outlook.office.com/SMTP.Send offline_access";
        // The lower-case name must find the same provider, and the tenant replaces "organizations"
        // in both paths.
        QTest::newRow("Microsoft, own tenant") << "microsoft" << "vor-ooh.example.org" << "" << ""
                                               << ms + "vor-ooh.example.org/oauth2/v2.0/authorize"
                                               << ms + "vor-ooh.example.org/oauth2/v2.0/token"
                                               << "https://outlook.office.com/SMTP.Send offline_access";
        QTest::newRow("Google") << "Google" << "" << "" << "" << "https://accounts.google.com/o/oauth2/v2/auth"
                                << "https://oauth2.googleapis.com/token" << "https://mail.google.com/";
        // A configured scope replaces the default as a whole; it is not appended to it.
        QTest::newRow("Google, scope overridden") << "Google" << "" << "" << "https://mail.google.com/ openid"
                                                  << "https://accounts.google.com/o/oauth2/v2/auth"
                                                  << "https://oauth2.googleapis.com/token"
                                                  << "https://mail.google.com/ openid";
        // Custom has no built-in URLs. Both are absent here, and the error names the authorize
        // URL. The scope "x" is given, yet the resolved scope is expected to be empty, since a
        // failure fills in no endpoints.
        QTest::newRow("Custom without URLs") << "Custom" << "" << "" << "x"
                                             << "[EMail] OAuthAuthorizeURL is missing or not a web address" << ""
                                             << "";
        QTest::newRow("unknown provider")
            << "Yahoo" << "" << "" << ""
            << "Unknown OAuth provider \"Yahoo\" ([EMail] OAuthProvider: Microsoft, Google or Custom)" << "" << "";
    }
    void endpoints()
    {
        QFETCH(QString, provider);
        QFETCH(QString, tenant);
        QFETCH(QString, tokenUrl);
        QFETCH(QString, scope);
        QFETCH(QString, expectedAuthorize);
        QFETCH(QString, expectedToken);
        QFETCH(QString, expectedScope);
        OAuthSettings s;
        s.provider = provider;
        s.tenant = tenant;
        s.tokenUrl = tokenUrl;
        s.scope = scope;
        s.clientId = QStringLiteral("id");
        OAuthEndpoints e;
        QString error;
        const bool ok = resolveOAuthEndpoints(s, &e, &error);
        // One comparison serves both outcomes: on failure the column holds the error text, and the
        // two checks below then require token and scope to be still empty.
        QCOMPARE(ok ? e.authorize.toString() : error, expectedAuthorize);
        QCOMPARE(e.token.toString(), expectedToken);
        QCOMPARE(e.scope, expectedScope);
    }

    // The whole sign-in: PKCE and state on the way out, the code exchanged
    // with the verifier, a refresh token kept; the page the browser ends on
    // says so. With a client secret too.
    void signInGetsARefreshToken_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("public client") << QString();
        // The characters + / = & have a meaning in a form body: sent raw, "&" would end the value
        // and "+" would be read as a space. The exchange succeeds only if the secret is encoded
        // properly.
        QTest::newRow("client with a secret") << QStringLiteral("s3cr+t/=&x");
    }
    void signInGetsARefreshToken()
    {
        QFETCH(QString, secret);
        // Must come before settings(), which copies the secret into the client's side, so that
        // both sides agree.
        m_provider->clientSecret = secret;
        QString refresh;
        QUrl url;
        QByteArray page;
        // Success is an empty text; QCOMPARE treats a null and an empty QString as equal.
        QCOMPARE(signIn(settings(), &refresh, &url, &page), QString());
        QVERIFY(m_provider->refreshTokens.contains(refresh));
        // Checked before fetchMailAccessToken() below, which adds a request of its own to this
        // list.
        QCOMPARE(m_provider->tokenRequests, QStringList{QStringLiteral("authorization_code:ok")});
        QVERIFY2(page.contains("Vor Payments has the sign-in"), page.constData());

        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        // settings() sets no scope, so this is the Microsoft default, although the URLs are the
        // mock's.
        QCOMPARE(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
                 QStringLiteral("https://outlook.office.com/SMTP.Send offline_access"));
        QCOMPARE(query.queryItemValue(QStringLiteral("login_hint"), QUrl::FullyDecoded), kLogin);
        const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        // The redirect goes to a listener on this machine. QUrl::port() gives -1 when the URL
        // names no port, so the check for > 0 also proves that one is there.
        QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(redirect.path(), QStringLiteral("/"));
        QVERIFY(redirect.port() > 0);
        QVERIFY(query.queryItemValue(QStringLiteral("state")).size() >= 16);
        // Nothing secret rides in the URL a browser shows.
        if (!secret.isEmpty())
            QVERIFY(!url.toString().contains(QString::fromLatin1(QUrl::toPercentEncoding(secret))));

        // The refresh token gives a session its access token.
        OAuthSettings s = settings();
        s.refreshToken = refresh;
        QString token;
        QCOMPARE(fetchMailAccessToken(s, &token), QString());
        QVERIFY(m_provider->issued(token));
    }

    void signInRefused_data()
    {
        // The enum travels as an int, which QtTest can store without a metatype declaration; the
        // test casts it back.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user declines") << int(MockOAuthProvider::Answer::Deny) << QString()
                                       << QStringLiteral("Microsoft refused the sign-in: access_denied (The user declined)");
        QTest::newRow("state of another sign-in")
            << int(MockOAuthProvider::Answer::WrongState) << QString()
            << QStringLiteral("The answer from Microsoft does not belong to this sign-in (its state differs); nothing"
                              " was saved.");
        // /authorize takes the client; /token checks its secret as well.
        QTest::newRow("exchange refused") << int(MockOAuthProvider::Answer::Grant) << QStringLiteral("wrong-secret")
                                          << QStringLiteral("Microsoft refused the sign-in: invalid_client (Unknown"
                                                            " client or wrong secret.)");
    }
    void signInRefused()
    {
        QFETCH(int, answer);
        QFETCH(QString, secret);
        QFETCH(QString, expected);
        m_provider->answer = MockOAuthProvider::Answer(answer);
        OAuthSettings s = settings();
        // Changes only the client's copy; the mock keeps its own secret, which is what makes
        // "wrong-secret" wrong.
        s.clientSecret = secret;
        QString refresh;
        QCOMPARE(signIn(s, &refresh), expected);
        // A refusal must leave the output untouched, and the mock must not have issued a refresh
        // token either.
        QCOMPARE(refresh, QString());
        QVERIFY(m_provider->refreshTokens.isEmpty());
    }

    // No browser opens the URL, so finish() runs into its limit; the 1000 ms appear in the text as
    // "1 s".
    void signInTimesOut()
    {
        OAuthSignIn flow(settings(), kLogin);
        QCOMPARE(flow.start(), QString());
        QString refresh;
        QCOMPARE(flow.finish(1000, &refresh),
                 QStringLiteral("No answer from the browser within 1 s; nothing was saved."));
    }

    void refusedRefreshSaysSignInAgain()
    {
        m_provider->refuseRefresh = true;
        OAuthSettings s = settings();
        s.refreshToken = QStringLiteral("refresh-old");
        QString token;
        QCOMPARE(fetchMailAccessToken(s, &token),
                 QStringLiteral("Microsoft refused the saved mail sign-in: invalid_grant (AADSTS70008: The refresh"
                                " token has expired due to inactivity.)\n")
                     + kSignInAgain);
        QCOMPARE(token, QString());
        // refuseRefresh is still set, so the different text shows that an empty refresh token is
        // reported as such and not as a refusal by the provider.
        s.refreshToken.clear();
        QCOMPARE(fetchMailAccessToken(s, &token),
                 QStringLiteral("Not signed in to Microsoft for mail ([EMail] OAuthRefreshToken is empty).\nSign in:"
                                " VorControl > Email > \"Sign in\u2026\", or vorpay mail-signin."));
    }

    void tokenCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("error");
        // Start of every error text below; the second "failed" in some rows belongs to the reason,
        // not to this prefix.
        const QString failed = QStringLiteral("The mail token command ([EMail] OAuthTokenCommand) ");
        // On success the second line of stdout and all of stderr are ignored. The doubled
        // backslashes leave \n for the shell's printf to turn into line breaks.
        QTest::newRow("first line is the token") << "printf 'ya29.tok\\nsecond\\n'; echo note >&2" << "ya29.tok"
                                                 << "";
        // Only the first line of stderr goes into the error; "more" is dropped.
        QTest::newRow("non-zero exit") << "echo 'token: refused by the keyring' >&2; echo more >&2; exit 3" << ""
                                       << failed + "failed (exit status 3): token: refused by the keyring";
        // An empty first line is not skipped: "tok" on the second line does not count, even though
        // the command exits with 0.
        QTest::newRow("empty first line") << "echo; echo tok; echo 'not signed in' >&2" << ""
                                          << failed + "printed no token: not signed in";
        // With nothing on stderr the text ends after the status, without a colon.
        QTest::newRow("silent failure") << "exit 1" << "" << failed + "failed (exit status 1)";
        // What the command wrote before the limit still reaches the error text.
        QTest::newRow("too slow") << "echo waiting >&2; sleep 10" << ""
                                  << failed + "did not finish within 1 s: waiting";
    }
    void tokenCommand()
    {
        QFETCH(QString, command);
        QFETCH(QString, token);
        QFETCH(QString, error);
        QString got;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(runTokenCommand(command, &got, 1000), error);
        QCOMPARE(got, token);
        // The limit is 1 s and the slow command sleeps for 10 s; staying under 5 s shows that the
        // call did not wait for the sleep to end, with room for a slow machine.
        QVERIFY(timer.elapsed() < 5000);
    }

    // A session with OAuth 2.0: a fresh token from the provider, then the
    // mechanism the server offers, the token masked on the status line.
    void sessionLogsInWithTheToken_data()
    {
        QTest::addColumn<QString>("ehloAnswer");
        QTest::addColumn<QString>("mechanism");
        // OAUTHBEARER comes last in the server's list and is still chosen, so the client's
        // preference decides and not the server's order.
        QTest::newRow("OAUTHBEARER offered") << "250-mail\n250-PIPELINING\n250 AUTH LOGIN XOAUTH2 OAUTHBEARER"
                                             << "OAUTHBEARER";
        QTest::newRow("XOAUTH2 only") << "250-mail\n250 AUTH LOGIN XOAUTH2" << "XOAUTH2";
        // Here the mechanisms follow "AUTH=" instead of "AUTH ", and the first one is joined to
        // the equals sign.
        QTest::newRow("older AUTH= form") << "250-mail\n250 AUTH=XOAUTH2 OAUTHBEARER" << "OAUTHBEARER";
    }
    void sessionLogsInWithTheToken()
    {
        QFETCH(QString, ehloAnswer);
        QFETCH(QString, mechanism);
        QString refresh;
        // A real sign-in supplies a refresh token the mock knows; it also accounts for the
        // authorization_code entry in the request list below.
        QCOMPARE(signIn(settings(), &refresh), QString());

        ScriptedSmtpServer smtp;
        if (!smtp.start())
            VOR_SKIP_UNLESS_CI("no test server on 127.0.0.1");
        // Both parts must match: the address inside the SASL response and a token this provider
        // issued.
        smtp.acceptToken = [this](const QString &login, const QString &token) {
            return login == kLogin && m_provider->issued(token);
        };
        smtp.addScript({QStringLiteral("220 ready"), ehloAnswer, ScriptedSmtpServer::OAuth});
        // Declared before the session, whose callback holds a reference to it, so it outlives the
        // session.
        QStringList status;
        SmtpSession session([&status](const QString &text) { status << text; });
        MailServerSettings s;
        s.server = QStringLiteral("127.0.0.1");
        s.port = smtp.port();
        s.login = kLogin;
        s.auth = QStringLiteral("OAuth2");
        s.oauth = settings();
        s.oauth.refreshToken = refresh;
        QCOMPARE(session.ConnectMailServer(s), QString());
        // The mechanism is compared on both sides: what the session reports and what the server
        // received.
        QCOMPARE(session.authMechanism(), mechanism);
        QCOMPARE(smtp.oauthMechanism, mechanism);
        QCOMPARE(smtp.oauthLogin, kLogin);
        // Each session asks for a token of its own.
        QCOMPARE(m_provider->tokenRequests,
                 (QStringList{QStringLiteral("authorization_code:ok"), QStringLiteral("refresh_token:ok")}));
        // The login line comes before the token request. The extra parentheses keep the commas
        // inside the braces from splitting the macro's arguments.
        QCOMPARE(status.mid(0, 2), (QStringList{QStringLiteral("Logging in to 127.0.0.1"),
                                                QStringLiteral("Getting an access token for ") + kLogin}));
        QVERIFY(status.contains(QStringLiteral("C: ****")));
        for (const QString &text : std::as_const(status)) {
            QVERIFY2(!text.contains(m_provider->accessTokens.last()), qPrintable(text));
            // The check above finds only the plain token, and SASL responses travel in base64. So
            // no client line may show an AUTH command at all; "C: ****" stands in for it.
            QVERIFY2(!text.contains(QLatin1String("AUTH ")) || !text.startsWith(QLatin1String("C: ")), qPrintable(text));
        }
    }

    // A token the server does not take: the 334 challenge is answered with
    // the mechanism's dummy response, and the text gives the final reply and
    // the decoded status, then what to do.
    void refusedTokenGivesTheLoginText_data()
    {
        QTest::addColumn<QString>("ehloAnswer");
        QTest::addColumn<QString>("dummy");
        QTest::addColumn<QString>("tokenCommand");
        QTest::addColumn<QString>("advice");
        const QString signInAgain = QStringLiteral("The mail server refused the access token for %1. ").arg(kLogin)
                                    + kSignInAgain;
        // "AQ==" is base64 for the single byte 0x01, the dummy that OAUTHBEARER expects; for
        // XOAUTH2 it is an empty line.
        QTest::newRow("OAUTHBEARER") << "250-mail\n250 AUTH OAUTHBEARER" << "AQ==" << "" << signInAgain;
        QTest::newRow("XOAUTH2") << "250-mail\n250 AUTH XOAUTH2" << "" << "" << signInAgain;
        // With a token command the advice names that setting and leaves out the hint to sign in
        // again, because the token did not come from a saved sign-in.
        QTest::newRow("token command")
            << "250-mail\n250 AUTH XOAUTH2" << "" << "echo stale-token"
            << QStringLiteral("The mail server refused the access token of [EMail] OAuthTokenCommand for %1.").arg(kLogin);
    }
    void refusedTokenGivesTheLoginText()
    {
        QFETCH(QString, ehloAnswer);
        QFETCH(QString, dummy);
        QFETCH(QString, tokenCommand);
        QFETCH(QString, advice);
        ScriptedSmtpServer smtp;
        if (!smtp.start())
            VOR_SKIP_UNLESS_CI("no test server on 127.0.0.1");
        smtp.acceptToken = [](const QString &, const QString &) { return false; };
        smtp.addScript({QStringLiteral("220 ready"), ehloAnswer, ScriptedSmtpServer::OAuth});
        // Makes the refresh token valid without a sign-in, so the provider grants an access token
        // and the refusal comes from the mail server alone.
        m_provider->refreshTokens.insert(QStringLiteral("refresh-1"));
        SmtpSession session;
        MailServerSettings s;
        s.server = QStringLiteral("127.0.0.1");
        s.port = smtp.port();
        s.login = kLogin;
        s.auth = QStringLiteral("OAuth2");
        s.oauth = settings();
        s.oauth.refreshToken = QStringLiteral("refresh-1");
        // The refresh token stays set in all rows; the last row shows that a token command takes
        // precedence over it.
        s.oauth.tokenCommand = tokenCommand;
        // Three parts in one text: the server's final 535 reply, the status 401 taken from the
        // decoded challenge, and the advice after the line break.
        QCOMPARE(session.ConnectMailServer(s),
                 QStringLiteral("Login to SMTP Server failed - incorrect authentication: 535 5.7.8 Username and"
                                " Password not accepted (status 401)\n")
                     + advice);
        // The dummy is the last line the server received, so the session sends no further command
        // after the refusal.
        QCOMPARE(smtp.lines().last(), dummy);
        QVERIFY(!session.isConnected());
    }

    // A refused refresh stops before the mail server is contacted.
    void refusedRefreshNeverConnects()
    {
        // The server does listen, so the count of 0 connections at the end means that none was
        // tried, not that one failed.
        ScriptedSmtpServer smtp;
        if (!smtp.start())
            VOR_SKIP_UNLESS_CI("no test server on 127.0.0.1");
        m_provider->refuseRefresh = true;
        SmtpSession session;
        MailServerSettings s;
        s.server = QStringLiteral("127.0.0.1");
        s.port = smtp.port();
        s.login = kLogin;
        s.auth = QStringLiteral("OAuth2");
        s.oauth = settings();
        s.oauth.refreshToken = QStringLiteral("refresh-gone");
        const QString error = session.ConnectMailServer(s);
        // Only the start and the end are compared; refusedRefreshSaysSignInAgain() checks the
        // whole text.
        QVERIFY2(error.startsWith(QLatin1String("Microsoft refused the saved mail sign-in: invalid_grant")),
                 qPrintable(error));
        QVERIFY(error.endsWith(kSignInAgain));
        QCOMPARE(smtp.connections(), 0);
    }
};

// Guiless gives a QCoreApplication, which has the event loop the sockets need but requires no
// display. The moc file is included after the class because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(MailOAuthTest)
#include "tst_mail_oauth.moc"
