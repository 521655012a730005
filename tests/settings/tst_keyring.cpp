/*
 * Stores secrets through the vorpay program and the settings editor and checks where they end up:
 * in a keyring entry, with a marker for it in the settings file, or protected in the file itself
 * when there is no session bus. initTestCase starts a bus and a keyring daemon and puts the bus
 * address into this process's environment. The vorpay child inherits that address, so the test
 * process can read what the child stored. Each case works on a settings file in a temporary
 * directory, and those that need the keyring skip themselves when it did not come up.
 */
#include "common/settings/IniFile.h"
#include "common/settings/Keyring.h"
#include "common/settings/PaymentSettings.h"
#include "common/settings/SecretProtection.h"
#include "common/settings/SecretSettings.h"
#include "common/settings/StoreLocation.h"
#include "control/SettingsEditorWindow.h"
#include "tests/mail/ScriptedSmtpServer.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestFiles.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The secrets of the settings in a real Secret Service: a D-Bus session bus
// and gnome-keyring-daemon of the test's own, its keyring unlocked with a
// password of the test. The cases that need it skip with the reason where it
// cannot start (and fail under CI); the fallback to the settings file runs
// everywhere.
class KeyringTest : public QObject
{
    Q_OBJECT

private:
    struct Run
    {
        // A run that was cut off keeps this value, which matches none of the exit codes the cases
        // expect.
        int status = -1;
        QString out;
        QString err;
    };

    // Declared before the processes and so destroyed after them: the keyring daemon keeps its
    // files in here.
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    // Each step that fails puts its own reason here, and the skipped cases report it.
    QString m_whyNot = QStringLiteral("the Secret Service was not started");

    // Succeeds only once the Secret Service name is taken on the bus, not as soon as the programs
    // run.
    bool startSecretService()
    {
        const QString busProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyringProgram = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (busProgram.isEmpty() || keyringProgram.isEmpty()) {
            m_whyNot = QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed");
            return false;
        }
        // --nofork keeps the bus a direct child that cleanupTestCase can stop, and
        // --print-address=1 makes it write its address to standard output, where it is read below.
        m_bus.start(busProgram, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // The first output is the address line, so waiting for it also tells that the bus has come
        // up.
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(10000)) {
            m_whyNot = QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(m_bus.readAllStandardError());
            return false;
        }
        const QByteArray address = m_bus.readLine().trimmed();
        // Before anything in this process asks for the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        QDir home(m_home.path());
        home.mkpath(QStringLiteral("data"));
        home.mkpath(QStringLiteral("run"));
        // The XDG rules ask for a runtime directory that only its owner can use.
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                          | QFileDevice::ExeOwner);
        // The daemon gets a home, data and runtime directory inside the temporary one, so the
        // user's own keyring is neither opened nor changed.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        m_keyring.setProcessEnvironment(env);
        // --unlock takes the keyring's password from standard input, so no prompt appears that
        // somebody would have to answer.
        m_keyring.start(keyringProgram, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                         QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(5000)) {
            m_whyNot = QStringLiteral("gnome-keyring-daemon did not start");
            return false;
        }
        m_keyring.write("keyring-password-of-the-test");
        // The end of the input marks the end of the password; without it the daemon would wait for
        // more.
        m_keyring.closeWriteChannel();

