/*
 * Settings dialog over one ini file: it builds its tabs in code, fills the boxes from the file,
 * and writes them back on OK. Loading also keeps in members what no box can show faithfully, such
 * as secrets that cannot be read here, unknown security modes and the token command, so that
 * saving and the tests can fall back on them. The connection tests and the OAuth sign-in work on
 * the typed values without saving them. They share one running flag, which blocks OK, Cancel and
 * closing while a server or browser is awaited.
 */
#include "control/SettingsEditorWindow.h"

#include "common/messages/MessageService.h"
#include "common/settings/AppPaths.h"
#include "common/settings/IniFile.h"
#include "common/settings/Keyring.h"
#include "common/settings/SettingsKeys.h"
#include "common/settings/StoreLocation.h"
#include "common/text/DecimalText.h"
#include "common/ui/FileDialogs.h"
#include "payments/mail/SmtpSession.h"
#include "payments/store/PaymentStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFormLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace K = SettingKeys;

namespace {

// Returns the widget with its own type, so creating, naming and assigning to a member fit in one
// expression.
template <typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The buddy has to exist before its label, which is why the builders create their boxes first and
// lay them out afterwards. The letter after & in the text then moves the focus to the buddy.
QLabel *label(const char *name, const QString &text, QWidget *buddy)
{
    auto *result = named(new QLabel(text), name);
    result->setBuddy(buddy);
    return result;
}

// The lines of a memo as the user sees them; an empty memo has none.
QStringList memoLines(const QPlainTextEdit *memo)
{
    // Splitting an empty text would give a list with one empty line, hence the special case. Blank
    // lines inside a text are kept: "a", an empty line and "b" give three entries.
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// These two texts are the entries of the driver box, the values compared against it and what a
// save writes as Driver, so a change here also changes the settings file.
const QString kSQLite = QStringLiteral("SQLite");
const QString kPostgreSQL = QStringLiteral("PostgreSQL");
// Computed during static initialisation, before main. That works because DatabasePort is constexpr
// and so already has its value; 5432 is the fallback should its default text not parse.
const int kDefaultDatabasePort = IniFile::parseWholeNumber(SettingKeys::DatabasePort.defaultText).value_or(5432);

// Tells a missing key from one that holds its default, which the typed readers cannot do. It
// passes a default that no stored value can equal and checks whether that comes back; any other
// answer, an empty one included, counts as present.
bool keyInFile(const IniFile &ini, const SettingKey &key)
{
    // No value read from the file holds a line break.
    const QString missing(QLatin1Char('\n'));
    return ini.readString(key.section, key.key, missing) != missing;
}

} // namespace

// Uses the program's standard store file; the constructor below lets the caller name another one.
SettingsEditorWindow::SettingsEditorWindow(const QString &iniPath, MessageService &messages, QWidget *parent)
    : SettingsEditorWindow(iniPath, appPaths().storeFile, messages, parent)
{
}

// The order matters: buildWindow creates every widget and connects the signals, then FormCreate
// fills the widgets. Loading therefore already triggers the change handlers, which need all the
// tabs to exist.
SettingsEditorWindow::SettingsEditorWindow(const QString &iniPath, const QString &storePath, MessageService &messages,
                                           QWidget *parent)
    : QDialog(parent), m_iniPath(iniPath), m_storePath(storePath), m_messages(messages)
{
    setObjectName(QStringLiteral("Form1"));
    buildWindow();
    FormCreate();
}

// More than a lookup: it also calls makeAppFolders, so asking for the path can touch the disk.
QString SettingsEditorWindow::defaultSettingsPath()
{
    // The file VorPayments reads: the same rule decides for both programs.
    const AppPaths paths = appPaths();
    makeAppFolders(paths, nullptr);   // a failure shows when the file is saved
    return paths.settingsFile;
}

// The widgets are created without a parent. Installing a layout on a tab page, and the main layout
// on the dialog, gives them one, so the dialog deletes them all and the members are plain pointers
// that own nothing.
void SettingsEditorWindow::buildWindow()
{
    setWindowTitle(QStringLiteral("Vor Control"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("MS Sans Serif"));
    // Set in pixels rather than points because the window below is fixed at 470 by 551 pixels: a
    // font that grew with the screen's resolution would outgrow it.
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(470, 551);

    PageControl1 = named(new QTabWidget, "PageControl1");

    PageControl1->addTab(buildGeneralTab(), QStringLiteral("&General"));
    PageControl1->addTab(buildInvoiceTab(), QStringLiteral("&Invoice"));
    PageControl1->addTab(buildEmailTab(), QStringLiteral("&Email"));
    PageControl1->addTab(buildTextTab(), QStringLiteral("&Text"));
    PageControl1->addTab(buildSoloTab(), QStringLiteral("&Solo"));
    PageControl1->addTab(buildDatabaseTab(), QStringLiteral("&Database"));

    BitBtn1 = named(new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&OK")), "BitBtn1");
    // Enter in a single-line box presses this button, so it saves and closes.
    BitBtn1->setDefault(true);
    BitBtn2 = named(new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("&Cancel")), "BitBtn2");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    PageControl1->setCurrentIndex(0);

    // Connected after all the tabs are built. Filling an empty combo box can already change its
    // current index, and cbSuperannuationExit reads widgets from the General, Email and Database
    // tabs; connected earlier, it could run while some of those pointers are not yet set.
    for (QCheckBox *box : {cbSuperannuation, cbPartSuperannuation, cbProForma, cbAuth})
        connect(box, &QCheckBox::toggled, this, &SettingsEditorWindow::cbSuperannuationExit);
    connect(memProForma, &QPlainTextEdit::textChanged, this, &SettingsEditorWindow::memProFormaChange);
    connect(BitBtn1, &QPushButton::clicked, this, &SettingsEditorWindow::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &SettingsEditorWindow::BitBtn2Click);
    connect(btnTestConnection, &QPushButton::clicked, this, &SettingsEditorWindow::btnTestConnectionClick);
    // The signal carries the new index, which the slot does not take; it reads the state of the
    // boxes itself.
    connect(cbDatabaseDriver, &QComboBox::currentIndexChanged, this, &SettingsEditorWindow::cbSuperannuationExit);
    connect(btnTestDatabase, &QPushButton::clicked, this, &SettingsEditorWindow::btnTestDatabaseClick);
    connect(btnCAFile, &QPushButton::clicked, this, &SettingsEditorWindow::btnCAFileClick);
    connect(btnOAuthSignIn, &QPushButton::clicked, this, &SettingsEditorWindow::btnOAuthSignInClick);
    for (QComboBox *box : {cbAuthMethod, cbOAuthProvider})
        connect(box, &QComboBox::currentIndexChanged, this, &SettingsEditorWindow::cbSuperannuationExit);
}

// The letters after & on this tab differ from each other and from those of the tab titles, OK and
// Cancel. A letter used twice would make Alt with that letter step between its owners instead of
// activating one.
QWidget *SettingsEditorWindow::buildGeneralTab()
{
    auto *general = named(new QWidget, "General");
    cbSuperannuation = named(new QCheckBox(QStringLiteral("Ded&uct Superannuation")), "cbSuperannuation");
    cbPartSuperannuation = named(new QCheckBox(QStringLiteral("&Allow part superannuation")), "cbPartSuperannuation");
    gbSuper = named(new QGroupBox(QStringLiteral("Superannuation")), "gbSuper");
    edSuperPercent = named(new QLineEdit, "edSuperPercent");
    edEmpPercent = named(new QLineEdit, "edEmpPercent");
    auto *superLayout = new QFormLayout(gbSuper);
    superLayout->addRow(label("Label8", QStringLiteral("Co&ntractors  Superannuation Percentage: "), edSuperPercent), edSuperPercent);
    superLayout->addRow(label("Label16", QStringLiteral("E&mployers  Superannuation Percentage: "), edEmpPercent), edEmpPercent);
    cbProForma = named(new QCheckBox(QStringLiteral("Enable &Pro Forma System")), "cbProForma");
    gbProForma = named(new QGroupBox(QStringLiteral("Pro Forma Details")), "gbProForma");
    memProForma = named(new QPlainTextEdit, "memProForma");
    // Without wrapping, each row on the screen is one text block, the unit memProFormaChange
    // counts and save writes as Add1 to Add6.
    memProForma->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *proFormaLayout = new QVBoxLayout(gbProForma);
    proFormaLayout->addWidget(label("Label9", QStringLiteral("Pro Forma Invoice Name and Add&ress (Max 6 lines):"), memProForma));
    proFormaLayout->addWidget(memProForma);
    gbCheck = named(new QGroupBox(QStringLiteral("Month Check")), "gbCheck");
    edChangePercent = named(new QLineEdit, "edChangePercent");
    auto *checkLayout = new QFormLayout(gbCheck);
    checkLayout->addRow(label("Label30", QStringLiteral("Note a c&hange of net pay over (percent): "), edChangePercent),
                        edChangePercent);
    cbRequireApproval = named(new QCheckBox(QStringLiteral("Send onl&y an approved month")), "cbRequireApproval");
    cbApproverNotEditor =
        named(new QCheckBox(QStringLiteral("The last to change a month may not appro&ve it")), "cbApproverNotEditor");
    checkLayout->addRow(cbRequireApproval);
    checkLayout->addRow(cbApproverNotEditor);
    auto *generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(cbSuperannuation);
    generalLayout->addWidget(cbPartSuperannuation);
    generalLayout->addWidget(gbSuper);
    generalLayout->addWidget(cbProForma);
    generalLayout->addWidget(gbProForma, 1);
    generalLayout->addWidget(gbCheck);
    return general;
}

QWidget *SettingsEditorWindow::buildInvoiceTab()
{
    auto *invoice = named(new QWidget, "Invoice");
    edInvoiceName = named(new QLineEdit, "edInvoiceName");
    edInvoiceAddress = named(new QLineEdit, "edInvoiceAddress");
    edInvoiceTelephone = named(new QLineEdit, "edInvoiceTelephone");
    auto *invoiceLayout = new QVBoxLayout(invoice);
    invoiceLayout->addWidget(label("Label10", QStringLiteral("Invoice &Name:"), edInvoiceName));
    invoiceLayout->addWidget(edInvoiceName);
    invoiceLayout->addWidget(label("Label11", QStringLiteral("Invoice &Address:"), edInvoiceAddress));
    invoiceLayout->addWidget(edInvoiceAddress);
    invoiceLayout->addWidget(label("Label12", QStringLiteral("Invoice Tel. Num&ber:"), edInvoiceTelephone));
    invoiceLayout->addWidget(edInvoiceTelephone);
    invoiceLayout->addStretch(1);
    return invoice;
}

QWidget *SettingsEditorWindow::buildEmailTab()
{
    auto *email = named(new QWidget, "Email");
    edFromAddress = named(new QLineEdit, "edFromAddress");
    edFromName = named(new QLineEdit, "edFromName");
    edSMTPServer = named(new QLineEdit, "edSMTPServer");
    edSMTPPort = named(new QLineEdit, "edSMTPPort");
    // The box carries its hint, but the window shows no hints (see eventFilter).
    edSMTPPort->setToolTip(QStringLiteral("SMTP Port Number to use (default 25)"));
    // Gives assistive tools the text of the hint, since eventFilter swallows the tooltip event
    // that would show it.
    edSMTPPort->setAccessibleDescription(edSMTPPort->toolTip());
    edSMTPPort->installEventFilter(this);
    cbSecurity = named(new QComboBox, "cbSecurity");
    // The item texts are what a save writes as Security. Opportunistic gets no entry: it is shown
    // as no choice (index -1), and save then leaves the key as it stands in the file.
    for (MailSecurity choice : {MailSecurity::None, MailSecurity::StartTls, MailSecurity::SslTls})
        cbSecurity->addItem(mailSecurityText(choice));
    cbSecurity->setPlaceholderText(QStringLiteral("STARTTLS if offered"));
    btnTestConnection = named(new QPushButton(QStringLiteral("T&est Connection")), "btnTestConnection");
    edCAFile = named(new QLineEdit, "edCAFile");
    edCAFile->setPlaceholderText(QStringLiteral("the system's certificate authorities only"));
    btnCAFile = named(new QPushButton(QStringLiteral("&Browse\u2026")), "btnCAFile");
    btnCAFile->setAccessibleName(QStringLiteral("Browse for the CA file"));
    cbAuth = named(new QCheckBox(QStringLiteral("Server Re&quires Authentication")), "cbAuth");
    gbAuth = named(new QGroupBox(QStringLiteral("SMTP Authentication")), "gbAuth");
    cbAuthMethod = named(new QComboBox, "cbAuthMethod");
    // The order is part of the logic: oauthChosen and cbSuperannuationExit test for index 1 as
    // OAuth 2.0, and FormCreate sets 0 or 1 directly. A new method has to be added after these two
    // or those tests changed with it.
    cbAuthMethod->addItem(QStringLiteral("Password"), mailAuthText(MailAuth::Login));
    cbAuthMethod->addItem(QStringLiteral("OAuth 2.0"), mailAuthText(MailAuth::OAuth2));
    edLogin = named(new QLineEdit, "edLogin");
    edPassword = named(new QLineEdit, "edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    // OAuth 2.0: the provider, the application registered with it, and the
    // sign-in. Empty URL and scope boxes mean the provider's own.
    pnlOAuth = named(new QWidget, "pnlOAuth");
    cbOAuthProvider = named(new QComboBox, "cbOAuthProvider");
    // These texts are written as OAuthProvider and compared by name in cbSuperannuationExit. The
    // first entry, Microsoft, is also what FormCreate falls back to for a provider it does not
    // find.
    cbOAuthProvider->addItems({QStringLiteral("Microsoft"), QStringLiteral("Google"), QStringLiteral("Custom")});
    edOAuthTenant = named(new QLineEdit, "edOAuthTenant");
    // An empty box stands for the default tenant: FormCreate blanks the box when the file holds
    // the default, and saveMail turns an empty box back into it.
    edOAuthTenant->setPlaceholderText(K::MailOAuthTenant.defaultText);
    edOAuthClientId = named(new QLineEdit, "edOAuthClientId");
    edOAuthClientSecret = named(new QLineEdit, "edOAuthClientSecret");
    edOAuthClientSecret->setEchoMode(QLineEdit::Password);
    edOAuthClientSecret->setPlaceholderText(QStringLiteral("none (a public client)"));
    edOAuthAuthorizeURL = named(new QLineEdit, "edOAuthAuthorizeURL");
    edOAuthTokenURL = named(new QLineEdit, "edOAuthTokenURL");
    edOAuthScope = named(new QLineEdit, "edOAuthScope");
    btnOAuthSignIn = named(new QPushButton(QStringLiteral("&Sign in\u2026")), "btnOAuthSignIn");
    lblOAuthStatus = named(new QLabel, "lblOAuthStatus");
    lblOAuthStatus->setWordWrap(true);
    // The status can be the sign-in address that the user must open by hand, so its text has to be
    // selectable for copying.
    lblOAuthStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *oauthLayout = new QFormLayout(pnlOAuth);
    oauthLayout->setContentsMargins(0, 0, 0, 0);
    auto *providerRow = new QHBoxLayout;
    providerRow->addWidget(cbOAuthProvider);
    providerRow->addWidget(label("Label27", QStringLiteral("&Tenant:"), edOAuthTenant));
    providerRow->addWidget(edOAuthTenant, 1);
    oauthLayout->addRow(label("Label26", QStringLiteral("P&rovider:"), cbOAuthProvider), providerRow);
    oauthLayout->addRow(label("Label28", QStringLiteral("Client &ID:"), edOAuthClientId), edOAuthClientId);
    oauthLayout->addRow(label("Label29", QStringLiteral("Clie&nt secret:"), edOAuthClientSecret), edOAuthClientSecret);
    oauthLayout->addRow(label("Label31", QStringLiteral("Aut&horize URL:"), edOAuthAuthorizeURL), edOAuthAuthorizeURL);
    oauthLayout->addRow(label("Label32", QStringLiteral("To&ken URL:"), edOAuthTokenURL), edOAuthTokenURL);
    oauthLayout->addRow(label("Label33", QStringLiteral("Sco&pe:"), edOAuthScope), edOAuthScope);
    auto *signInRow = new QHBoxLayout;
    signInRow->addWidget(btnOAuthSignIn);
    signInRow->addWidget(lblOAuthStatus, 1);
    oauthLayout->addRow(signInRow);
    auto *authLayout = new QFormLayout(gbAuth);
    authLayout->addRow(label("Label34", QStringLiteral("A&uthentication:"), cbAuthMethod), cbAuthMethod);
    authLayout->addRow(label("Label4", QStringLiteral("&Login:"), edLogin), edLogin);
    // Kept as a member, unlike the other labels, because cbSuperannuationExit hides it together
    // with the password box. The OAuth rows need no such handling: they sit in one panel that is
    // shown or hidden as a whole.
    Label5 = label("Label5", QStringLiteral("Pass&word:"), edPassword);
    authLayout->addRow(Label5, edPassword);
    authLayout->addRow(pnlOAuth);
    auto *serverLayout = new QFormLayout;
    serverLayout->addRow(label("Label1", QStringLiteral("From A&ddress:"), edFromAddress), edFromAddress);
    serverLayout->addRow(label("Label2", QStringLiteral("&From Name:"), edFromName), edFromName);
    serverLayout->addRow(label("Label3", QStringLiteral("SMTP Ser&ver:"), edSMTPServer), edSMTPServer);
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(edSMTPPort);
    portRow->addWidget(label("Label17", QStringLiteral("Securit&y:"), cbSecurity));
    portRow->addWidget(cbSecurity, 1);
    serverLayout->addRow(label("Label15", QStringLiteral("S&MTP Port:"), edSMTPPort), portRow);
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(edCAFile, 1);
    caRow->addWidget(btnCAFile);
    serverLayout->addRow(label("Label35", QStringLiteral("C&A file:"), edCAFile), caRow);
    auto *emailLayout = new QVBoxLayout(email);
    emailLayout->addWidget(named(new QLabel(QStringLiteral("Email SMTP Server Details:")), "Label7"));
    emailLayout->addLayout(serverLayout);
    emailLayout->addWidget(cbAuth);
    emailLayout->addWidget(gbAuth);
    auto *testRow = new QHBoxLayout;
    testRow->addStretch(1);
    testRow->addWidget(btnTestConnection);
    emailLayout->addLayout(testRow);
    emailLayout->addStretch(1);
    return email;
}

QWidget *SettingsEditorWindow::buildTextTab()
{
    auto *text = named(new QWidget, "Text");
    EMailText = named(new QPlainTextEdit, "EMailText");
    // One row on the screen is one line of the mail, and each line becomes a value of its own in
    // the EMailText section.
    EMailText->setLineWrapMode(QPlainTextEdit::NoWrap);
    EMailText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EMailText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *textLayout = new QVBoxLayout(text);
    textLayout->addWidget(label("Label6", QStringLiteral("Enter Te&xt of Email (following saluation):"), EMailText));
    textLayout->addWidget(EMailText, 1);
    return text;
}

QWidget *SettingsEditorWindow::buildSoloTab()
{
    auto *solo = named(new QWidget, "Solo");
    cbSolo = named(new QCheckBox(QStringLiteral("Ena&ble Solo Form")), "cbSolo");
    GroupBox1 = named(new QGroupBox(QStringLiteral("Solo Form Details")), "GroupBox1");
    edNHSPSAuthority = named(new QLineEdit, "edNHSPSAuthority");
    edNHSEACode = named(new QLineEdit, "edNHSEACode");
    auto *soloDetails = new QVBoxLayout(GroupBox1);
    soloDetails->addWidget(label("Label13", QStringLiteral("&Name of NHSPS Employing Authority:"), edNHSPSAuthority));
    soloDetails->addWidget(edNHSPSAuthority);
    soloDetails->addWidget(label("Label14", QStringLiteral("NHS &Pension Scheme E A Code:"), edNHSEACode));
    soloDetails->addWidget(edNHSEACode);
    auto *soloLayout = new QVBoxLayout(solo);
    soloLayout->addWidget(cbSolo);
    soloLayout->addWidget(GroupBox1);
    soloLayout->addStretch(1);
    return solo;
}

QWidget *SettingsEditorWindow::buildDatabaseTab()
{
    auto *database = named(new QWidget, "Database");
    cbDatabaseDriver = named(new QComboBox, "cbDatabaseDriver");
    cbDatabaseDriver->addItems({kSQLite, kPostgreSQL});
    gbDatabaseFile = named(new QGroupBox(QStringLiteral("SQLite Database")), "gbDatabaseFile");
    lblDatabaseFile = named(new QLabel, "lblDatabaseFile");
    lblDatabaseFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDatabaseFile->setWordWrap(true);
    auto *fileLayout = new QFormLayout(gbDatabaseFile);
    fileLayout->addRow(named(new QLabel(QStringLiteral("File:")), "Label19"), lblDatabaseFile);
    gbDatabaseServer = named(new QGroupBox(QStringLiteral("PostgreSQL Server")), "gbDatabaseServer");
    edDatabaseHost = named(new QLineEdit, "edDatabaseHost");
    seDatabasePort = named(new QSpinBox, "seDatabasePort");
    // The box cannot hold anything but a port number, so saveDatabase and the test take its value
    // without checking it.
    seDatabasePort->setRange(1, 65535);
    seDatabasePort->setValue(kDefaultDatabasePort);
    edDatabaseName = named(new QLineEdit, "edDatabaseName");
    edDatabaseUser = named(new QLineEdit, "edDatabaseUser");
    edDatabasePassword = named(new QLineEdit, "edDatabasePassword");
    edDatabasePassword->setEchoMode(QLineEdit::Password);
    cbDatabaseSSLMode = named(new QComboBox, "cbDatabaseSSLMode");
    // The texts are the mode names as the file holds them. A mode outside this list is shown as
    // the placeholder, with no entry selected.
    cbDatabaseSSLMode->addItems({QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                 QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")});
    auto *serverDetails = new QFormLayout(gbDatabaseServer);
    serverDetails->addRow(label("Label20", QStringLiteral("&Host:"), edDatabaseHost), edDatabaseHost);
    auto *databasePortRow = new QHBoxLayout;
    databasePortRow->addWidget(seDatabasePort);
    databasePortRow->addStretch(1);
    serverDetails->addRow(label("Label21", QStringLiteral("&Port:"), seDatabasePort), databasePortRow);
    serverDetails->addRow(label("Label22", QStringLiteral("Database Na&me:"), edDatabaseName), edDatabaseName);
    serverDetails->addRow(label("Label23", QStringLiteral("&User:"), edDatabaseUser), edDatabaseUser);
    serverDetails->addRow(label("Label24", QStringLiteral("Pass&word:"), edDatabasePassword), edDatabasePassword);
    auto *sslRow = new QHBoxLayout;
    sslRow->addWidget(cbDatabaseSSLMode);
    sslRow->addStretch(1);
    serverDetails->addRow(label("Label25", QStringLiteral("SS&L Mode:"), cbDatabaseSSLMode), sslRow);
    btnTestDatabase = named(new QPushButton(QStringLiteral("T&est Connection")), "btnTestDatabase");
    auto *driverLayout = new QFormLayout;
    auto *driverRow = new QHBoxLayout;
    driverRow->addWidget(cbDatabaseDriver);
    driverRow->addStretch(1);
    driverLayout->addRow(label("Label18", QStringLiteral("Payment Data&base:"), cbDatabaseDriver), driverRow);
    auto *databaseLayout = new QVBoxLayout(database);
    databaseLayout->addLayout(driverLayout);
    databaseLayout->addWidget(gbDatabaseFile);
    databaseLayout->addWidget(gbDatabaseServer);
    auto *testDatabaseRow = new QHBoxLayout;
    testDatabaseRow->addStretch(1);
    testDatabaseRow->addWidget(btnTestDatabase);
    databaseLayout->addLayout(testDatabaseRow);
    databaseLayout->addStretch(1);
    return database;
}

// Fills every tab from one IniFile. Each secret is kept as the whole StoredSecret besides being
// shown, because save hands saveSecret both what was loaded and what is typed now.
void SettingsEditorWindow::FormCreate()
{
    const IniFile ini(m_iniPath);

    edInvoiceName->setText(readText(ini, K::LayoutName));
    edInvoiceAddress->setText(readText(ini, K::LayoutAddress));
    edInvoiceTelephone->setText(readText(ini, K::LayoutTelephone));

    const double superannuation = readDecimal(ini, K::Superannuation);
    const double employer = readDecimal(ini, K::Employerannuation);
    // No key of its own says whether superannuation is deducted; the percentage decides. 6 ticks
    // the box and shows both percentages. 0, which is the default, or 0.05 leaves it unticked and
    // both boxes blank, even though the employer's percentage then still reads as 14 by default.
    const bool deducts = superannuation >= 0.1;
    cbSuperannuation->setChecked(deducts);
    cbPartSuperannuation->setChecked(deducts && readFlag(ini, K::PartSuperannuation));
    edSuperPercent->setText(deducts ? IniFile::formatDecimal(superannuation) : QString());
    edEmpPercent->setText(deducts ? IniFile::formatDecimal(employer) : QString());
    edChangePercent->setText(IniFile::formatDecimal(readDecimal(ini, K::CheckChangePercent)));
    cbRequireApproval->setChecked(readFlag(ini, K::CheckRequireApproval));
    cbApproverNotEditor->setChecked(readFlag(ini, K::CheckApproverNotEditor));

    cbProForma->setChecked(readFlag(ini, K::ProForma));
    QStringList proForma;
    // With the pro-forma system off the stored lines are not read and the memo starts empty. As
    // save writes the memo as it stands, saving in that state blanks Add1 to Add6.
    if (cbProForma->isChecked()) {
        for (int n = 1; n <= K::ProFormaLineCount; ++n)
            proForma << readText(ini, K::proFormaLine(n));
    }
    // Six values joined give exactly six blocks, blank ones included, so the load stays within the
    // limit memProFormaChange enforces.
    memProForma->setPlainText(proForma.join(QLatin1Char('\n')));

    EMailText->setPlainText(ini.readSectionValues(K::EMailTextSection).join(QLatin1Char('\n')));

    edFromAddress->setText(readText(ini, K::MailFromAddress));
    edFromName->setText(readText(ini, K::MailFromName));
    edSMTPServer->setText(readText(ini, K::MailServer));
    edLogin->setText(readText(ini, K::MailLogin));
    m_mailPassword = readSecret(ini, K::MailPassword);
    edPassword->setText(m_mailPassword.clear);
    // As for the database password: an unreadable one is kept, and said so.
    edPassword->setPlaceholderText(m_mailPassword.unreadable()
                                       ? QStringLiteral("saved password cannot be read here")
                                       : QString());
    edSMTPPort->setText(QString::number(readWholeNumber(ini, K::MailPort)));
    // The text as the file has it is kept because the box cannot show every value;
    // btnTestConnectionClick uses it when no entry is selected.
    m_mailSecurity = readText(ini, K::MailSecurity);
    const std::optional<MailSecurity> security = mailSecurityFromText(m_mailSecurity);
    cbSecurity->setCurrentIndex(security && *security != MailSecurity::Opportunistic
                                    ? cbSecurity->findText(mailSecurityText(*security))
                                    : -1);
    edCAFile->setText(readText(ini, K::MailCAFile));

    const std::optional<MailAuth> auth = mailAuthFromText(readText(ini, K::MailAuth));
    // A missing or unknown Auth gives an empty optional, which does not equal OAuth2, so it shows
    // as Password.
    cbAuthMethod->setCurrentIndex(auth == MailAuth::OAuth2 ? 1 : 0);
    const QString provider = readText(ini, K::MailOAuthProvider);
    // MatchFixedString ignores case, so "google" in the file still selects Google.
    const int providerIndex = cbOAuthProvider->findText(provider, Qt::MatchFixedString);
    cbOAuthProvider->setCurrentIndex(providerIndex >= 0 ? providerIndex : 0);
    const QString tenant = readText(ini, K::MailOAuthTenant);
    edOAuthTenant->setText(tenant == K::MailOAuthTenant.defaultText ? QString() : tenant);
    edOAuthClientId->setText(readText(ini, K::MailOAuthClientId));
    m_oauthSecret = readSecret(ini, K::MailOAuthClientSecret);
    edOAuthClientSecret->setText(m_oauthSecret.clear);
    edOAuthAuthorizeURL->setText(readText(ini, K::MailOAuthAuthorizeURL));
    edOAuthTokenURL->setText(readText(ini, K::MailOAuthTokenURL));
    edOAuthScope->setText(readText(ini, K::MailOAuthScope));
    // The command has no box in this window. It is held so that typedOAuth can pass it on to the
    // connection test; a save does not write it.
    m_oauthTokenCommand = readText(ini, K::MailOAuthTokenCommand);
    // Two copies on purpose: m_refreshTokenLoaded stays what the file gave, while m_refreshToken
    // is replaced by a successful sign-in. saveMail passes both to saveSecret.
    m_refreshTokenLoaded = readSecret(ini, K::MailOAuthRefreshToken);
    m_refreshToken = m_refreshTokenLoaded.clear;
    // A token command takes precedence in the status over a stored refresh token; blanks alone do
    // not count as a command.
    lblOAuthStatus->setText(!m_oauthTokenCommand.trimmed().isEmpty() ? QStringLiteral("Token from [EMail] OAuthTokenCommand")
                            : m_refreshToken.isEmpty()               ? QStringLiteral("Not signed in")
                                                                     : QStringLiteral("Signed in"));

    // The file has no key for this box either: a login means authentication is on. Saving with the
    // box unticked empties Login, so it comes back unticked.
    cbAuth->setChecked(!edLogin->text().isEmpty());

    cbSolo->setChecked(readFlag(ini, K::Solo));
    // As with the pro-forma lines, the details are read while the Solo form is enabled and stay
    // blank otherwise, and a save writes what the boxes hold.
    edNHSPSAuthority->setText(cbSolo->isChecked() ? readText(ini, K::SoloAuthority) : QString());
    edNHSEACode->setText(cbSolo->isChecked() ? readText(ini, K::SoloEACode) : QString());

    const StoreLocation store = readStoreLocation(ini, m_storePath);
    cbDatabaseDriver->setCurrentText(store.isPostgres() ? kPostgreSQL : kSQLite);
    lblDatabaseFile->setText(QDir::toNativeSeparators(m_storePath));
    edDatabaseHost->setText(store.host);
    // setValue alone would clamp a number outside the range, turning 0 into 1 and 70000 into
    // 65535. The check shows the default port instead.
    seDatabasePort->setValue(store.port >= seDatabasePort->minimum() && store.port <= seDatabasePort->maximum()
                                 ? store.port
                                 : kDefaultDatabasePort);
    edDatabaseName->setText(store.name);
    edDatabaseUser->setText(store.user);
    m_databasePassword = readSecret(ini, K::DatabasePassword);
    edDatabasePassword->setText(m_databasePassword.clear);
    // Another user's key, a damaged value or a keyring that does not answer:
    // the box stays empty and the stored value is kept until a new password
    // is typed.
    edDatabasePassword->setPlaceholderText(m_databasePassword.unreadable() ? QStringLiteral("saved password cannot be read here")
                                                      : QString());
    // Where OK keeps the secrets.
    const QString kept = Keyring::available()
        ? QStringLiteral("Kept in the desktop's keyring")
        : QStringLiteral("Kept protected in the settings file (no keyring answers here)");
    for (QLineEdit *box : {edPassword, edOAuthClientSecret, edDatabasePassword})
        box->setToolTip(kept);
    m_databaseSSLMode = store.sslMode;
    // findText gives -1 for a mode not in the list. The box then shows the file's own text as
    // placeholder, saveDatabase leaves the key alone, and the test uses m_databaseSSLMode.
    cbDatabaseSSLMode->setCurrentIndex(cbDatabaseSSLMode->findText(store.sslMode));
    cbDatabaseSSLMode->setPlaceholderText(store.sslMode);

    // Needed although the handlers are connected: a setter signals a change, not a call. A check
    // box that starts unticked and is loaded as unticked sends nothing, and its group would stay
    // enabled.
    cbSuperannuationExit();
}

// True means that every write succeeded, and BitBtn1Click closes the window on nothing else. After
// a failure the window keeps its contents, and the next OK runs through all the writes again from
// the top.
bool SettingsEditorWindow::save()
{
    IniFile ini(m_iniPath);
    // Stops at the first refused write; what was written before it stays.
    auto ok = [&](bool written) {
        if (!written)
            reportWriteFailure(m_iniPath);
        return written;
    };

    if (!ok(writeText(ini, K::LayoutName, edInvoiceName->text()))
        || !ok(writeText(ini, K::LayoutAddress, edInvoiceAddress->text()))
        || !ok(writeText(ini, K::LayoutTelephone, edInvoiceTelephone->text())))
        return false;

    // parseDecimalText takes the leading number, so "6%" is written as 6. An empty box gives 0,
    // which FormCreate reads back as no deduction, so the box would then be unticked at the next
    // start.
    if (cbSuperannuation->isChecked()) {
        if (!ok(writeDecimal(ini, K::Superannuation, parseDecimalText(edSuperPercent->text())))
            || !ok(writeDecimal(ini, K::Employerannuation, parseDecimalText(edEmpPercent->text()))))
            return false;
    } else {
        // Written as text to fix the form "0.00". It reads back as 0, below the 0.1 that
        // FormCreate takes as the sign of a deduction.
        const QString none = QStringLiteral("0.00");
        if (!ok(writeText(ini, K::Superannuation, none)) || !ok(writeText(ini, K::Employerannuation, none)))
            return false;
    }

    // A file without the key keeps it missing while the default stands.
    const double changePercent = parseDecimalText(edChangePercent->text());
    // With the key missing, "50" or "50%" equals the default and writes nothing, while "30"
    // creates the key. An empty box counts as 0, which differs from 50 and is written. Once the
    // key exists every value is written, 50 included.
    if ((keyInFile(ini, K::CheckChangePercent)
         || changePercent != parseDecimalText(K::CheckChangePercent.defaultText))
        && !ok(writeDecimal(ini, K::CheckChangePercent, changePercent)))
        return false;
    // Likewise the two approval rules while they are off.
    for (const auto &[key, box] : {std::pair{&K::CheckRequireApproval, cbRequireApproval},
                                   std::pair{&K::CheckApproverNotEditor, cbApproverNotEditor}})
        if ((keyInFile(ini, *key) || box->isChecked()) && !ok(writeFlag(ini, *key, box->isChecked())))
            return false;

    if (!ok(writeFlag(ini, K::PartSuperannuation, cbPartSuperannuation->isChecked()))
        || !ok(writeFlag(ini, K::ProForma, cbProForma->isChecked())))
        return false;

    const QStringList proForma = memoLines(memProForma);
    // All six keys are written however short the memo is, since value() gives an empty text past
    // the end of the list. With four lines, Add5 and Add6 are emptied, so no old address line
    // survives below the new ones.
    for (int n = 1; n <= K::ProFormaLineCount; ++n) {
        if (!ok(writeText(ini, K::proFormaLine(n), proForma.value(n - 1))))
            return false;
    }

    if (!ok(ini.replaceSectionValues(K::EMailTextSection, memoLines(EMailText))))
        return false;

    // A port text that parseWholeNumber gives no value for is stored as 0. The key filter on the
    // box does not see pasted text, so such a text can reach this point.
    if (!ok(writeText(ini, K::MailFromAddress, edFromAddress->text()))
        || !ok(writeText(ini, K::MailFromName, edFromName->text()))
        || !ok(writeText(ini, K::MailServer, edSMTPServer->text()))
        || !ok(writeWholeNumber(ini, K::MailPort, IniFile::parseWholeNumber(edSMTPPort->text()).value_or(0))))
        return false;
    // No entry selected means that the file's value, or its absence, could not be shown as a
    // choice, and so it is left alone.
    if (cbSecurity->currentIndex() >= 0 && !ok(writeText(ini, K::MailSecurity, cbSecurity->currentText())))
        return false;
    if (!saveMail(ini))
        return false;

    // With OAuth 2.0 chosen, the stored password is not touched, so switching back to Password
    // later finds it again. Without authentication both keys are emptied; the empty Login is what
    // makes FormCreate untick the box.
    if (cbAuth->isChecked()) {
        if (!ok(writeText(ini, K::MailLogin, edLogin->text())))
            return false;
        QString failedPath;
        // saveSecret names the place it could not write to, and the message uses that name instead
        // of assuming the settings file. This is why the call does not go through ok().
        if (!oauthChosen() && !saveSecret(ini, K::MailPassword, m_mailPassword, edPassword->text(), &failedPath)) {
            reportWriteFailure(failedPath);
            return false;
        }
    } else if (!ok(writeText(ini, K::MailLogin, QString())) || !ok(writeText(ini, K::MailPassword, QString()))) {
        return false;
    }

    if (!ok(writeFlag(ini, K::Solo, cbSolo->isChecked()))
        || !ok(writeText(ini, K::SoloAuthority, edNHSPSAuthority->text()))
        || !ok(writeText(ini, K::SoloEACode, edNHSEACode->text())))
        return false;

    return saveDatabase(ini);
}

// Both conditions are needed: the method box keeps its choice while authentication is off. With
// the box unticked, saving and testing treat the method as Login whatever the list shows.
bool SettingsEditorWindow::oauthChosen() const
{
    return cbAuth->isChecked() && cbAuthMethod->currentIndex() == 1;
}

// The one place that gathers the OAuth values, so that saving, the sign-in and the connection test
// work on the same ones. Blanks around names and addresses are cut, but the client secret is taken
// exactly as typed. The refresh token and the command come from members, as they have no box.
OAuthSettings SettingsEditorWindow::typedOAuth() const
{
    OAuthSettings s;
    s.provider = cbOAuthProvider->currentText();
    s.tenant = edOAuthTenant->text().trimmed();
    s.clientId = edOAuthClientId->text().trimmed();
    s.clientSecret = edOAuthClientSecret->text();
    s.authorizeUrl = edOAuthAuthorizeURL->text().trimmed();
    s.tokenUrl = edOAuthTokenURL->text().trimmed();
    s.scope = edOAuthScope->text().trimmed();
    s.refreshToken = m_refreshToken;
    s.tokenCommand = m_oauthTokenCommand;
    return s;
}

// Once a key is in the file its default is written like any other value; skipping it there would
// leave the old value standing. Changing the provider from Google back to Microsoft, for example,
// writes Microsoft. A false result has already been reported to the user.
bool SettingsEditorWindow::keepText(IniFile &ini, const SettingKey &key, const QString &value)
{
    // A key the file lacks stays missing while the window shows its default,
    // so a file of an older release gains nothing it does not use.
    if (!keyInFile(ini, key) && value == key.defaultText)
        return true;
    if (!writeText(ini, key, value)) {
        reportWriteFailure(m_iniPath);
        return false;
    }
    return true;
}

// The chain of && stops at the first step that fails. Each step has by then shown its own message,
// so save just returns false without another one.
bool SettingsEditorWindow::saveMail(IniFile &ini)
{
    const auto keep = [&](const SettingKey &key, const QString &value) { return keepText(ini, key, value); };
    auto keepSecret = [&](const SettingKey &key, const StoredSecret &loaded, const QString &typed) {
        QString failedPath;
        if (!saveSecret(ini, key, loaded, typed, &failedPath)) {
            reportWriteFailure(failedPath);
            return false;
        }
        return true;
    };
    const OAuthSettings oauth = typedOAuth();
    // Auth is missing in files that never used OAuth. In that case, with Password chosen, the
    // chain below passes an empty text, which equals the key's default, and keepText writes
    // nothing. Choosing OAuth 2.0 creates the key, and from then on either method is written by
    // name.
    const QString auth = mailAuthText(oauthChosen() ? MailAuth::OAuth2 : MailAuth::Login);
    return keep(K::MailCAFile, edCAFile->text().trimmed())
           && keep(K::MailAuth, keyInFile(ini, K::MailAuth) || oauthChosen() ? auth : QString())
           && keep(K::MailOAuthProvider, oauth.provider)
           && keep(K::MailOAuthTenant, oauth.tenant.isEmpty() ? K::MailOAuthTenant.defaultText : oauth.tenant)
           && keep(K::MailOAuthClientId, oauth.clientId)
           && keepSecret(K::MailOAuthClientSecret, m_oauthSecret, oauth.clientSecret)
           && keep(K::MailOAuthAuthorizeURL, oauth.authorizeUrl) && keep(K::MailOAuthTokenURL, oauth.tokenUrl)
           && keep(K::MailOAuthScope, oauth.scope)
           && keepSecret(K::MailOAuthRefreshToken, m_refreshTokenLoaded, m_refreshToken);
}

void SettingsEditorWindow::btnCAFileClick()
{
    // An empty path means the user cancelled, and the box keeps what it had.
    const QString path = fileDialogs().getOpenFileName(
        this, QStringLiteral("CA file"), QStringLiteral("Certificates (*.pem *.crt *.cer);;All Files (*)"));
    if (!path.isEmpty())
        edCAFile->setText(QDir::toNativeSeparators(path));
}

// The handler waits inside finish() while the window keeps handling events, so it can be entered
// again from the same button. The flow lives on this call's stack, and m_signIn points to it just
// for the length of the wait.
void SettingsEditorWindow::btnOAuthSignInClick()
{
    // A second press while the browser is awaited gives up the wait.
    if (m_signIn) {
        m_signIn->cancel();
        return;
    }
    // Must come after the check of m_signIn, because a sign-in sets this flag too and its own
    // cancel press would be ignored here. The check is needed because setTestRunning leaves this
    // button enabled during a connection test.
    if (m_testRunning)
        return;
    const QString login = edLogin->text().trimmed();
    if (login.isEmpty()) {
        lblOAuthStatus->setText(QStringLiteral("Type the mailbox's address as Login first."));
        return;
    }
    // If start() fails, nothing has been switched yet: the flow goes straight to showing the error
    // below.
    OAuthSignIn flow(typedOAuth(), login);
    QString error = flow.start();
    if (error.isEmpty()) {
        setTestRunning(true);
        m_signIn = &flow;
        btnOAuthSignIn->setText(QStringLiteral("Cancel &sign-in"));
        btnOAuthSignIn->setEnabled(true);
        // Fully encoded, so that the address still works when copied from the status text into a
        // browser.
        const QString url = flow.authorizationUrl().toString(QUrl::FullyEncoded);
        lblOAuthStatus->setText(QStringLiteral("Waiting for the browser\u2026"));
        // A browser that does not open is no failure: the address is shown instead and the wait
        // goes on, so the user can open it by hand.
        if (!QDesktopServices::openUrl(flow.authorizationUrl()))
            lblOAuthStatus->setText(QStringLiteral("Open this address in a browser: %1").arg(url));
        QString refreshToken;
        error = flow.finish(300000, &refreshToken);
        // Cleared before the function returns, as the flow it points to ends with this call. The
        // next press then starts a new sign-in instead of cancelling.
        m_signIn = nullptr;
        btnOAuthSignIn->setText(QStringLiteral("&Sign in\u2026"));
        setTestRunning(false);
        // A failed or cancelled sign-in keeps the earlier token. The new one is held in memory
        // until OK, when saveMail stores it; Cancel drops it.
        if (error.isEmpty())
            m_refreshToken = refreshToken;
    }
    lblOAuthStatus->setText(error.isEmpty() ? QStringLiteral("Signed in as %1").arg(login) : error);
}

// The server's details are saved whichever driver is chosen, so a switch to SQLite and back does
// not lose them. On a file without these keys, untouched boxes equal the defaults (SQLite, port
// "5432") and add nothing.
bool SettingsEditorWindow::saveDatabase(IniFile &ini)
{
    const auto keep = [&](const SettingKey &key, const QString &value) { return keepText(ini, key, value); };
    if (!keep(K::DatabaseDriver, cbDatabaseDriver->currentText())
        || !keep(K::DatabaseHost, edDatabaseHost->text())
        || !keep(K::DatabasePort, QString::number(seDatabasePort->value()))
        || !keep(K::DatabaseName, edDatabaseName->text())
        || !keep(K::DatabaseUser, edDatabaseUser->text()))
        return false;
    // No choice shown: the unknown mode stays as the file has it.
    if (cbDatabaseSSLMode->currentIndex() >= 0 && !keep(K::DatabaseSSLMode, cbDatabaseSSLMode->currentText()))
        return false;

    QString failedPath;
    if (!saveSecret(ini, K::DatabasePassword, m_databasePassword, edDatabasePassword->text(), &failedPath)) {
        reportWriteFailure(failedPath);
        return false;
    }
    return true;
}

void SettingsEditorWindow::reportWriteFailure(const QString &path)
{
    m_messages.showMessage(QStringLiteral("Unable to write to %1").arg(path));
}

// Serves as the handler for several boxes and as the last step of loading. It derives what is
// enabled, visible and hinted from the current state alone and changes no value, so it may run at
// any time and any number of times once all the tabs exist.
void SettingsEditorWindow::cbSuperannuationExit()
{
    gbAuth->setEnabled(cbAuth->isChecked());
    // Looks at the method alone, unlike oauthChosen: with authentication off, the group still
    // shows the fields of the chosen method, just disabled.
    const bool oauth = cbAuthMethod->currentIndex() == 1;
    pnlOAuth->setVisible(oauth);
    Label5->setVisible(!oauth);
    edPassword->setVisible(!oauth);
    // The tenant is Microsoft's; the URLs and scope override a known
    // provider's own and are needed for a Custom one.
    const QString provider = cbOAuthProvider->currentText();
    edOAuthTenant->setEnabled(provider == QLatin1String("Microsoft"));
    // A trial resolution to find out whether the provider has endpoints of its own. The client ID
    // and scope are fillers, so the hints depend on the provider and not on what is typed in the
    // boxes. For Custom no resolution is tried and the hints stay empty.
    OAuthSettings known;
    known.provider = provider;
    known.clientId = QStringLiteral("-");
    known.scope = QStringLiteral("-");
    OAuthEndpoints endpoints;
    QString ignored;
    const bool builtIn = provider != QLatin1String("Custom") && resolveOAuthEndpoints(known, &endpoints, &ignored);
    edOAuthAuthorizeURL->setPlaceholderText(builtIn ? QStringLiteral("%1's own").arg(provider) : QString());
    edOAuthTokenURL->setPlaceholderText(builtIn ? QStringLiteral("%1's own").arg(provider) : QString());
    // Resolved again with no scope given, so that endpoints.scope holds the provider's own, which
    // becomes the hint.
    known.scope.clear();
    edOAuthScope->setPlaceholderText(builtIn && resolveOAuthEndpoints(known, &endpoints, &ignored) ? endpoints.scope
                                                                                                   : QString());
    gbSuper->setEnabled(cbSuperannuation->isChecked());
    gbProForma->setEnabled(cbProForma->isChecked());
    // Exactly one of the two database groups is enabled; the disabled one keeps its contents.
    const bool postgres = cbDatabaseDriver->currentText() == kPostgreSQL;
    gbDatabaseServer->setEnabled(postgres);
    gbDatabaseFile->setEnabled(!postgres);
}

// Enforces the limit of six lines after each change, so it covers typing, pasting and loading
// alike. Removing the text triggers this handler once more, and that call returns at the check
// because six blocks are left.
void SettingsEditorWindow::memProFormaChange()
{
    QTextDocument *document = memProForma->document();
    if (document->blockCount() <= K::ProFormaLineCount)
        return;
    // Cut from the end of the sixth line to the end of the text.
    QTextCursor cursor(document);
    // A block's length counts its line separator, hence the - 1. With seven one-letter lines, the
    // sixth starts at 10 and has length 2, so the cut begins at 11, just behind its letter, and
    // takes the separator and the seventh line.
    cursor.setPosition(document->findBlockByNumber(K::ProFormaLineCount - 1).position()
                       + document->findBlockByNumber(K::ProFormaLineCount - 1).length() - 1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

// Control characters pass, so that Backspace, Tab and Enter keep working; keys without text, such
// as the arrows, pass because the loop has nothing to check. The comparison with 0 to 9 also turns
// away the decimal digits of other scripts, which isDigit would accept.
bool SettingsEditorWindow::edSMTPPortKeyPress(const QString &typed) const
{
    for (const QChar c : typed) {
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
        if (!control && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return false;
    }
    return true;
}

// Returning true ends the event here, before the box sees it: a typed "x" is dropped while "7"
// goes on to the box. Everything else goes to the base class.
bool SettingsEditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edSMTPPort && event->type() == QEvent::ToolTip)
        return true;
    if (watched == edSMTPPort && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shortcuts (copy, paste, select all) are left to the box.
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !edSMTPPortKeyPress(key->text()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsEditorWindow::BitBtn1Click()
{
    if (save())
        accept();
}

void SettingsEditorWindow::BitBtn2Click()
{
    // Goes through the overridden reject below, so it obeys the same rule as the close box.
    reject();
}

// Tries the boxes as they stand, without saving them, so a setting can be tested before OK.
void SettingsEditorWindow::btnTestConnectionClick()
{
    if (m_testRunning)
        return;
    setTestRunning(true);

    // Without authentication, login and password are passed empty whatever the disabled boxes
    // hold; with OAuth 2.0 the password alone is left empty.
    const bool auth = cbAuth->isChecked();
    MailServerSettings typed;
    typed.server = edSMTPServer->text();
    typed.port = IniFile::parseWholeNumber(edSMTPPort->text()).value_or(0);
    typed.login = auth ? edLogin->text() : QString();
    typed.password = auth && !oauthChosen() ? edPassword->text() : QString();
    typed.security = cbSecurity->currentIndex() >= 0 ? cbSecurity->currentText() : m_mailSecurity;
    typed.caFile = edCAFile->text().trimmed();
    typed.auth = mailAuthText(oauthChosen() ? MailAuth::OAuth2 : MailAuth::Login);
    typed.oauth = typedOAuth();
    SmtpSession session;
    QString error;
    // The session can fail by returning a text or by throwing MailError. Both end up in error, so
    // closing the session and ending the running state happen in either case.
    try {
        error = session.ConnectMailServer(typed);
    } catch (const MailError &e) {
        error = e.text();
    }
    session.close();

    setTestRunning(false);
    m_messages.showMessage(error.isEmpty() ? QStringLiteral("Connection and login succeeded") : error);
}

void SettingsEditorWindow::btnTestDatabaseClick()
{
    if (m_testRunning)
        return;
    setTestRunning(true);

    // As a save and VorPayments' next start would read the boxes.
    StoreLocation typed;
    typed.driver = cbDatabaseDriver->currentText() == kPostgreSQL ? StoreLocation::Driver::PostgreSQL
                                                                  : StoreLocation::Driver::SQLite;
    typed.path = m_storePath;
    typed.host = edDatabaseHost->text().trimmed();
    typed.port = seDatabasePort->value();
    typed.name = edDatabaseName->text().trimmed();
    typed.user = edDatabaseUser->text().trimmed();
    typed.password = edDatabasePassword->text();
    // An unknown mode from the file is tested as it stands there, since the box cannot show it as
    // an entry.
    typed.sslMode = cbDatabaseSSLMode->currentIndex() >= 0 ? cbDatabaseSSLMode->currentText() : m_databaseSSLMode;

    // A server that does not answer holds the test for its connect timeout;
    // on a thread of its own the window keeps painting meanwhile.
    QString message;
    // The worker uses typed and message by reference, so both must outlive it, and message may not
    // be read before wait() has returned.
    const std::unique_ptr<QThread> worker(
        QThread::create([&typed, &message] { PaymentStore::testConnection(typed, &message); }));
    QEventLoop loop;
    // Connected before the start so that the signal cannot be missed. The loop belongs to this
    // thread and the signal comes from the worker, so quit is queued and is still delivered if the
    // worker finishes before exec begins.
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // Deleting a QThread that is still running aborts the program, and the references in its
    // lambda would dangle, so the worker must have ended before this function is left.
    worker->wait();   // the loop also ends when the application quits

    setTestRunning(false);
    m_messages.showMessage(message);
}

// Calls must come in pairs, true and then false: override cursors form a stack, and one left over
// would keep the wait cursor after the test.
void SettingsEditorWindow::setTestRunning(bool running)
{
    // The window stays live while a server is awaited: one test at a time,
    // and no saving or closing meanwhile.
    m_testRunning = running;
    for (QPushButton *button : {btnTestConnection, btnTestDatabase, BitBtn1, BitBtn2})
        button->setEnabled(!running);
    if (running)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

// While a test or sign-in waits, its handler is still on the stack and uses this window when the
// wait ends, so the request to close is dropped. QDialog's handling of the close box also ends
// here and keeps the window open if it is still visible afterwards.
void SettingsEditorWindow::reject()
{
    // The close box and Escape as well as Cancel.
    if (!m_testRunning)
        QDialog::reject();
}
