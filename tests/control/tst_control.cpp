/*
 * Opens the settings editor on a settings file in a temporary folder, works its controls by object
 * name, saves, and then reads the file back to see what was written. Each test function or data
 * row gets a new folder, so no settings file is carried over from one to the next. Most slots
 * follow the same path: write the starting text, build an Editor, change controls, call save() or
 * press OK, and compare through value(), LoadSettings or a second Editor. Messages of the window
 * go to a recorder instead of the screen, which lets the failure tests check their exact text.
 */
#include "common/settings/IniFile.h"
#include "common/settings/PaymentSettings.h"
#include "common/settings/SecretProtection.h"
#include "control/SettingsEditorWindow.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestFiles.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolTip>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// One editor window over one settings file in a private folder.
struct Editor
{
    // The window receives a reference-like use of messages during construction, so that member has
    // to exist before form is built; the order of the two declarations below ensures it.
    explicit Editor(const QString &iniPath) : form(std::make_unique<SettingsEditorWindow>(iniPath, messages)) {}

    // Looks the control up by type and object name together, so a control that changed its class
    // counts as missing. It ends the program with qFatal because QVERIFY only returns from the
    // function it stands in and cannot be used in one that returns a value.
    template <typename T>
    T *get(const char *name) const
    {
        T *widget = form->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QLineEdit *edit(const char *name) const { return get<QLineEdit>(name); }
    QCheckBox *check(const char *name) const { return get<QCheckBox>(name); }
    QGroupBox *group(const char *name) const { return get<QGroupBox>(name); }
    QPlainTextEdit *memo(const char *name) const { return get<QPlainTextEdit>(name); }
    // Goes through the real button, so closing the window and the dialog result are tested along
    // with saving. Both callers show the form first, since a click is meant for a visible widget.
    void pressOK() const { QTest::mouseClick(get<QPushButton>("BitBtn1"), Qt::LeftButton); }

    // Declared before form on purpose: members are built in this order and destroyed in reverse,
    // so the recorder outlives the window that was given it.
    RecordingMessageService messages;
    std::unique_ptr<SettingsEditorWindow> form;
};

// Opens the file anew on each call, so it sees what is on disk and not what an editor holds. The
// default marker tells an absent key from one stored with an empty value, which gives an empty
// string; several tests depend on that difference.
QString value(const QString &path, const char *section, const char *key, const char *missing = "<missing>")
{
    return IniFile(path).readString(QLatin1String(section), QLatin1String(key), QLatin1String(missing));
}

} // namespace

