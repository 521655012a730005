/*
 * Drives the mail settings window as a user would and checks what it shows, what it writes to the
 * ini file and what it sends. Each test writes a VorPayments.ini into a temporary folder, opens a
 * SettingsEditorWindow on it, finds controls by object name and reads the file back. The recorders
 * for messages and file dialogs take the place of boxes that would wait for a user. For a sign-in,
 * http URLs go to FakeBrowser, whose request to MockOAuthProvider is redirected back to the
 * window, so the URL handler must be set before the click. The servers share the test's thread and
 * answer while the click is being handled.
 */
#include "common/settings/IniFile.h"
#include "common/settings/SecretProtection.h"
#include "control/SettingsEditorWindow.h"
#include "tests/mail/MockOAuthProvider.h"
#include "tests/mail/ScriptedSmtpServer.h"
#include "tests/support/RecordingFileDialogs.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestFiles.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTabWidget>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Stands in for the browser: follows the URL the window opens, redirects
// included, as a browser would after the user agreed.
class FakeBrowser : public QObject
{
    Q_OBJECT
public:
    // A member and not a local of open(), because it has to outlive the requests that are still
    // running when open() returns.
    QNetworkAccessManager network;
    // The addresses as the window gave them; the targets of redirects are not added.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices finds this by the name "open" given as a string, so it must stay a slot
    // that takes one QUrl. It starts the request and returns; the answer arrives through the event
    // loop.
    void open(const QUrl &url)
    {
        opened << url;
        QNetworkRequest request(url);
        // The 302 from /authorize has to be followed: the code reaches the window with that second
        // request. This policy takes http to http, but would not go from https down to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = network.get(request);
        // Nobody reads the page that comes back, so the reply just deletes itself when it is done.
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
};

// The mail settings of VorControl's Email tab: the security choice, the CA
// file, OAuth 2.0 and its sign-in, and the Test Connection button.
class MailControlTest : public QObject
{
    Q_OBJECT

private:
    // Finds a control by type and object name at any depth of the window. A missing one ends the
    // whole run through qFatal, so callers use the result without a null check.
    template <typename T>
    static T *child(const SettingsEditorWindow &window, const char *name)
    {
        T *widget = window.findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

    // The access key of a caption in lower case, or a null string when it has none. "Securit&y:"
    // gives "y"; in "A && &B" the pair is a plain ampersand and the key is "b".
    static QString mnemonic(const QString &text)
    {
        // The loop ends one short of the last character, so i + 1 stays in range and a "&" at the
        // very end counts as no key.
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text.at(i) != QLatin1Char('&'))
                continue;
            if (text.at(i + 1) != QLatin1Char('&'))
                return text.at(i + 1).toLower();
            // Steps over the second "&" of the pair. Without this "&&File" would give "f", though
            // it has no access key.
            ++i;
        }
        return QString();
    }