        // The daemon takes its name some time after starting, so the bus is asked every 100 ms for
        // up to 15 seconds.
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            if (QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
                return true;
            // A daemon that has already exited will not take the name any more, so the wait ends
            // early and its error text is reported.
            if (m_keyring.state() == QProcess::NotRunning)
                break;
            QTest::qWait(100);
        }
        m_whyNot = QStringLiteral("gnome-keyring-daemon did not take org.freedesktop.secrets on the test's bus: ")
                   + QString::fromLocal8Bit(m_keyring.readAllStandardError()).simplified();
        return false;
    }

    // vorpay as a user starts it, fed stdin, while this process's event loop
    // serves a test server. noBus: as on a machine without a session bus.
    static Run vorpay(const QString &ini, const QStringList &args, const QByteArray &input = QByteArray(),
                      bool noBus = false)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Overrides the address of the test's bus, which the child would otherwise inherit through
        // the environment.
        if (noBus)
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString());
        process.setProcessEnvironment(env);
        // A plain wait for the process would block this thread and with it a test server living
        // here; the loop keeps both going. It ends when the child finishes, reports an error or
        // has run for a minute.
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // The database path lies beside the settings file, so it too belongs to the case's
        // temporary directory.
        const QString db = QFileInfo(ini).absolutePath() + QStringLiteral("/VorPayments.db");
        // secret works on the settings file alone: it takes no store.
        QStringList all{QStringLiteral("--settings"), ini};
        if (args.value(0) != QLatin1String("secret"))
            all << QStringLiteral("--db") << db;
        process.start(QStringLiteral(VOR_BIN_DIR "/vorpay"), all + args);
        process.write(input);
        // vorpay reads the secret from standard input; closing it gives the end of input, also
        // when nothing was written.
        process.closeWriteChannel();
        loop.exec();
        // Reached after the minute has passed: the child is killed and waited for, so that it does
        // not outlive the QProcess, and the default Run is returned.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    static QString stored(const QString &ini, const SettingKey &key)
    {
        // The raw text in the file, which may be a marker or a protected value and not the secret
        // itself.
        return IniFile(ini).readString(key.section, key.key);
    }

    QString iniWith(const QTemporaryDir &dir, const QByteArray &text)
    {
        return writeTestFile(dir, QStringLiteral("VorPayments.ini"), text);
    }

