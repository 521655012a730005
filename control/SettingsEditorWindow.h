#pragma once

#include "common/settings/SecretSettings.h"
#include <QDialog>
#include <QString>

#include "payments/mail/MailOAuth.h"

#include <memory>

class IniFile;
struct SettingKey;
class MessageService;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// The window of VorControl: six tabs that edit VorPayments.ini.
// The file is read when the window is made and written when OK is pressed;
// Cancel or the close box leave it untouched.
class SettingsEditorWindow : public QDialog
{
    Q_OBJECT

public:
    // The SQLite store VorPayments uses is appPaths()' file.
    SettingsEditorWindow(const QString &iniPath, MessageService &messages, QWidget *parent = nullptr);
    // storePath: the SQLite file the Database tab shows and tests.
    SettingsEditorWindow(const QString &iniPath, const QString &storePath, MessageService &messages,
                         QWidget *parent = nullptr);

    // The VorPayments.ini of VorPayments (see appPaths()); its folder is made
    // when missing.
    static QString defaultSettingsPath();

    const QString &settingsPath() const { return m_iniPath; }

    // Load (window created) and save (OK, without closing). save() returns
    // false after reporting a refused write; the window then stays open.
    void FormCreate();
    bool save();

public Q_SLOTS:
    void cbSuperannuationExit();   // enabling rule
    void memProFormaChange();      // six-line limit
    void BitBtn1Click();           // OK: save, then close
    void BitBtn2Click();           // Cancel: close without saving
    void btnTestConnectionClick(); // connect and log in with the mail values as typed
    void btnTestDatabaseClick();   // open the store with the Database values as typed
    void btnCAFileClick();         // choose the certificate authority's file
    void btnOAuthSignInClick();    // sign in with the provider in the browser (or cancel a sign-in under way)
    void reject() override;        // refused while a connection test runs

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool edSMTPPortKeyPress(const QString &typed) const;   // digit filter
    void reportWriteFailure(const QString &path);
    // Writes value to key, or leaves a missing key missing while value is
    // its default; false after reporting a refused write.
    bool keepText(IniFile &ini, const SettingKey &key, const QString &value);
    void buildWindow();
    // One function a tab: each makes its boxes and returns the page.
    QWidget *buildGeneralTab();
    QWidget *buildInvoiceTab();
    QWidget *buildEmailTab();
    QWidget *buildTextTab();
    QWidget *buildSoloTab();
    QWidget *buildDatabaseTab();
    bool saveDatabase(IniFile &ini);
    void setTestRunning(bool running);     // buttons and cursor while a test waits
    bool saveMail(IniFile &ini);
    OAuthSettings typedOAuth() const;      // the OAuth boxes as a save would store them
    bool oauthChosen() const;

    QString m_iniPath;
    QString m_storePath;
    MessageService &m_messages;

    QTabWidget *PageControl1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

    // General
    QCheckBox *cbSuperannuation = nullptr;
    QCheckBox *cbPartSuperannuation = nullptr;
    QGroupBox *gbSuper = nullptr;
    QLineEdit *edSuperPercent = nullptr;
    QLineEdit *edEmpPercent = nullptr;
    QGroupBox *gbCheck = nullptr;
    QLineEdit *edChangePercent = nullptr;   // [CHECK] ChangePercent
    QCheckBox *cbRequireApproval = nullptr;   // [CHECK] RequireApproval
    QCheckBox *cbApproverNotEditor = nullptr; // [CHECK] ApproverNotEditor
    QCheckBox *cbProForma = nullptr;
    QGroupBox *gbProForma = nullptr;
    QPlainTextEdit *memProForma = nullptr;
    // Invoice
    QLineEdit *edInvoiceName = nullptr;
    QLineEdit *edInvoiceAddress = nullptr;
    QLineEdit *edInvoiceTelephone = nullptr;
    // Email
    QLineEdit *edFromAddress = nullptr;
    QLineEdit *edFromName = nullptr;
    QLineEdit *edSMTPServer = nullptr;
    QLineEdit *edSMTPPort = nullptr;
    QComboBox *cbSecurity = nullptr;   // no choice shown: the key is missing (or unknown) and stays so
    QPushButton *btnTestConnection = nullptr;
    QString m_mailSecurity;            // as loaded, used while no choice is shown
    QLineEdit *edCAFile = nullptr;     // [EMail] CAFile
    QPushButton *btnCAFile = nullptr;
    QCheckBox *cbAuth = nullptr;
    QGroupBox *gbAuth = nullptr;
    QLineEdit *edLogin = nullptr;
    QLineEdit *edPassword = nullptr;
    QComboBox *cbAuthMethod = nullptr;     // [EMail] Auth: a password, or OAuth 2.0
    QLabel *Label5 = nullptr;              // the password's caption, hidden with it for OAuth 2.0
    QWidget *pnlOAuth = nullptr;           // the OAuth 2.0 rows
    QComboBox *cbOAuthProvider = nullptr;
    QLineEdit *edOAuthTenant = nullptr;
    QLineEdit *edOAuthClientId = nullptr;
    QLineEdit *edOAuthClientSecret = nullptr;
    QLineEdit *edOAuthAuthorizeURL = nullptr;
    QLineEdit *edOAuthTokenURL = nullptr;
    QLineEdit *edOAuthScope = nullptr;
    QPushButton *btnOAuthSignIn = nullptr;
    QLabel *lblOAuthStatus = nullptr;      // "Signed in as LOGIN", or why not
    QString m_oauthTokenCommand;           // not shown; kept as loaded, used by Test Connection
    StoredSecret m_oauthSecret;            // as loaded
    StoredSecret m_refreshTokenLoaded;     // as loaded
    QString m_refreshToken;                // in clear: as loaded, or from a sign-in here (saved with OK)
    OAuthSignIn *m_signIn = nullptr;       // a sign-in waiting for the browser
    // Text
    QPlainTextEdit *EMailText = nullptr;
    // Solo
    QCheckBox *cbSolo = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLineEdit *edNHSPSAuthority = nullptr;
    QLineEdit *edNHSEACode = nullptr;
    // Database
    QComboBox *cbDatabaseDriver = nullptr;
    QGroupBox *gbDatabaseFile = nullptr;    // enabled for SQLite only
    QLabel *lblDatabaseFile = nullptr;      // the SQLite file, read-only
    QGroupBox *gbDatabaseServer = nullptr;  // enabled for PostgreSQL only
    QLineEdit *edDatabaseHost = nullptr;
    QSpinBox *seDatabasePort = nullptr;
    QLineEdit *edDatabaseName = nullptr;
    QLineEdit *edDatabaseUser = nullptr;
    QLineEdit *edDatabasePassword = nullptr;
    QComboBox *cbDatabaseSSLMode = nullptr; // no choice shown: an unknown mode, kept as loaded
    QPushButton *btnTestDatabase = nullptr;
    QString m_databaseSSLMode;              // as loaded, used while no choice is shown
    StoredSecret m_mailPassword;            // as loaded; the box showed its clear text
    StoredSecret m_databasePassword;        // as loaded; the box showed its clear text
    bool m_testRunning = false;            // a mail or store test: one at a time
};