    // A window set up for OAuth 2.0 against the mock provider.
    static void chooseOAuth(SettingsEditorWindow &window, const MockOAuthProvider &provider)
    {
        child<QCheckBox>(window, "cbAuth")->setChecked(true);
        // Index 1 is OAuth 2.0, saved as "Auth=OAuth2"; index 0 is the login with a password.
        child<QComboBox>(window, "cbAuthMethod")->setCurrentIndex(1);
        child<QLineEdit>(window, "edLogin")->setText(QStringLiteral("payroll@vor-ooh.example.org"));
        // Chosen before the two URLs are typed, so that the mock's addresses stand whatever the
        // choice puts into those boxes.
        child<QComboBox>(window, "cbOAuthProvider")->setCurrentText(QStringLiteral("Microsoft"));
        child<QLineEdit>(window, "edOAuthClientId")->setText(provider.clientId);
        child<QLineEdit>(window, "edOAuthAuthorizeURL")->setText(provider.authorizeUrl());
        child<QLineEdit>(window, "edOAuthTokenURL")->setText(provider.tokenUrl());
    }

private Q_SLOTS:
    // Test mode moves the user's own data and settings folders to test locations for the whole
    // run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The new inputs have captions with access keys, no two alike on the
    // Email tab (only the page shown takes its keys), and the OAuth rows fit
    // in the fixed window when shown.
    void oauthRowsHaveAccessKeysAndFit()
    {
        QTemporaryDir dir;
        // With OAuth2 already in the file the window has to open with the OAuth rows shown,
        // without any click.
        const QString path = writeTestFile(dir, QStringLiteral("VorPayments.ini"), "[EMail]\nAuth=OAuth2\nLogin=a@b.org\n");
        RecordingMessageService messages;
        SettingsEditorWindow window(path, messages);
        window.show();
        auto *tabs = child<QTabWidget>(window, "PageControl1");
        // The page must be the current tab before anything is measured: isVisible() is false for
        // controls on a page that is not shown.
        tabs->setCurrentWidget(child<QWidget>(window, "Email"));
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QMap<QString, QString> keys;   // access key -> caption
        // QVERIFY2 returns from the lambda alone, so after a clash the loops go on with the next
        // caption while the failure is recorded. The map holds the earlier caption, so the message
        // can name both.
        const auto take = [&keys](const QString &text) {
            const QString key = mnemonic(text);
            if (key.isEmpty())
                return;
            QVERIFY2(!keys.contains(key), qPrintable(text + QStringLiteral(" and ") + keys.value(key)));
            keys.insert(key, text);
        };
        QWidget *page = child<QWidget>(window, "Email");
        // findChildren also returns hidden labels, so rows that are not shown at the moment must
        // have keys of their own too.
        for (const QLabel *l : page->findChildren<QLabel *>())
            take(l->text());
        // Check boxes are QAbstractButtons as well, so their captions are taken here.
        for (const QAbstractButton *b : page->findChildren<QAbstractButton *>())
            take(b->text());
        for (const QGroupBox *g : page->findChildren<QGroupBox *>())
            take(g->title());

        for (const char *name : {"cbAuthMethod", "cbOAuthProvider", "edOAuthTenant", "edOAuthClientId",
                                 "edOAuthClientSecret", "edOAuthAuthorizeURL", "edOAuthTokenURL", "edOAuthScope",
                                 "edCAFile"}) {
            QWidget *input = child<QWidget>(window, name);
            // The buddy link is what moves the focus to the input when the access key is pressed,
            // so the caption is found through it and not by its text or place.
            QLabel *caption = nullptr;
            for (QLabel *l : window.findChildren<QLabel *>())
                if (l->buddy() == input)
                    caption = l;
            QVERIFY2(caption && !mnemonic(caption->text()).isEmpty(), name);
            QVERIFY2(input->isVisible(), name);
            // mapTo gives the place in the page's coordinates however deeply the input is nested.
            // contains() wants the whole rectangle inside the page, so a row cut off at the edge
            // fails.
            const QRect where(input->mapTo(page, QPoint(0, 0)), input->size());
            QVERIFY2(page->rect().contains(where), name);
        }
        // Buttons carry their own caption, so there is no buddy to look for.
        for (const char *name : {"btnOAuthSignIn", "btnCAFile"}) {
            auto *button = child<QPushButton>(window, name);
            QVERIFY2(!mnemonic(button->text()).isEmpty(), name);
            QVERIFY2(page->rect().contains(QRect(button->mapTo(page, QPoint(0, 0)), button->size())), name);
        }
        // The password has no place with OAuth 2.0.
        QVERIFY(!child<QLineEdit>(window, "edPassword")->isVisible());
        // Back to the password login without saving: the rows must change places as soon as the
        // box does.
        child<QComboBox>(window, "cbAuthMethod")->setCurrentIndex(0);
        QVERIFY(child<QLineEdit>(window, "edPassword")->isVisible());
        QVERIFY(!child<QWidget>(window, "pnlOAuth")->isVisible());
    }

