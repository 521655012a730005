/*
 * These Qt Test cases drive a real settings window through its Database controls and then check
 * the settings file, the messages shown and the state of the controls. Each case writes a settings
 * file into a fresh temporary folder, opens the window on it, edits fields, and saves or presses
 * the test button. Saved values are read back from disk, both as raw text and through
 * readStoreLocation, so the window and the reader of its settings are held to the same format.
 * Connection tests run against a SQLite file, a local port where nothing listens, and a PostgreSQL
 * server when one can be had.
 */
#include "common/settings/IniFile.h"
#include "common/settings/SecretProtection.h"
#include "common/settings/StoreLocation.h"
#include "control/SettingsEditorWindow.h"
#include "payments/store/PaymentStore.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/SkipUnlessCi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestStores.h"

#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// VorControl over a settings file and a SQLite store path in one private folder.
struct DatabaseTab
{
    DatabaseTab(const QString &iniPath, const QString &storePath)
        : form(std::make_unique<SettingsEditorWindow>(iniPath, storePath, messages))
    {
    }

    // Finds a control by object name and type together, so a renamed control and one of another
    // class both give null. That ends the whole run with the name printed, which lets callers use
    // the result without a check.
    template <typename T>
    T *get(const char *name) const
    {
        T *widget = form->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QComboBox *driver() const { return get<QComboBox>("cbDatabaseDriver"); }
    QLineEdit *host() const { return get<QLineEdit>("edDatabaseHost"); }
    QSpinBox *port() const { return get<QSpinBox>("seDatabasePort"); }
    QLineEdit *name() const { return get<QLineEdit>("edDatabaseName"); }
    QLineEdit *user() const { return get<QLineEdit>("edDatabaseUser"); }
    QLineEdit *password() const { return get<QLineEdit>("edDatabasePassword"); }
    QComboBox *sslMode() const { return get<QComboBox>("cbDatabaseSSLMode"); }
    QPushButton *test() const { return get<QPushButton>("btnTestDatabase"); }

    // Must stay declared before form: members are built in this order and destroyed in reverse, so
    // the recorder exists before the window that reports to it and outlives it.
    RecordingMessageService messages;
    std::unique_ptr<SettingsEditorWindow> form;
};

// Default handed to readString, so that an absent key can be told from a key that is present but
// empty.
const QString kMissing = QStringLiteral("<missing>");

// Opens the file anew at each call, so the answer is what is on disk at that moment and not what a
// window holds.
QString databaseValue(const QString &path, const char *key)
{
    return IniFile(path).readString(QStringLiteral("Database"), QLatin1String(key), kMissing);
}

// A port on 127.0.0.1 where nothing listens once the probe is closed.
int freeLocalPort()
{
    // Listening on port 0 lets the system pick an unused port. The probe closes as it goes out of
    // scope, after its number has been read. A result of 0 means that listening failed, and the
    // caller has to test for it.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

// VorControl's Database tab: where VorPayments keeps its payment store.
class TestControlDatabase : public QObject
{
    Q_OBJECT

private:
    // Replaced by init() before each test function and each data row, so no settings file or store
    // is carried over from one row to the next. Replacing the pointer destroys the former folder
    // object, which removes the folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString iniWith(const QByteArray &text) { return writeTestFile(*m_dir, QStringLiteral("VorPayments.ini"), text); }
    QString storePath() const { return m_dir->filePath(QStringLiteral("VorPayments.db")); }

private Q_SLOTS:
    // Test mode points the QStandardPaths locations at separate test folders, away from the user's
    // own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    // The server is shared between data rows, so it is stopped once at the very end and not after
    // each row.
    void cleanupTestCase() { stopSharedPostgresServer(); }

    void serverFieldsFollowTheDriver()
    {
        // The file has no [Database] section, so everything checked before the loop is a default
        // of the window.
        const QString path = iniWith("[LAYOUT]\nName=Vor\n");
        DatabaseTab t(path, storePath());
        const auto *tabs = t.get<QTabWidget>("PageControl1");
        QCOMPARE(tabs->tabText(tabs->count() - 1), QStringLiteral("&Database"));
        QCOMPARE(t.driver()->currentText(), QStringLiteral("SQLite"));
        QCOMPARE(t.get<QLabel>("lblDatabaseFile")->text(), QDir::toNativeSeparators(storePath()));
        QCOMPARE(t.port()->value(), 5432);
        QCOMPARE(t.sslMode()->currentText(), QStringLiteral("prefer"));
        QCOMPARE(t.password()->echoMode(), QLineEdit::Password);

        const QList<QWidget *> server{t.host(), t.port(), t.name(), t.user(), t.password(), t.sslMode()};
        // The last step goes back to SQLite after PostgreSQL, which shows that the fields are
        // disabled again and not just disabled at the start.
        const QList<bool> postgresChosen{false, true, false};
        for (bool postgres : postgresChosen) {
            t.driver()->setCurrentText(postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
            for (QWidget *field : server)
                QVERIFY2(field->isEnabled() == postgres, qPrintable(field->objectName()));
            // The file label goes the opposite way to the server fields, while the test button
            // stays usable with either driver.
            QCOMPARE(t.get<QLabel>("lblDatabaseFile")->isEnabled(), !postgres);
            QVERIFY(t.test()->isEnabled());
        }
    }

    void serverSettingsMakeTheRoundTrip()
    {
        const QString path = iniWith("[LAYOUT]\nName=Vor\n");
        {
            // The inner scope destroys this window before the file is read, so the second window
            // further down can know the values only from disk.
            DatabaseTab t(path, storePath());
            t.driver()->setCurrentText(QStringLiteral("PostgreSQL"));
            t.host()->setText(QStringLiteral("db.example.org"));
            t.port()->setValue(6543);
            t.name()->setText(QStringLiteral("payments"));
            t.user()->setText(QStringLiteral("clerk"));
            t.password()->setText(QStringLiteral("s3cret pw"));
            t.sslMode()->setCurrentText(QStringLiteral("verify-full"));
            QVERIFY(t.form->save());
            QVERIFY(t.messages.shown.isEmpty());
        }
        // Searches the raw bytes of the whole file, so the password would be found under any key
        // or section, not just under Password.
        QVERIFY(!readTestFile(path).contains("s3cret"));
        QVERIFY(isProtectedSecret(databaseValue(path, "Password")));
        QCOMPARE(databaseValue(path, "Driver"), QStringLiteral("PostgreSQL"));
        QCOMPARE(databaseValue(path, "Port"), QStringLiteral("6543"));

        // What VorPayments reads from the file.
        const StoreLocation read = readStoreLocation(IniFile(path), storePath());
        QVERIFY(read.isPostgres());
        QCOMPARE(read.host, QStringLiteral("db.example.org"));
        QCOMPARE(read.port, 6543);
        QCOMPARE(read.name, QStringLiteral("payments"));
        QCOMPARE(read.user, QStringLiteral("clerk"));
        QCOMPARE(read.password, QStringLiteral("s3cret pw"));
        QCOMPARE(read.sslMode, QStringLiteral("verify-full"));

        // A second window on the same file closes the circle: the protected password has to come
        // back as clear text in its box, and the loaded driver has to enable the server fields
        // without anyone touching the driver box.
        DatabaseTab again(path, storePath());
        QCOMPARE(again.driver()->currentText(), QStringLiteral("PostgreSQL"));
        QCOMPARE(again.host()->text(), QStringLiteral("db.example.org"));
        QCOMPARE(again.port()->value(), 6543);
        QCOMPARE(again.name()->text(), QStringLiteral("payments"));
        QCOMPARE(again.user()->text(), QStringLiteral("clerk"));
        QCOMPARE(again.password()->text(), QStringLiteral("s3cret pw"));
        QCOMPARE(again.sslMode()->currentText(), QStringLiteral("verify-full"));
        QVERIFY(again.host()->isEnabled());
    }

    void olderFileGainsNoDatabaseSection()
    {
        const QString path = iniWith("[LAYOUT]\nName=Vor\n[EMail]\nServer=s\n");
        DatabaseTab t(path, storePath());
        // Saving twice also covers a save that starts from a file the window has already written.
        // Neither may add the section, since nothing on the tab was changed.
        QVERIFY(t.form->save());
        QVERIFY(t.form->save());
        QVERIFY(!IniFile(path).sectionExists(QStringLiteral("Database")));
        QCOMPARE(IniFile(path).readString(QStringLiteral("LAYOUT"), QStringLiteral("Name")), QStringLiteral("Vor"));
    }

    // The rows pin one rule, applied key by key: a key is written if the file already has it or if
    // its control was changed. A default that is merely displayed never adds a key.
    void keysAreWrittenWhenPresentOrChanged_data()
    {
        QTest::addColumn<QByteArray>("stored");   // lines of [Database]
        QTest::addColumn<QString>("driver");      // null: left as shown
        QTest::addColumn<int>("port");            // 0: left as shown
        QTest::addColumn<QString>("sslMode");     // null: left as shown
        QTest::addColumn<QStringList>("shown");   // driver, port, SSL mode as loaded
        QTest::addColumn<QStringList>("saved");   // Driver, Host, Port, SSLMode in the file
        const QString m = kMissing;
        const QStringList defaults{"SQLite", "5432", "prefer"};
        // The section exists here but holds only Name, so the presence of the section alone must
        // not bring in the other keys.
        QTest::newRow("missing keys stay missing")
            << QByteArray("Name=payments\n") << QString() << 0 << QString() << defaults
            << QStringList{m, m, m, m};
        QTest::newRow("PostgreSQL chosen")
            << QByteArray() << "PostgreSQL" << 0 << QString() << defaults
            << QStringList{"PostgreSQL", m, m, m};
        QTest::newRow("port and mode chosen")
            << QByteArray() << QString() << 6543 << "require" << defaults
            << QStringList{m, m, "6543", "require"};
        // The driver is matched without regard to case and written back in the spelling of the
        // box, so postgresql becomes PostgreSQL. Host was absent and stays so.
        QTest::newRow("present defaults written as shown")
            << QByteArray("Driver=postgresql\nPort=5432\nSSLMode=prefer\n") << QString() << 0 << QString()
            << QStringList{"PostgreSQL", "5432", "prefer"} << QStringList{"PostgreSQL", m, "5432", "prefer"};
        // Driver is present, so saving replaces Oracle with the SQLite that was shown, even though
        // the user changed nothing.
        QTest::newRow("unknown driver read as SQLite")
            << QByteArray("Driver=Oracle\n") << QString() << 0 << QString() << defaults
            << QStringList{"SQLite", m, m, m};
        // Unlike the driver, the mode is matched by exact case: Require is not require, so the box
        // shows no choice. An untouched save then keeps the file's own text instead of writing an
        // empty value.
        QTest::newRow("unknown SSL mode kept")
            << QByteArray("Driver=PostgreSQL\nSSLMode=Require\n") << QString() << 0 << QString()
            << QStringList{"PostgreSQL", "5432", ""} << QStringList{"PostgreSQL", m, m, "Require"};
        QTest::newRow("unknown SSL mode replaced by a choice")
            << QByteArray("SSLMode=bogus\n") << QString() << 0 << "verify-ca"
            << QStringList{"SQLite", "5432", ""} << QStringList{m, m, m, "verify-ca"};
        // 70000 is above 65535, the highest TCP port, so the box shows 5432. The key is present,
        // so 5432 is also what gets saved.
        QTest::newRow("port out of range shown as the default")
            << QByteArray("Port=70000\n") << QString() << 0 << QString() << defaults
            << QStringList{m, m, "5432", m};
        // Changing the driver disables the server fields but does not erase them: Host and Port
        // 6000 survive the save, ready for a change back.
        QTest::newRow("back to SQLite keeps the server")
            << QByteArray("Driver=PostgreSQL\nHost=db\nPort=6000\n") << "SQLite" << 0 << QString()
            << QStringList{"PostgreSQL", "6000", "prefer"} << QStringList{"SQLite", "db", "6000", m};
    }
    void keysAreWrittenWhenPresentOrChanged()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, driver);
        QFETCH(int, port);
        QFETCH(QString, sslMode);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, saved);
        // With no stored lines the section header is left out too, so those rows start from a file
        // without any [Database] section.
        const QString path = iniWith("[LAYOUT]\nName=Vor\n" + (stored.isEmpty() ? QByteArray() : "[Database]\n" + stored));
        DatabaseTab t(path, storePath());
        // Checks what was loaded before any edit. The inner parentheses keep the commas of the
        // braced list from being taken as separators between macro arguments.
        QCOMPARE((QStringList{t.driver()->currentText(), QString::number(t.port()->value()), t.sslMode()->currentText()}),
                 shown);
        // A null string or a zero port means that the control is not touched at all, which differs
        // from setting it to the value it already shows.
        if (!driver.isNull())
            t.driver()->setCurrentText(driver);
        if (port)
            t.port()->setValue(port);
        if (!sslMode.isNull())
            t.sslMode()->setCurrentText(sslMode);
        QVERIFY(t.form->save());
        QCOMPARE((QStringList{databaseValue(path, "Driver"), databaseValue(path, "Host"), databaseValue(path, "Port"),
                              databaseValue(path, "SSLMode")}),
                 saved);
        QVERIFY(t.messages.shown.isEmpty());
    }