// A macro and not a function, because a skip in QtTest returns from the function it stands in and
// has to end the test case itself. The loop makes it a single statement.
#define REQUIRE_KEYRING()                                                                                           \
    do {                                                                                                           \
        if (!Keyring::available())                                                                                 \
            VOR_SKIP_UNLESS_CI(qPrintable(m_whyNot));                                                             \
    } while (false)

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Only a warning: failing here would also stop the cases that work without a keyring.
        if (!startSecretService())
            qWarning("keyring cases skipped: %s", qPrintable(m_whyNot));
    }

    void cleanupTestCase()
    {
        // The keyring daemon is a client of the bus, so it is stopped first. Each process gets
        // five seconds to end by itself before it is killed.
        for (QProcess *p : {&m_keyring, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished();
                }
            }
        }
    }

    // Each secret through vorpay: set goes to the keyring and leaves only a
    // marker in the file; a second set keeps the entry; clear removes both.
    void eachSecretInTheKeyring_data()
    {
        // The name is the one vorpay takes on its command line; section and key say where the
        // settings file keeps the marker.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("mail password") << "mail-password" << "EMail" << "Password";
        QTest::newRow("database password") << "database-password" << "Database" << "Password";
        QTest::newRow("OAuth client secret") << "oauth-client-secret" << "EMail" << "OAuthClientSecret";
        QTest::newRow("OAuth refresh token") << "oauth-refresh-token" << "EMail" << "OAuthRefreshToken";
    }
    void eachSecretInTheKeyring()
    {
        REQUIRE_KEYRING();
        QFETCH(QString, name);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QTemporaryDir dir;
        const QString ini = iniWith(dir, "[EMail]\nLogin=pay\n");
        // The blanks, the equals sign and the pound sign would show up any trouble with trimming,
        // splitting at "=" or encoding on the way through.
        const QString secret = QStringLiteral("S3cret £ %1 = x").arg(name);

        // The newline ends the input and is not part of the secret, as the comparison with the
        // value read back shows.
        Run run = vorpay(ini, {QStringLiteral("secret"), QStringLiteral("set"), name}, secret.toUtf8() + "\n");
        QCOMPARE(run.err, QString());
        // vorpay prints the place where the secret went.
        QCOMPARE(run.out, QStringLiteral("keyring\n"));
        QCOMPARE(run.status, 0);
        const QByteArray file = readTestFile(ini);
        QVERIFY2(!file.contains("S3cret"), file.constData());
        const QString marker = IniFile(ini).readString(section, key);
        QVERIFY2(isKeyringMarker(marker), qPrintable(marker));

        // The key's views point into these bytes.
        const QByteArray sectionBytes = section.toLatin1(), keyBytes = key.toLatin1();
        const SettingKey k{QLatin1String(sectionBytes), QLatin1String(keyBytes), SettingType::ProtectedText,
                           QLatin1String("")};
        // Read by this process and not by vorpay, so the entry has to be in the shared keyring.
        StoredSecret read = readSecret(IniFile(ini), k);
        QCOMPARE(read.clear, secret);
        QCOMPARE(read.place, SecretPlace::Keyring);
        QVERIFY(!read.unreadable());

        // What the programs load.
        const PaymentSettings settings = LoadSettings(ini);
        // Picks the loaded field that belongs to this row's secret; the last one stands for the
        // refresh token.
        const QString loaded = name == QLatin1String("mail-password")         ? settings.MailPassword
                               : name == QLatin1String("database-password")   ? settings.Database.password
                               : name == QLatin1String("oauth-client-secret") ? settings.MailOAuthClientSecret
                                                                              : settings.MailOAuthRefreshToken;
        QCOMPARE(loaded, secret);

        run = vorpay(ini, {QStringLiteral("secret"), QStringLiteral("set"), name}, "second\n");
        QCOMPARE(run.out, QStringLiteral("keyring\n"));
        // An unchanged marker means that the entry was given a new value and no second entry was
        // made.
        QCOMPARE(IniFile(ini).readString(section, key), marker);
        QCOMPARE(readSecret(IniFile(ini), k).clear, QStringLiteral("second"));

        run = vorpay(ini, {QStringLiteral("secret"), QStringLiteral("clear"), name});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QString());
        // The default differs from an empty text, so this tells that the key is still in the file
        // with an empty value.
        QCOMPARE(IniFile(ini).readString(section, key, QStringLiteral("<missing>")), QString());
        QString left, error;
        bool missing = false;
        // The entry's name is what follows the first colon of the marker:
        // "keyring:EMail/Password#00000000" would give "EMail/Password#00000000". The read has to
        // fail because the entry is missing and not for another reason, which the extra flag tells
        // apart.
        QVERIFY(!Keyring::read(marker.mid(marker.indexOf(QLatin1Char(':')) + 1), &left, &error, &missing));
        QVERIFY2(missing, qPrintable(error));
    }

    // The acceptance path: a password set through vorpay logs mail-check in.
    void mailCheckLogsInWithTheKeyringPassword()
    {
        REQUIRE_KEYRING();
        ScriptedSmtpServer server;
        if (!server.start())
            VOR_SKIP_UNLESS_CI("no test server on 127.0.0.1");
        // The server's side of an AUTH LOGIN exchange: the greeting, the capabilities, a prompt
        // for the login, a prompt for the password, and the acceptance.
        server.addScript({QStringLiteral("220 ok"), QStringLiteral("250-mail\n250 AUTH LOGIN"), QStringLiteral("334 VXNlcm5hbWU6"),
                          QStringLiteral("334 UGFzc3dvcmQ6"), QStringLiteral("235 ok")});
        QTemporaryDir dir;
        // The port is known only once the server has started, so the settings are written after
        // that.
        const QString ini = iniWith(dir, QStringLiteral("[EMail]\nServer=127.0.0.1\nSMTPPort=%1\nLogin=pay\nSecurity=None\n")
                                             .arg(server.port())
                                             .toUtf8());
        const QString password = QStringLiteral("k3yring-Pa55");
        Run run = vorpay(ini, {QStringLiteral("secret"), QStringLiteral("set"), QStringLiteral("mail-password")},
                         password.toUtf8() + "\n");
        QCOMPARE(run.out, QStringLiteral("keyring\n"));
        // Makes sure that the login below cannot have taken the password from the file.
        QVERIFY(!readTestFile(ini).contains(password.toUtf8()));

        run = vorpay(ini, {QStringLiteral("mail-check")});
        QCOMPARE(run.out, QStringLiteral("ready\n"));
        QCOMPARE(run.status, 0);
        // AUTH LOGIN sends the password in base64, and it is the last line this dialogue expects
        // from the client.
        QCOMPARE(server.lines().last(), QString::fromLatin1(password.toUtf8().toBase64()));
        // The error output must show the password neither in clear nor in its base64 form.
        QVERIFY(!run.err.contains(password) && !run.err.contains(server.lines().last()));
    }

    // VorControl's OK moves readable secrets of the file into the keyring,
    // and keeps one this account cannot read as it stands.
    void editorMovesFileSecretsToTheKeyring()
    {
        REQUIRE_KEYRING();
        QTemporaryDir dir;
        QString mailProtected;
        // Protected by this process under the same account, so the editor can read it and move it.
        QVERIFY(protectSecret(QStringLiteral("mail-pw"), &mailProtected));
        // Has the prefix of a protected value, but the bytes behind it are made up, so reading it
        // fails.
        const QString unreadable = QStringLiteral("vorsecret1:") + QString::fromLatin1(QByteArray(48, 'A').toBase64());
        // The database password as an older release left it, in clear.
        const QString ini = iniWith(dir, QStringLiteral("[EMail]\nLogin=pay\nPassword=%1\nOAuthClientSecret=%2\n"
                                                        "[Database]\nPassword=db-pw\n")
                                             .arg(mailProtected, unreadable)
                                             .toUtf8());
        {
            // The block destroys the editor before the file is examined.
            RecordingMessageService messages;
            SettingsEditorWindow form(ini, messages);
            QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("edPassword"))->toolTip(),
                     QStringLiteral("Kept in the desktop's keyring"));
            QVERIFY(form.save());
            // Moving the secrets and leaving the unreadable one is done without a message.
            QCOMPARE(messages.shown, QStringList());
        }
        QVERIFY(isKeyringMarker(stored(ini, SettingKeys::MailPassword)));
        QVERIFY(isKeyringMarker(stored(ini, SettingKeys::DatabasePassword)));
        // Kept letter for letter: replacing it with an empty value would lose a secret that
        // another account may still be able to read.
        QCOMPARE(stored(ini, SettingKeys::MailOAuthClientSecret), unreadable);
        const QByteArray file = readTestFile(ini);
        QVERIFY(!file.contains("mail-pw") && !file.contains("db-pw"));
        const PaymentSettings settings = LoadSettings(ini);
        // The programs load the same passwords as before, now by way of the markers.
        QCOMPARE(settings.MailPassword, QStringLiteral("mail-pw"));
        QCOMPARE(settings.Database.password, QStringLiteral("db-pw"));

        // A second OK changes nothing.
        {
            RecordingMessageService messages;
            SettingsEditorWindow form(ini, messages);
            QVERIFY(form.save());
        }
        // The whole file is compared, so the second save must also leave the markers as they are.
        QCOMPARE(readTestFile(ini), file);
    }

    // A marker whose entry has gone is said so, and kept until a new
    // password is typed.
    void missingEntryIsSaid()
    {
        REQUIRE_KEYRING();
        QTemporaryDir dir;
        // A marker of the right form for an entry that this test did not create.
        const QString ini = iniWith(dir, "[EMail]\nServer=127.0.0.1\nLogin=pay\nPassword=keyring:EMail/Password#00000000\n");
        const PaymentSettings settings = LoadSettings(ini);
        // The password is simply empty here; the reason is given separately by the text below.
        QCOMPARE(settings.MailPassword, QString());
        QCOMPARE(settings.unreadableMailPasswordText(),
                 QStringLiteral("The saved mail password ([EMail] Password) is no longer in the desktop's keyring: type it"
                                " again on VorControl's Email tab."));
        // The program has to stop with status 1 and give the same reason as the loaded settings.
        const Run run = vorpay(ini, {QStringLiteral("mail-check")});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(settings.unreadableMailPasswordText()), qPrintable(run.err));
        {
            RecordingMessageService messages;
            SettingsEditorWindow form(ini, messages);
            // Nothing was typed in the editor, so saving must not turn the marker into an empty
            // password.
            QVERIFY(form.save());
        }
        QCOMPARE(stored(ini, SettingKeys::MailPassword), QStringLiteral("keyring:EMail/Password#00000000"));
    }

    // Without a session bus: the file keeps the secret protected, as before,
    // and a marker left by a keyring is said to need one.
    void withoutAKeyringTheFileKeepsIt()
    {
        QTemporaryDir dir;
        const QString ini = iniWith(dir, "[EMail]\nLogin=pay\n");
        // The last argument takes the session bus away from the child, so this case needs no
        // keyring and has no skip.
        Run run = vorpay(ini, {QStringLiteral("secret"), QStringLiteral("set"), QStringLiteral("database-password")},
                         "db-secret\n", true);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, QStringLiteral("settings file\n"));
        QCOMPARE(run.status, 0);
        // The value is in the file, but in its protected form and not in clear.
        QVERIFY(isProtectedSecret(stored(ini, SettingKeys::DatabasePassword)));
        QVERIFY(!readTestFile(ini).contains("db-secret"));
        // This process runs under the same account, so it can turn the protected value back into
        // the password.
        QCOMPARE(readStoreLocation(IniFile(ini), QString()).password, QStringLiteral("db-secret"));

        // The empty input is passed only to reach the argument after it.
        run = vorpay(ini, {QStringLiteral("secret"), QStringLiteral("clear"), QStringLiteral("database-password")},
                     QByteArray(), true);
        QCOMPARE(run.status, 0);
        QCOMPARE(stored(ini, SettingKeys::DatabasePassword), QString());
    }

    // What vorpay secret refuses, with the file left as it was.
    void refusedUse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        // Wrong use ends with status 2 and this text; a correct command that lacks its secret ends
        // with status 1 and a message of its own.
        const QString usage = QStringLiteral("Usage: vorpay secret set|clear KEY (mail-password, database-password,"
                                             " oauth-client-secret or oauth-refresh-token); set reads the secret from"
                                             " standard input\n");
        QTest::newRow("unknown key") << QStringList{"set", "smtp-password"} << QByteArray("x\n") << 2 << usage;
        QTest::newRow("no key") << QStringList{"set"} << QByteArray("x\n") << 2 << usage;
        // A secret given as an argument is refused, because other users of the machine can often
        // see a command line.
        QTest::newRow("secret on the command line") << QStringList{"set", "mail-password", "hunter2"}
                                                    << QByteArray() << 2 << usage;
        QTest::newRow("unknown verb") << QStringList{"show", "mail-password"} << QByteArray() << 2 << usage;
        // Empty input is an error and not an empty secret, so a broken pipe cannot wipe a stored
        // password by accident.
        QTest::newRow("nothing on stdin")
            << QStringList{"set", "mail-password"} << QByteArray() << 1
            << QStringLiteral("vorpay: no secret on standard input (to remove one: vorpay secret clear mail-password)\n");
    }
    void refusedUse()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, err);
        QTemporaryDir dir;
        // The file already holds a password, so a refused command that wrote or cleared something
        // would be noticed.
        const QByteArray before = "[EMail]\nLogin=pay\nPassword=old\n";
        const QString ini = iniWith(dir, before);
        // Run without a bus, so these rows do not depend on the keyring having started.
        const Run run = vorpay(ini, QStringList{QStringLiteral("secret")} + args, input, true);
        QCOMPARE(run.err, err);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.status, status);
        // The bytes are compared, so even rewriting the file in another layout would fail.
        QCOMPARE(readTestFile(ini), before);
    }
};

QTEST_MAIN(KeyringTest)
#include "tst_keyring.moc"