    // Sign in… opens the browser; once it comes back the window says who is
    // signed in, and OK saves the refresh token protected. Test Connection
    // then logs in with a token from it.
    void signInThenSaveThenTestConnection()
    {
        MockOAuthProvider provider;
        ScriptedSmtpServer smtp;
        if (!provider.start() || !smtp.start())
            VOR_SKIP_UNLESS_CI("no test servers on 127.0.0.1");
        // Accepts the tokens this provider handed out, whatever the login. The lambda keeps a
        // reference, so provider is declared before smtp and outlives it.
        smtp.acceptToken = [&provider](const QString &, const QString &token) { return provider.issued(token); };
        // The greeting, the EHLO reply and the token check. The server offers both mechanisms, and
        // the test expects OAUTHBEARER to be picked even though XOAUTH2 comes first.
        smtp.addScript({QStringLiteral("220 ready"), QStringLiteral("250-mail\n250 AUTH XOAUTH2 OAUTHBEARER"),
                        ScriptedSmtpServer::OAuth});
        FakeBrowser browser;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");

        QTemporaryDir dir;
        const QByteArray stored("[EMail]\nServer=127.0.0.1\nSecurity=None\n");
        const QString path = writeTestFile(dir, QStringLiteral("VorPayments.ini"), stored);
        RecordingMessageService messages;
        SettingsEditorWindow window(path, messages);
        child<QLineEdit>(window, "edSMTPPort")->setText(QString::number(smtp.port()));
        chooseOAuth(window, provider);
        auto *status = child<QLabel>(window, "lblOAuthStatus");
        QCOMPARE(status->text(), QStringLiteral("Not signed in"));

        // The whole sign-in happens inside this click. The checks below do not wait, so the window
        // must have the provider's tokens by the time the click returns.
        QTest::mouseClick(child<QPushButton>(window, "btnOAuthSignIn"), Qt::LeftButton);
        // The handler belongs to the whole process and points at a local object, so it is taken
        // off as soon as the click is over.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(status->text(), QStringLiteral("Signed in as payroll@vor-ooh.example.org"));
        QCOMPARE(browser.opened.size(), 1);
        // The cbegin() calls below rely on this: the set holds exactly one token.
        QCOMPARE(provider.refreshTokens.size(), 1);
        QCOMPARE(readTestFile(path), stored);   // saved with OK only

        QVERIFY(window.save());
        const IniFile ini(path);
        const QString savedToken = ini.readString(QStringLiteral("EMail"), QStringLiteral("OAuthRefreshToken"));
        // Three checks together: the stored value is in protected form, it turns back into the
        // provider's token, and the plain token is nowhere in the file, under whatever key.
        QVERIFY(isProtectedSecret(savedToken));
        QCOMPARE(revealSecret(savedToken), *provider.refreshTokens.cbegin());
        QVERIFY(!readTestFile(path).contains(provider.refreshTokens.cbegin()->toUtf8()));
        QCOMPARE(ini.readString(QStringLiteral("EMail"), QStringLiteral("Auth")), QStringLiteral("OAuth2"));
        QCOMPARE(ini.readString(QStringLiteral("EMail"), QStringLiteral("OAuthClientId")), provider.clientId);
        QCOMPARE(ini.readString(QStringLiteral("EMail"), QStringLiteral("Login")),
                 QStringLiteral("payroll@vor-ooh.example.org"));

        QTest::mouseClick(child<QPushButton>(window, "btnTestConnection"), Qt::LeftButton);
        QCOMPARE(messages.shown, QStringList{QStringLiteral("Connection and login succeeded")});
        QCOMPARE(smtp.oauthMechanism, QStringLiteral("OAUTHBEARER"));
        // A token of its own for the session, from the saved refresh token.
        QCOMPARE(provider.tokenRequests,
                 (QStringList{QStringLiteral("authorization_code:ok"), QStringLiteral("refresh_token:ok")}));
        QVERIFY(provider.issued(smtp.oauthToken));
    }