class TestControl : public QObject
{
    Q_OBJECT

private:
    // Replaced by init() before every test function and data row, which deletes the previous
    // folder and its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Writes to the same path that freshPath() returns, so a test can prepare the file with one
    // and address it with the other.
    QString iniWith(const QByteArray &text) { return writeTestFile(*m_dir, QStringLiteral("VorPayments.ini"), text); }
    QString freshPath() const { return m_dir->filePath(QStringLiteral("VorPayments.ini")); }

private Q_SLOTS:
    // Has to come before anything asks QStandardPaths for a folder, so that the locations it
    // returns are the test ones and not those of the user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void windowHasTheDesignedControls()
    {
        Editor e(freshPath());
        QCOMPARE(e.form->windowTitle(), QStringLiteral("Vor Control"));
        QCOMPARE(e.form->size(), QSize(470, 551));
        const auto *tabs = e.get<QTabWidget>("PageControl1");
        const QStringList names{QStringLiteral("General"), QStringLiteral("Invoice"), QStringLiteral("Email"),
                                QStringLiteral("Text"), QStringLiteral("Solo"), QStringLiteral("Database")};
        QCOMPARE(tabs->count(), names.size());
        // Captions and object names have to agree tab by tab, and the order counts too, because
        // other tests select tabs by index.
        for (int i = 0; i < names.size(); ++i) {
            // The caption as shown; its access key is the keyboard walk's to check.
            QCOMPARE(QString(tabs->tabText(i)).remove(QLatin1Char('&')), names.at(i));
            QCOMPARE(tabs->widget(i)->objectName(), names.at(i));
        }
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(e.edit("edPassword")->echoMode(), QLineEdit::Password);
        QCOMPARE(e.memo("memProForma")->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(e.get<QPushButton>("BitBtn1")->isDefault());
    }

    void controlsCarryTheirTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // Object name and caption in pairs. The captions are compared character for character,
        // double spaces and spelling included, so a change of wording in the window needs the same
        // change here.
        const char *const rows[][2] = {
            {"cbSuperannuation", "Deduct Superannuation"},
            {"cbPartSuperannuation", "Allow part superannuation"},
            {"gbSuper", "Superannuation"},
            {"Label8", "Contractors  Superannuation Percentage: "},
            {"Label16", "Employers  Superannuation Percentage: "},
            {"cbProForma", "Enable Pro Forma System"},
            {"gbProForma", "Pro Forma Details"},
            {"Label9", "Pro Forma Invoice Name and Address (Max 6 lines):"},
            {"Label10", "Invoice Name:"},
            {"Label11", "Invoice Address:"},
            {"Label12", "Invoice Tel. Number:"},
            {"Label7", "Email SMTP Server Details:"},
            {"Label1", "From Address:"},
            {"Label2", "From Name:"},
            {"Label3", "SMTP Server:"},
            {"Label15", "SMTP Port:"},
            {"cbAuth", "Server Requires Authentication"},
            {"gbAuth", "SMTP Authentication"},
            {"Label4", "Login:"},
            {"Label5", "Password:"},
            {"Label6", "Enter Text of Email (following saluation):"},
            {"cbSolo", "Enable Solo Form"},
            {"GroupBox1", "Solo Form Details"},
            {"Label13", "Name of NHSPS Employing Authority:"},
            {"Label14", "NHS Pension Scheme E A Code:"},
            {"Label18", "Payment Database:"},
            {"gbDatabaseFile", "SQLite Database"},
            {"Label19", "File:"},
            {"gbDatabaseServer", "PostgreSQL Server"},
            {"Label20", "Host:"},
            {"Label21", "Port:"},
            {"Label22", "Database Name:"},
            {"Label23", "User:"},
            {"Label24", "Password:"},
            {"Label25", "SSL Mode:"},
            {"btnTestDatabase", "Test Connection"},
            {"BitBtn1", "OK"},
            {"BitBtn2", "Cancel"},
        };
        // The object name doubles as the row name, so a failure names the control.
        for (const auto &row : rows)
            QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
    }
    void controlsCarryTheirTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        Editor e(freshPath());
        // Searched as a plain QWidget because the rows mix labels, buttons, check boxes and group
        // boxes; the casts below find out which it is.
        QWidget *widget = e.form->findChild<QWidget *>(name);
        QVERIFY2(widget, qPrintable(name));
        // Stays empty for a control of another kind, and the comparison then fails because every
        // expected text has some content.
        QString shown;
        if (auto *label = qobject_cast<QLabel *>(widget))
            shown = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            shown = button->text();
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            shown = group->title();
        // The caption as shown; its access key is the keyboard walk's to check.
        QCOMPARE(shown.remove(QLatin1Char('&')), text);
    }

    void portHintIsKeptButNotShown()
    {
        Editor e(freshPath());
        QLineEdit *port = e.edit("edSMTPPort");
        QCOMPARE(port->toolTip(), QStringLiteral("SMTP Port Number to use (default 25)"));
        e.form->show();
        // Index 2 is the Email tab, where the port box is. It has to be in front so that the box
        // is visible when the event arrives.
        e.get<QTabWidget>("PageControl1")->setCurrentIndex(2);
        QVERIFY(QTest::qWaitForWindowExposed(e.form.get()));
        // Sending the event directly stands in for resting the mouse on the box and avoids waiting
        // for the tool tip delay. The text remains set as a property, yet the event must not bring
        // up a tip.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), port->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(port, &help);
        QVERIFY(!QToolTip::isVisible());
        // The window is a fixed dialog: no minimise or maximise button.
        const Qt::WindowFlags flags = e.form->windowFlags();
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(e.form->minimumSize(), e.form->maximumSize());
    }

    void freshFolderOpensWithDefaultsAndOKWritesEveryTab()
    {
        const QString path = freshPath();
        {
            // The block destroys this editor before the file is checked, so the results below come
            // from the file alone.
            Editor e(path);
            QVERIFY(!e.check("cbSuperannuation")->isChecked());
            QVERIFY(!e.check("cbProForma")->isChecked() && !e.check("cbAuth")->isChecked()
                    && !e.check("cbSolo")->isChecked() && !e.check("cbPartSuperannuation")->isChecked());
            QVERIFY(e.edit("edSuperPercent")->text().isEmpty() && e.edit("edEmpPercent")->text().isEmpty());
            QCOMPARE(e.edit("edSMTPPort")->text(), QStringLiteral("25"));
            // Three groups start disabled along with their unticked boxes. GroupBox1 is the
            // exception: it is enabled although cbSolo is not ticked.
            QVERIFY(!e.group("gbSuper")->isEnabled() && !e.group("gbAuth")->isEnabled()
                    && !e.group("gbProForma")->isEnabled());
            QVERIFY(e.group("GroupBox1")->isEnabled());

            e.check("cbSuperannuation")->setChecked(true);
            e.check("cbPartSuperannuation")->setChecked(true);
            e.edit("edSuperPercent")->setText(QStringLiteral("6.5"));
            e.edit("edEmpPercent")->setText(QStringLiteral("14.38"));
            e.check("cbProForma")->setChecked(true);
            e.memo("memProForma")->setPlainText(QStringLiteral("Vor OOH\n1 High St"));
            e.edit("edInvoiceName")->setText(QStringLiteral("Vor Out of Hours"));
            e.edit("edInvoiceAddress")->setText(QStringLiteral("1 High St, Town"));
            e.edit("edInvoiceTelephone")->setText(QStringLiteral("01234 567890"));
            e.edit("edFromAddress")->setText(QStringLiteral("pay@example.org"));
            e.edit("edFromName")->setText(QStringLiteral("Payments"));
            e.edit("edSMTPServer")->setText(QStringLiteral("smtp.example.org"));
            e.edit("edSMTPPort")->setText(QStringLiteral("587"));
            e.check("cbAuth")->setChecked(true);
            // Ticking the box has to enable its group at once, without a save or a reopened
            // window.
            QVERIFY(e.group("gbAuth")->isEnabled());
            e.edit("edLogin")->setText(QStringLiteral("pay"));
            e.edit("edPassword")->setText(QStringLiteral("pa55 word"));
            e.memo("EMailText")->setPlainText(QStringLiteral("Please find attached.\n\nRegards"));
            e.check("cbSolo")->setChecked(true);
            e.edit("edNHSPSAuthority")->setText(QStringLiteral("Vor PCT"));
            e.edit("edNHSEACode")->setText(QStringLiteral("E123"));
            e.form->show();
            e.pressOK();
            // A successful OK shows no message, hides the window and gives Accepted; the test for
            // a refused write checks the opposite of all three.
            QVERIFY(e.messages.shown.isEmpty());
            QVERIFY(!e.form->isVisible());
            QCOMPARE(e.form->result(), int(QDialog::Accepted));
        }
        // Searches the raw bytes for a piece of the typed password, so it would be found under any
        // key or section. LoadSettings below still has to return the full password.
        QVERIFY(!readTestFile(path).contains("pa55"));
        const PaymentSettings s = LoadSettings(path);
        QCOMPARE(s.DefaultSuperannuation, 6.5);
        QCOMPARE(s.DefaultEmployerannuation, 14.38);
        QVERIFY(s.PartSuperannuationMode && s.ProFormaMode && s.SoloMode);
        // Two typed lines come back as six, the missing four as empty strings.
        QCOMPARE(s.ProFormaLines, QStringList({QStringLiteral("Vor OOH"), QStringLiteral("1 High St"), QString(),
                                               QString(), QString(), QString()}));
        QCOMPARE(s.LayoutName, QStringLiteral("Vor Out of Hours"));
        QCOMPARE(s.LayoutTelephone, QStringLiteral("01234 567890"));
        // The mail text is not filled up like the pro forma lines: three lines stay three, and the
        // blank one in the middle keeps its place.
        QCOMPARE(s.MailTextLines, QStringList({QStringLiteral("Please find attached."), QString(), QStringLiteral("Regards")}));
        QCOMPARE(s.MailFromName, QStringLiteral("Payments"));
        QCOMPARE(s.MailPort, 587);
        QCOMPARE(s.MailLogin, QStringLiteral("pay"));
        QCOMPARE(s.MailPassword, QStringLiteral("pa55 word"));
        QCOMPARE(s.SoloAuthority, QStringLiteral("Vor PCT"));
        QCOMPARE(s.SoloEACode, QStringLiteral("E123"));

        Editor again(path);
        QVERIFY(again.check("cbSuperannuation")->isChecked() && again.group("gbSuper")->isEnabled());
        QCOMPARE(again.edit("edSuperPercent")->text(), QStringLiteral("6.5"));
        // The six stored lines are joined by five line breaks, so the two typed lines are followed
        // by four empty ones when the window is opened again.
        QCOMPARE(again.memo("memProForma")->toPlainText(), QStringLiteral("Vor OOH\n1 High St\n\n\n\n"));
        QCOMPARE(again.memo("EMailText")->toPlainText(), QStringLiteral("Please find attached.\n\nRegards"));
        QVERIFY(again.check("cbAuth")->isChecked() && again.group("gbAuth")->isEnabled());
        QCOMPARE(again.edit("edPassword")->text(), QStringLiteral("pa55 word"));
        QCOMPARE(again.edit("edNHSEACode")->text(), QStringLiteral("E123"));
    }

    void ratesAreShownAndSaved_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("shownSuper");
        QTest::addColumn<QString>("typedSuper");   // null: leave as shown
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("savedSuper");
        QTest::addColumn<QString>("savedEmployer");
        // An untouched rate has to survive a save without picking up rounding digits: 6.3 stays
        // 6.3 and does not become something like 6.2999.
        QTest::newRow("6.3 back unchanged") << QByteArray("Superannuation=6.3\nEmployerannuation=14")
                                            << "6.3" << QString() << true << "6.3" << "14";
        QTest::newRow("trailing zeros shortened") << QByteArray("Superannuation=6.50\nEmployerannuation=7.50")
                                                  << "6.5" << QString() << true << "6.5" << "7.5";
        // Reading stops at the comma, so "7,5" counts as 7. Text with no leading number, as in the
        // next row, counts as 0.
        QTest::newRow("7,5 saved as 7") << QByteArray("Superannuation=6\nEmployerannuation=14")
                                        << "6" << "7,5" << true << "7" << "14";
        QTest::newRow("text saved as 0") << QByteArray("Superannuation=6\nEmployerannuation=14")
                                         << "6" << "six" << true << "0" << "14";
        // Unticking clears both rates whatever the boxes show, and writes them as 0.00. A zero
        // that comes from typed text with the box ticked is written as 0.
        QTest::newRow("unticked writes 0.00") << QByteArray("Superannuation=6\nEmployerannuation=14\nPartSuperannuation=1")
                                              << "6" << QString() << false << "0.00" << "0.00";
        // A stored 0.09 is treated as no superannuation: the box stays empty and the part
        // superannuation tick is not shown, although the file has 1 for it.
        QTest::newRow("below 0.1 shows nothing") << QByteArray("Superannuation=0.09\nEmployerannuation=14\nPartSuperannuation=1")
                                                 << "" << QString() << false << "0.00" << "0.00";
    }
    void ratesAreShownAndSaved()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shownSuper);
        QFETCH(QString, typedSuper);
        QFETCH(bool, tick);
        QFETCH(QString, savedSuper);
        QFETCH(QString, savedEmployer);
        const QString path = iniWith("[DEFAULTS]\n" + stored + "\n");
        Editor e(path);
        QCOMPARE(e.edit("edSuperPercent")->text(), shownSuper);
        // Part superannuation shows only while superannuation is deducted.
        QCOMPARE(e.check("cbPartSuperannuation")->isChecked(),
                 !shownSuper.isEmpty() && stored.contains("PartSuperannuation=1"));
        // A null string means nothing is typed, which is different from typing an empty text.
        if (!typedSuper.isNull())
            e.edit("edSuperPercent")->setText(typedSuper);
        e.check("cbSuperannuation")->setChecked(tick);
        QVERIFY(e.form->save());
        QCOMPARE(value(path, "DEFAULTS", "Superannuation"), savedSuper);
        QCOMPARE(value(path, "DEFAULTS", "Employerannuation"), savedEmployer);
    }

    void authenticationDecidesLoginAndPassword()
    {
        QString stored;
        // Stores the password in the protected form, so the editor has to decode it before it can
        // show "secret".
        QVERIFY(protectSecret(QStringLiteral("secret"), &stored));
        const QString path = iniWith("[EMail]\nLogin=pay\nPassword=" + stored.toLatin1() + "\n");
        {
            Editor e(path);
            // The file holds a login and a password but no separate switch for authentication, so
            // the tick has to be derived from them.
            QVERIFY(e.check("cbAuth")->isChecked());
            QVERIFY(e.group("gbAuth")->isEnabled());
            QCOMPARE(e.edit("edPassword")->text(), QStringLiteral("secret"));
            e.check("cbAuth")->setChecked(false);
            QVERIFY(!e.edit("edLogin")->isEnabled());
            QVERIFY(e.form->save());
        }
        // The keys stay in the file with empty values: a removed key would give the "<missing>"
        // marker here. The next editor then finds no login and leaves the box unticked.
        QCOMPARE(value(path, "EMail", "Login"), QString());
        QCOMPARE(value(path, "EMail", "Password"), QString());
        Editor after(path);
        QVERIFY(!after.check("cbAuth")->isChecked());
        QVERIFY(!after.group("gbAuth")->isEnabled());
    }

    void clearPasswordOfOlderReleaseIsProtectedAtNextSave()
    {
        const QString path = iniWith("[EMail]\nLogin=pay\nPassword=old-clear\n");
        {
            Editor e(path);
            // A stored value without the protected form is taken as the password itself, so an
            // existing file keeps working.
            QCOMPARE(e.edit("edPassword")->text(), QStringLiteral("old-clear"));
            QVERIFY(e.form->save());
        }
        // Saving without any change is enough to convert the value: the clear text is gone, the
        // new value is recognised as protected, and it still reads back as the same password.
        QVERIFY(!readTestFile(path).contains("old-clear"));
        QVERIFY(isProtectedSecret(value(path, "EMail", "Password")));
        QCOMPARE(LoadSettings(path).MailPassword, QStringLiteral("old-clear"));
    }

    // The month check's threshold: shown, saved when changed, and left out
    // of a file that lacks it while the default stands.
    void changePercentIsShownAndSaved()
    {
        const QString path = iniWith("[DEFAULTS]\nSuperannuation=6\n");
        {
            Editor e(path);
            // The file has no such key, so the 50 shown is the default.
            QCOMPARE(e.edit("edChangePercent")->text(), QStringLiteral("50"));
            QVERIFY(e.form->save());
        }
        // Saving the untouched default must not add the key, so the marker for a missing key is
        // the expected value.
        QCOMPARE(value(path, "CHECK", "ChangePercent"), QStringLiteral("<missing>"));
        {
            Editor e(path);
            // A value other than the default is written even though the file had no key for it.
            e.edit("edChangePercent")->setText(QStringLiteral("25.5"));
            QVERIFY(e.form->save());
        }
        QCOMPARE(LoadSettings(path).CheckChangePercent, 25.5);
        Editor again(path);
        QCOMPARE(again.edit("edChangePercent")->text(), QStringLiteral("25.5"));
    }

    // A saved password this account cannot read (another user's key, a
    // damaged value) is kept unless a new one is typed, and the empty box
    // says why; VorPayments and vorpay name it instead of logging in with
    // an empty password.
    void unreadableMailPasswordIsKept_data()
    {
        QTest::addColumn<QString>("typed");   // null: the box left alone
        QTest::newRow("left alone") << QString();
        QTest::newRow("typed anew") << QStringLiteral("n3w pw");
    }
    void unreadableMailPasswordIsKept()
    {
        QFETCH(QString, typed);
        // Has the prefix of a protected value, followed by base64 of 48 equal bytes. The checks
        // right below make sure that LoadSettings reports it as a problem; without the prefix it
        // could pass for a clear password, as in the test of old-clear.
        const QString unreadable = QStringLiteral("vorsecret1:") + QString::fromLatin1(QByteArray(48, 'A').toBase64());
        const QString path = iniWith("[EMail]\nLogin=pay\nPassword=" + unreadable.toLatin1() + "\n");
        QVERIFY(!LoadSettings(path).MailPasswordProblem.isEmpty());
        QVERIFY(LoadSettings(path).unreadableMailPasswordText().contains(QStringLiteral("[EMail] Password")));
        {
            Editor e(path);
            // The box itself stays empty and only the placeholder carries the explanation, so the
            // notice cannot be saved as a password.
            QCOMPARE(e.edit("edPassword")->text(), QString());
            QCOMPARE(e.edit("edPassword")->placeholderText(), QStringLiteral("saved password cannot be read here"));
            // Only a typed row touches the box. Left alone, it is just as empty as one the user
            // never filled, and save() must not take that for a wish to clear the password.
            if (!typed.isNull())
                e.edit("edPassword")->setText(typed);
            QVERIFY(e.form->save());
        }
        if (typed.isNull()) {
            // The stored text has to be exactly the same as before, so an account that can read it
            // still can.
            QCOMPARE(value(path, "EMail", "Password"), unreadable);
        } else {
            QCOMPARE(LoadSettings(path).MailPassword, typed);
            QVERIFY(LoadSettings(path).MailPasswordProblem.isEmpty());
        }
    }

    void mailTextReplacesTheWholeSection_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("three over five") << "one\ntwo\nthree"
                                         << QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
        // The text splits into an empty line, "middle" and another empty line, so the line breaks
        // at both ends count as lines.
        QTest::newRow("empty lines kept") << "\nmiddle\n"
                                          << QStringList{QString(), QStringLiteral("middle"), QString()};
        // An empty memo gives no entries at all, not one empty entry, and the section heading goes
        // as well.
        QTest::newRow("empty memo leaves no section") << "" << QStringList{};
    }
    void mailTextReplacesTheWholeSection()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, saved);
        // Five old lines make leftovers visible: if three new lines only overwrote keys 1 to 3,
        // keys 4 and 5 would still be there. The section after it shows that the replacement stops
        // at the right place.
        const QString path = iniWith("[EMailText]\n1=a\n2=b\n3=c\n4=d\n5=e\n[EMail]\nServer=s\n");
        {
            Editor e(path);
            QCOMPARE(e.memo("EMailText")->toPlainText(), QStringLiteral("a\nb\nc\nd\ne"));
            e.memo("EMailText")->setPlainText(typed);
            QVERIFY(e.form->save());
        }
        const IniFile ini(path);
        QCOMPARE(ini.readSectionValues(QStringLiteral("EMailText")), saved);
        QCOMPARE(ini.sectionExists(QStringLiteral("EMailText")), !saved.isEmpty());
        // Keys are numbered from 1 while the list starts at 0, so saved.at(0) belongs to key 1.
        for (int i = 0; i < saved.size(); ++i)
            QCOMPARE(ini.readString(QStringLiteral("EMailText"), QString::number(i + 1), QStringLiteral("<missing>")), saved.at(i));
        QCOMPARE(ini.readString(QStringLiteral("EMail"), QStringLiteral("Server")), QStringLiteral("s"));
    }

    void proFormaMemoKeepsSixLines()
    {
        // A name is stored although pro forma is switched off, so the memo has to open empty and
        // disabled despite it.
        const QString path = iniWith("[DEFAULTS]\nProForma=0\n[ProForma]\nAdd1=Old name\n");
        {
            Editor e(path);
            QPlainTextEdit *memo = e.memo("memProForma");
            QVERIFY(memo->toPlainText().isEmpty());
            QVERIFY(!memo->isEnabled());
            e.form->show();
            // Tab 0 holds the pro forma check box, and it has to be on screen for the mouse click
            // below.
            e.get<QTabWidget>("PageControl1")->setCurrentIndex(0);
            QVERIFY(QTest::qWaitForWindowExposed(e.form.get()));
            // Aims 6 pixels from the left edge, at the box of the control, because a check box can
            // be wider than its clickable part and a click in its middle might miss.
            QTest::mouseClick(e.check("cbProForma"), Qt::LeftButton, {}, QPoint(6, e.check("cbProForma")->height() / 2));
            QVERIFY(memo->isEnabled());
            memo->setFocus();
            memo->insertPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));   // as a paste does
            QCOMPARE(memo->toPlainText(), QStringLiteral("1\n2\n3\n4\n5\n6"));
            QVERIFY(e.form->save());
        }
        for (int n = 1; n <= 6; ++n)
            QCOMPARE(value(path, "ProForma", QStringLiteral("Add%1").arg(n).toLatin1().constData()), QString::number(n));
        QCOMPARE(value(path, "ProForma", "Add7"), QStringLiteral("<missing>"));
        QCOMPARE(value(path, "DEFAULTS", "ProForma"), QStringLiteral("1"));
    }

    void portBoxTakesDigitsOnly()
    {
        const QString path = iniWith("[EMail]\nSMTPPort=25\n");
        Editor e(path);
        QLineEdit *port = e.edit("edSMTPPort");
        port->clear();
        // The letters, the hyphen and the space are refused one by one, and the digits 5, 8 and 7
        // remain in the order typed.
        QTest::keyClicks(port, QStringLiteral("a5x8-7 "));
        QCOMPARE(port->text(), QStringLiteral("587"));
        // Editing keys still have to pass the digit filter.
        QTest::keyClick(port, Qt::Key_Backspace);
        QCOMPARE(port->text(), QStringLiteral("58"));
        QVERIFY(e.form->save());
        QCOMPARE(value(path, "EMail", "SMTPPort"), QStringLiteral("58"));
        port->clear();
        QVERIFY(e.form->save());
        // An empty box is saved as 0, not as an empty value and not as the default of 25.
        QCOMPARE(value(path, "EMail", "SMTPPort"), QStringLiteral("0"));
    }

    void keysTheEditorDoesNotShowSurvive()
    {
        // A comment, a key without a control and a section the editor does not know have to
        // outlive a save.
        const QByteArray text = "; kept comment\n[EMail]\nTEST=test@example.org\nServer=s\n[Other]\nKey=v\n";
        const QString path = iniWith(text);
        {
            Editor e(path);
            QVERIFY(e.form->save());
            // The second save works on a file the editor has already written, so changes that
            // build up from save to save would show.
            QVERIFY(e.form->save());
        }
        QCOMPARE(value(path, "EMail", "TEST"), QStringLiteral("test@example.org"));
        QCOMPARE(value(path, "Other", "Key"), QStringLiteral("v"));
        // Checks the start of the file byte for byte: the comment stays first, and nothing is
        // inserted or reordered before the TEST line.
        QVERIFY(readTestFile(path).startsWith("; kept comment\n[EMail]\nTEST=test@example.org\n"));
    }

    void soloDetailsAreAlwaysWritten_data()
    {
        QTest::addColumn<QByteArray>("soloFlag");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("saved");
        // With Solo off the stored name is not shown, and saving writes the empty box over it, so
        // "Old PCT" is lost. Only with Solo on does an untouched name survive.
        QTest::newRow("off, nothing typed") << QByteArray("0") << QString() << "" << "";
        QTest::newRow("off, typed") << QByteArray("0") << "New PCT" << "" << "New PCT";
        QTest::newRow("on, kept") << QByteArray("1") << QString() << "Old PCT" << "Old PCT";
    }
    void soloDetailsAreAlwaysWritten()
    {
        QFETCH(QByteArray, soloFlag);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        const QString path = iniWith("[DEFAULTS]\nSolo=" + soloFlag + "\n[Solo]\nNHSPSAuthority=Old PCT\nNHSEACode=E1\n");
        Editor e(path);
        QCOMPARE(e.edit("edNHSPSAuthority")->text(), shown);
        if (!typed.isNull())
            e.edit("edNHSPSAuthority")->setText(typed);
        QVERIFY(e.form->save());
        // Written as [Solo] in the file but asked for as SOLO and solo, so section names have to
        // match regardless of case.
        QCOMPARE(value(path, "SOLO", "NHSPSAuthority"), saved);
        // The code box is not touched in any row, so E1 survives with Solo on and becomes empty
        // with it off.
        QCOMPARE(value(path, "solo", "NHSEACode"), soloFlag == "1" ? QStringLiteral("E1") : QString());
    }

    void refusedWriteKeepsTheWindowOpen_data()
    {
        QTest::addColumn<bool>("readOnlyFile");   // else a folder stands in the file's place
        QTest::newRow("folder in the file's place") << false;
        QTest::newRow("read-only file") << true;
    }
    void refusedWriteKeepsTheWindowOpen()
    {
        QFETCH(bool, readOnlyFile);
        const QString path = freshPath();
        const QByteArray text = "[LAYOUT]\nName=Old\n";
        if (readOnlyFile) {
            iniWith(text);
            // Takes away write permission only, so the editor can still load the file and the
            // failure comes at the save.
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        } else {
            // A folder with the file's name makes writing impossible without depending on
            // permissions.
            QVERIFY(QDir().mkpath(path));
        }
        Editor e(path);
        e.edit("edInvoiceName")->setText(QStringLiteral("New"));
        e.form->show();
        e.pressOK();
        // Exactly one message is expected, so a failure reported twice would fail here as well.
        QCOMPARE(e.messages.messages, QStringList{QStringLiteral("Unable to write to %1").arg(path)});
        QVERIFY(e.form->isVisible());
        // The result is still 0, so the dialog was not accepted, and the user can correct the
        // cause and press OK again.
        QCOMPARE(e.form->result(), 0);
        if (readOnlyFile)
            QCOMPARE(readTestFile(path), text);
    }

    void refusedKeyFileStopsBeforeAnyClearPassword()
    {
        const QString path = iniWith("[EMail]\nLogin=pay\nPassword=old-clear\n");
        // Puts an ordinary file where the key folder belongs, so no key can be created. The order
        // matters: the old key and its folder have to be gone before the blocker can be opened
        // under the same name.
        const QString keyFolder = QFileInfo(secretKeyPath()).absolutePath();
        QFile::remove(secretKeyPath());
        QDir(keyFolder).removeRecursively();
        QFile blocker(keyFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Editor e(path);
        e.edit("edPassword")->setText(QStringLiteral("brand-new"));
        QVERIFY(!e.form->save());
        // Removed before the remaining comparisons, because a failed one returns at once and would
        // leave the blocker in the way of later tests.
        QVERIFY(QFile::remove(keyFolder));
        // The message names the key file and not the settings file, which tells the user where the
        // trouble is. The settings file must not contain the new password after this failure.
        QCOMPARE(e.messages.messages, QStringList{QStringLiteral("Unable to write to %1").arg(secretKeyPath())});
        QVERIFY(!readTestFile(path).contains("brand-new"));
    }
};

// The tests create widgets, so they need a full QApplication, which this macro sets up.
QTEST_MAIN(TestControl)
#include "tst_control.moc"