    void passwordIsStoredProtected_data()
    {
        // Sealed here with the real protectSecret, so the rows that use it hold a value the window
        // can open for the current user.
        QString protectedOld;
        QVERIFY(protectSecret(QStringLiteral("old-pw"), &protectedOld));
        // Sealed with a key this user does not have.
        const QString unreadable = QStringLiteral("vorsecret1:") + QString::fromLatin1(QByteArray(48, 'A').toBase64());

        QTest::addColumn<QString>("stored");      // null: no Password key
        QTest::addColumn<QString>("typed");       // null: the box left alone
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("savedClear");  // as VorPayments reads it back
        QTest::addColumn<bool>("sameText");       // the file's value unchanged, byte for byte
        // In these rows QString() is null and means absent or untouched, whereas "" is an empty
        // string that really is typed or expected. The code tells them apart with isNull().
        QTest::newRow("typed into a file without one") << QString() << "n3w pw" << "" << "n3w pw" << false;
        QTest::newRow("protected, untouched") << protectedOld << QString() << "old-pw" << "old-pw" << true;
        QTest::newRow("protected, replaced") << protectedOld << "n3w pw" << "old-pw" << "n3w pw" << false;
        // Clearing the box is an edit, so the old password must go. Compare the unreadable row
        // below, where the box is empty from the start and an untouched save must keep the stored
        // value.
        QTest::newRow("protected, cleared") << protectedOld << "" << "old-pw" << "" << false;
        // A clear password needs no edit to be sealed: loading and saving is enough, so the file's
        // text changes while the password stays the same.
        QTest::newRow("older clear one protected at save") << "old-clear" << QString() << "old-clear" << "old-clear"
                                                           << false;
        QTest::newRow("unreadable one kept") << unreadable << QString() << "" << "" << true;
        QTest::newRow("unreadable one replaced") << unreadable << "n3w pw" << "" << "n3w pw" << false;
    }
    void passwordIsStoredProtected()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, savedClear);
        QFETCH(bool, sameText);
        // A null value leaves the Password line out altogether, while the driver and host stay in
        // the file for every row.
        const QByteArray line = stored.isNull() ? QByteArray() : "Password=" + stored.toLatin1() + "\n";
        const QString path = iniWith("[Database]\nDriver=PostgreSQL\nHost=db\n" + line);
        {
            DatabaseTab t(path, storePath());
            QCOMPARE(t.password()->text(), shown);
            // Only a value that cannot be opened says so in the empty box.
            QCOMPARE(t.password()->placeholderText().isEmpty(), !(isProtectedSecret(stored) && shown.isEmpty()));
            if (!typed.isNull())
                t.password()->setText(typed);
            QVERIFY(t.form->save());
            QVERIFY(t.messages.shown.isEmpty());
        }
        const QString after = databaseValue(path, "Password");
        // A file that began without the key counts as unchanged only if the key is still missing,
        // hence the marker in place of the null value.
        QCOMPARE(after == (stored.isNull() ? kMissing : stored), sameText);
        // The marker is turned into a null string first, or it would be taken for a password
        // stored in clear.
        QCOMPARE(revealSecret(after == kMissing ? QString() : after), savedClear);
        QCOMPARE(readStoreLocation(IniFile(path), storePath()).password, savedClear);
        // Skipped for an empty password, because a search for an empty string succeeds in any file
        // and the check could not pass.
        if (!savedClear.isEmpty()) {
            QVERIFY(isProtectedSecret(after));
            QVERIFY(!readTestFile(path).contains(savedClear.toLatin1()));
        }
    }

    void testConnectionOnSQLiteOpensTheStoreFile_data()
    {
        QTest::addColumn<bool>("storeExists");
        QTest::addColumn<QString>("message");   // %1: the file
        QTest::newRow("no file yet") << false
                                     << "The database %1 cannot be opened: the file does not exist yet; it is made"
                                        " when VorPayments first starts.";
        QTest::newRow("empty store") << true << "Connected to %1. It holds 0 data set(s).";
    }
    void testConnectionOnSQLiteOpensTheStoreFile()
    {
        QFETCH(bool, storeExists);
        QFETCH(QString, message);
        // Opening the store creates its file. The block ends before the window is made, so the
        // store object is gone by the time the button opens the same file.
        if (storeExists) {
            RecordingMessageService quiet;
            PaymentStore store(quiet);
            QString error;
            QVERIFY2(store.open(storePath(), &error), qPrintable(error));
        }
        // The server fields hold values; SQLite is what is chosen.
        const QByteArray text("[Database]\nDriver=SQLite\nHost=127.0.0.1\nName=payments\n");
        const QString path = iniWith(text);
        DatabaseTab t(path, storePath());
        QTest::mouseClick(t.test(), Qt::LeftButton);
        // Comparing the whole list also proves that one click gives exactly one message.
        QCOMPARE(t.messages.messages, QStringList{message.arg(QDir::toNativeSeparators(storePath()))});
        QCOMPARE(QFileInfo::exists(storePath()), storeExists);   // the test makes no file
        QVERIFY(t.test()->isEnabled());
        // Pressing the button must leave the settings file byte for byte as it was, so a test
        // never acts as a save.
        QCOMPARE(readTestFile(path), text);
    }

    void testConnectionUsesTheServerAsTyped_data()
    {
        QTest::addColumn<QString>("sslMode");    // null: as the file has it
        QTest::addColumn<QString>("reason");     // in the message after "cannot be opened: "
        // The reason is left null because its wording comes from the connection attempt. The test
        // then asks only that some text follows the opening.
        QTest::newRow("nothing listens") << "disable" << QString();
        QTest::newRow("unknown mode of the file") << QString() << "unknown SSL mode Require";
    }
    void testConnectionUsesTheServerAsTyped()
    {
        QFETCH(QString, sslMode);
        QFETCH(QString, reason);
        const int port = freeLocalPort();
        if (!port)
            QSKIP("no free port on 127.0.0.1");
        QString storedPassword;
        QVERIFY(protectSecret(QStringLiteral("saved-pw"), &storedPassword));
        // Each saved value differs from what is typed below, so a connection built from the file
        // instead of the controls would show up in the message, for example as saved.example.org.
        const QByteArray text = "[Database]\nDriver=SQLite\nHost=saved.example.org\nName=saved\nUser=saved\nPassword="
                                + storedPassword.toLatin1() + "\nSSLMode=Require\n";
        const QString path = iniWith(text);
        DatabaseTab t(path, storePath());
        t.driver()->setCurrentText(QStringLiteral("PostgreSQL"));
        // The spaces are deliberate: the address expected in the message has none, so the host
        // must be trimmed before use.
        t.host()->setText(QStringLiteral(" 127.0.0.1 "));
        t.port()->setValue(port);
        t.name()->setText(QStringLiteral("payments"));
        t.user()->setText(QStringLiteral("clerk"));
        t.password()->setText(QStringLiteral("typed-secret"));
        // Left alone, the box shows no choice because the file's Require is not a known mode. The
        // connection test must then report that text rather than quietly fall back to a default.
        if (!sslMode.isNull())
            t.sslMode()->setCurrentText(sslMode);
        QTest::mouseClick(t.test(), Qt::LeftButton);

        QCOMPARE(t.messages.messages.size(), 1);
        const QString shown = t.messages.messages.first();
        const QString opening = QStringLiteral("The database postgresql://clerk@127.0.0.1:%1/payments cannot be opened: ")
                                    .arg(port);
        QVERIFY2(shown.startsWith(opening), qPrintable(shown));
        QVERIFY2(shown.size() > opening.size(), qPrintable(shown));
        if (!reason.isNull())
            QVERIFY2(shown.contains(reason), qPrintable(shown));
        // The message names user, host, port and database, but neither the typed nor the saved
        // password may appear in it.
        QVERIFY(!shown.contains(QStringLiteral("typed-secret")) && !shown.contains(QStringLiteral("saved-pw")));
        QVERIFY(t.test()->isEnabled());
        QCOMPARE(readTestFile(path), text);   // nothing saved
    }

    void testConnectionReachesARealServer_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::newRow("right password") << true;
        QTest::newRow("wrong password") << false;
    }
    void testConnectionReachesARealServer()
    {
        QFETCH(bool, rightPassword);
        QString whyNot;
        PostgresServer *server = sharedPostgresServer(&whyNot);
        // Without a server the macro takes the place of a plain skip, and whyNot carries the cause
        // into its text.
        if (!server)
            VOR_SKIP_UNLESS_CI(qPrintable(QStringLiteral("no PostgreSQL server: ") + whyNot));
        // Each row gets a database of its own, and an empty name means that creating it failed.
        const QString database = server->createDatabase(&whyNot);
        QVERIFY2(!database.isEmpty(), qPrintable(whyNot));
        const QString path = iniWith("[LAYOUT]\nName=Vor\n");
        DatabaseTab t(path, storePath());
        t.driver()->setCurrentText(QStringLiteral("PostgreSQL"));
        t.host()->setText(server->host());
        t.port()->setValue(server->port());
        t.name()->setText(database);
        t.user()->setText(server->user());
        t.password()->setText(rightPassword ? server->password() : QStringLiteral("wrong-pw"));
        t.sslMode()->setCurrentText(QStringLiteral("disable"));
        QTest::mouseClick(t.test(), Qt::LeftButton);

        QCOMPARE(t.messages.messages.size(), 1);
        const QString shown = t.messages.messages.first();
        // User and host go in with one arg() call, so a percent sign in the user name cannot be
        // mistaken for the place of the host.
        const QString address = QStringLiteral("postgresql://%1@%2:%3/%4")
                                    .arg(server->user(), server->host())
                                    .arg(server->port())
                                    .arg(database);
        const QString opening = rightPassword ? QStringLiteral("Connected to %1. ").arg(address)
                                              : QStringLiteral("The database %1 cannot be opened: ").arg(address);
        // Only the start is compared, since the text after the address comes from the server or
        // the store.
        QVERIFY2(shown.startsWith(opening), qPrintable(shown));
        QVERIFY(!shown.contains(server->password()) && !shown.contains(QStringLiteral("wrong-pw")));
        QVERIFY(!IniFile(path).sectionExists(QStringLiteral("Database")));   // nothing saved
    }

    void windowWaitsWhileTheTestRuns()
    {
        const QString path = iniWith("[LAYOUT]\nName=Vor\n");
        DatabaseTab t(path, storePath());
        t.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.form.get()));
        // The queued lambda fills these by reference. That works because click() returns only
        // after the wait, while they are still in scope.
        QList<bool> enabled;
        bool waitCursor = false;
        bool stillOpen = false;
        // Posted before the click: the first event the wait for the result handles.
        QMetaObject::invokeMethod(
            t.form.get(),
            [&] {
                // Every one of these buttons has to be off during the wait. If the lambda never
                // ran, the list would stay empty and the comparison with four values would fail.
                for (const char *name : {"btnTestDatabase", "btnTestConnection", "BitBtn1", "BitBtn2"})
                    enabled << t.get<QPushButton>(name)->isEnabled();
                waitCursor = QGuiApplication::overrideCursor()
                             && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
                // The window has to refuse this close while its test is under way. The close at
                // the end of the function, once the result is in, must succeed.
                t.form->close();   // the close box
                stillOpen = t.form->isVisible();
            },
            Qt::QueuedConnection);
        t.test()->click();
        QCOMPARE(enabled, (QList<bool>{false, false, false, false}));
        QVERIFY(waitCursor);
        QVERIFY(stillOpen);
        QCOMPARE(t.messages.messages.size(), 1);
        // A null override cursor shows that the wait cursor was taken off again and not left on
        // the application.
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(t.get<QPushButton>("BitBtn2")->isEnabled());
        t.form->close();
        QVERIFY(!t.form->isVisible());
    }
};

// QTEST_MAIN supplies main() with the application object that widgets need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestControlDatabase)
#include "tst_control_database.moc"