    // A refusal shows the provider's error and description in the status label, and a later save
    // writes no refresh token.
    void refusedSignInIsShown()
    {
        MockOAuthProvider provider;
        if (!provider.start())
            VOR_SKIP_UNLESS_CI("no mock OAuth provider on 127.0.0.1");
        // The browser is still sent back to the window, but with an error where the code would be.
        provider.answer = MockOAuthProvider::Answer::Deny;
        FakeBrowser browser;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        QTemporaryDir dir;
        const QString path = writeTestFile(dir, QStringLiteral("VorPayments.ini"), "[EMail]\n");
        RecordingMessageService messages;
        SettingsEditorWindow window(path, messages);
        chooseOAuth(window, provider);
        QTest::mouseClick(child<QPushButton>(window, "btnOAuthSignIn"), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(child<QLabel>(window, "lblOAuthStatus")->text(),
                 QStringLiteral("Microsoft refused the sign-in: access_denied (The user declined)"));
        QVERIFY(window.save());
        // The default given here comes back when the key is absent, so this checks that save()
        // added no such key.
        QCOMPARE(IniFile(path).readString(QStringLiteral("EMail"), QStringLiteral("OAuthRefreshToken"),
                                          QStringLiteral("<missing>")),
                 QStringLiteral("<missing>"));
        // The label is the one place the refusal appears; neither the sign-in nor the save brings
        // up a message.
        QVERIFY(messages.shown.isEmpty());
    }

    // Browse… fills the CA file box; OK saves it. A file without the key
    // and an empty box gains none.
    void caFileIsChosenAndSaved()
    {
        QTemporaryDir dir;
        const QString path = writeTestFile(dir, QStringLiteral("VorPayments.ini"), "[EMail]\nServer=mail.example.org\n");
        RecordingMessageService messages;
        {
            // Saved untouched, to show that opening and saving adds no keys. The block destroys
            // this window before the next one opens the same file.
            SettingsEditorWindow window(path, messages);
            QVERIFY(window.save());
            QVERIFY(!readTestFile(path).contains("CAFile"));
            // The newline ties the match to the start of a line, so a longer key that ends in
            // "Auth" would not count.
            QVERIFY(!readTestFile(path).contains("\nAuth="));
            QVERIFY(!readTestFile(path).contains("OAuth"));
        }
        RecordingFileDialogs dialogs;
        // Queued before the click: the recorder returns this path in place of a dialog and keeps
        // the title it was asked with. The test creates no such file; the path is just text here.
        dialogs.answers << QStringLiteral("/etc/vor/ca.pem");
        SettingsEditorWindow window(path, messages);
        QTest::mouseClick(child<QPushButton>(window, "btnCAFile"), Qt::LeftButton);
        QCOMPARE(dialogs.asked, QStringList{QStringLiteral("CA file")});
        QCOMPARE(child<QLineEdit>(window, "edCAFile")->text(), QStringLiteral("/etc/vor/ca.pem"));
        QVERIFY(window.save());
        QCOMPARE(IniFile(path).readString(QStringLiteral("EMail"), QStringLiteral("CAFile")),
                 QStringLiteral("/etc/vor/ca.pem"));
        QVERIFY(messages.shown.isEmpty());
    }

    // A missing or unknown value shows as an empty box, and the file keeps what it had until an
    // entry is picked.
    void securityIsLoadedAndSaved_data()
    {
        QTest::addColumn<QByteArray>("stored");    // the EMail section's Security line, if any
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("choose");           // index to pick; -1 leaves the box alone
        QTest::addColumn<QString>("saved");
        const QString missing = QStringLiteral("<missing>");
        QTest::newRow("missing, untouched") << QByteArray() << QString() << -1 << missing;
        // An empty box and None are different states: None is written once it is picked, but not
        // assumed when the key is missing.
        QTest::newRow("missing, None chosen") << QByteArray() << QString() << 0 << QStringLiteral("None");
        QTest::newRow("SSL/TLS, untouched") << QByteArray("Security=SSL/TLS\n") << QStringLiteral("SSL/TLS") << -1
                                            << QStringLiteral("SSL/TLS");
        QTest::newRow("STARTTLS, None chosen") << QByteArray("Security=STARTTLS\n") << QStringLiteral("STARTTLS") << 0
                                               << QStringLiteral("None");
        // Read whatever the case of its letters, and saved in the list's own spelling even though
        // nobody touched the box.
        QTest::newRow("written in small letters") << QByteArray("Security=starttls\n") << QStringLiteral("STARTTLS")
                                                  << -1 << QStringLiteral("STARTTLS");
        // Not one of the three entries, so the box is empty, yet saving must not drop or replace
        // it.
        QTest::newRow("unknown value kept") << QByteArray("Security=TLS1.3\n") << QString() << -1
                                            << QStringLiteral("TLS1.3");
    }
    void securityIsLoadedAndSaved()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        QFETCH(int, choose);
        QFETCH(QString, saved);

        QTemporaryDir dir;
        const QString path = writeTestFile(dir, QStringLiteral("VorPayments.ini"),
                                           "[EMail]\nServer=mail.example.org\n" + stored);
        RecordingMessageService messages;
        SettingsEditorWindow window(path, messages);
        auto *security = child<QComboBox>(window, "cbSecurity");
        QCOMPARE(child<QLabel>(window, "Label17")->text(), QStringLiteral("Securit&y:"));
        QCOMPARE(security->count(), 3);
        QCOMPARE(security->currentText(), shown);
        // Passing -1 on would clear the box, and the untouched rows would no longer test an
        // untouched box.
        if (choose >= 0)
            security->setCurrentIndex(choose);
        QVERIFY(window.save());
        QCOMPARE(IniFile(path).readString(QStringLiteral("EMail"), QStringLiteral("Security"), QStringLiteral("<missing>")),
                 saved);
        QVERIFY(messages.shown.isEmpty());
    }

    // The button tries what stands in the boxes, not what the file holds, and saves nothing.
    void testConnectionUsesTheTypedValues_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<bool>("auth");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("sent");

        const QString ready = QStringLiteral("220 ready");
        const QString ehlo = QStringLiteral("250-mail\n250 AUTH LOGIN");
        const QStringList login{ScriptedSmtpServer::ehloLine(), QStringLiteral("AUTH LOGIN"),
                                QStringLiteral("dHlwZWQ="), QStringLiteral("dHlwZWQtcHc=")};   // "typed", "typed-pw"
        // After the greeting each reply answers one client line, so the four lines in login use up
        // the other four steps.
        QTest::newRow("login accepted") << QStringList{ready, ehlo, QStringLiteral("334 VXNlcm5hbWU6"),
                                                       QStringLiteral("334 UGFzc3dvcmQ6"), QStringLiteral("235 ok")}
                                        << true << QStringLiteral("Connection and login succeeded") << login;
        // With the check box off no AUTH line goes out, although the server offers it and both
        // login boxes are filled.
        QTest::newRow("no login") << QStringList{ready, ehlo} << false << QStringLiteral("Connection and login succeeded")
                                  << QStringList{ScriptedSmtpServer::ehloLine()};
        // The same four lines are sent; just the last reply differs, and its full text ends the
        // message shown.
        QTest::newRow("password refused")
            << QStringList{ready, ehlo, QStringLiteral("334 VXNlcm5hbWU6"), QStringLiteral("334 UGFzc3dvcmQ6"),
                           QStringLiteral("535 5.7.8 bad credentials")}
            << true << QStringLiteral("Login to SMTP Server failed - incorrect authentication: 535 5.7.8 bad credentials")
            << login;
    }
    void testConnectionUsesTheTypedValues()
    {
        QFETCH(QStringList, script);
        QFETCH(bool, auth);
        QFETCH(QString, message);
        QFETCH(QStringList, sent);

        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        server.addScript(script);
        QTemporaryDir dir;
        // Host, port, login and password all differ from what is typed below, so a session that
        // used a saved value would not match the expected lines.
        const QByteArray stored("[EMail]\nServer=mail.example.org\nSMTPPort=587\nLogin=saved\nPassword=saved-pw\n"
                                "Security=None\n");
        const QString path = writeTestFile(dir, QStringLiteral("VorPayments.ini"), stored);

        RecordingMessageService messages;
        SettingsEditorWindow window(path, messages);
        child<QLineEdit>(window, "edSMTPServer")->setText(QStringLiteral("127.0.0.1"));
        child<QLineEdit>(window, "edSMTPPort")->setText(QString::number(server.port()));
        child<QCheckBox>(window, "cbAuth")->setChecked(auth);
        child<QLineEdit>(window, "edLogin")->setText(QStringLiteral("typed"));
        child<QLineEdit>(window, "edPassword")->setText(QStringLiteral("typed-pw"));
        auto *button = child<QPushButton>(window, "btnTestConnection");
        QCOMPARE(button->text(), QStringLiteral("T&est Connection"));
        QTest::mouseClick(button, Qt::LeftButton);

        QCOMPARE(messages.shown, QStringList{message});
        QCOMPARE(server.lines(), sent);
        // The button can be used again after the test, also when the login was refused.
        QVERIFY(button->isEnabled());
        QCOMPARE(readTestFile(path), stored);   // nothing saved
    }
};

// Widgets need the QApplication this creates. The .moc include is needed because the Q_OBJECT
// classes are declared in a .cpp file.
QTEST_MAIN(MailControlTest)
#include "tst_mail_control.moc"
