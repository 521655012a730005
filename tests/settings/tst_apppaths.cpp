// Where the settings file and the store live: beside a program whose folder
// can be written, in the user's folders otherwise; and vorpay run as an
// installed copy, by a user who cannot write its folder.

#include "common/settings/AppPaths.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

// Checks the choice of folders from the inside out: first the rule alone with invented paths and a
// stubbed folder check, then the real check and the making of folders on temporary ones, and last
// a copied vorpay that goes through all of it. The copy is run once from a folder it may not write
// and once from one it may. Root can write nearly everywhere, so a test started as root hands the
// copy to the user nobody.
class TestAppPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ruleDecidesFromTheProgramFolder_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("store");
        QTest::newRow("folder kept") << true << QStringLiteral("/opt/vor/VorPayments.ini")
                                     << QStringLiteral("/opt/vor/VorPayments.db");
        QTest::newRow("folder not kept") << false << QStringLiteral("/home/u/.config/VorPayments/VorPayments.ini")
                                         << QStringLiteral("/home/u/.local/share/VorPayments/VorPayments.db");
    }

    void ruleDecidesFromTheProgramFolder()
    {
        QFETCH(bool, writable);
        QFETCH(QString, settings);
        QFETCH(QString, store);
        QStringList asked;
        // The stub gives the answer and also records the question, so the comparison below shows
        // that the rule asks once, and about the program's folder alone.
        const AppPaths paths = appPathsFor(
            QStringLiteral("/opt/vor"), [&](const QString &folder) { asked << folder; return writable; },
            QStringLiteral("/home/u/.config/VorPayments"), QStringLiteral("/home/u/.local/share/VorPayments"));
        QCOMPARE(asked, QStringList{QStringLiteral("/opt/vor")});
        QCOMPARE(paths.besideProgram, writable);
        QCOMPARE(paths.settingsFile, settings);
        QCOMPARE(paths.storeFile, store);
    }

    void folderCheck_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("keeps");
        // Static because the rows are used after this function has returned: a local QTemporaryDir
        // would delete its folder on return, and folderCheck() would then find nothing at these
        // paths.
        static QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("read-only"));
        QFile::setPermissions(dir.filePath(QStringLiteral("read-only")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QTest::newRow("a folder this user writes") << dir.path() << true;
        QTest::newRow("missing") << dir.filePath(QStringLiteral("missing")) << false;
        // This row and the next run for root as well, who could write to /usr/bin. The answer must
        // be no there too, so write permission alone cannot decide it.
        QTest::newRow("/usr/bin") << QStringLiteral("/usr/bin") << false;
        QTest::newRow("/usr/local/bin") << QStringLiteral("/usr/local/bin") << false;
        // Permission bits do not stop root; the run as another user below
        // covers that case for root.
        if (geteuid() != 0)
            QTest::newRow("read-only") << dir.filePath(QStringLiteral("read-only")) << false;
    }

    void folderCheck()
    {
        QFETCH(QString, folder);
        QFETCH(bool, keeps);
        QCOMPARE(programFolderKeepsFiles(folder), keeps);
    }

    // The user's folders are made at the first start, private to the user;
    // folders that exist are left as they are.
    void userFoldersAreMadePrivate()
    {
        QTemporaryDir dir;
        AppPaths paths;
        // The parents config and data do not exist either, so two levels have to be made for each
        // file.
        paths.settingsFile = dir.filePath(QStringLiteral("config/VorPayments/VorPayments.ini"));
        paths.storeFile = dir.filePath(QStringLiteral("data/VorPayments/VorPayments.db"));
        QString error;
        QVERIFY2(makeAppFolders(paths, &error), qPrintable(error));
        for (const QString &folder : {QStringLiteral("config/VorPayments"), QStringLiteral("data/VorPayments")}) {
            QVERIFY(QFileInfo(dir.filePath(folder)).isDir());
            const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
            const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
            // Qt also reports flags for the current user, beside those for the owner. The mask
            // removes them, so that what is compared is owner, group and others: read, write and
            // enter for the owner, nothing for the rest.
            QCOMPARE(QFile::permissions(dir.filePath(folder)) & (owner | others), owner);
        }
        // Gives the existing folder a permission that a private folder would not have. If the call
        // below set permissions again on folders it finds, this one would be lost.
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ReadOther);
        paths.settingsFile = dir.filePath(QStringLiteral("VorPayments.ini"));
        QVERIFY(makeAppFolders(paths, &error));
        QVERIFY(QFile::permissions(dir.path()) & QFileDevice::ReadOther);

        // A plain file where a parent folder should be stops even root, so the failure does not
        // depend on who runs the test.
        writeTestFile(dir, QStringLiteral("file"), "x");
        paths.storeFile = dir.filePath(QStringLiteral("file/VorPayments/VorPayments.db"));
        QVERIFY(!makeAppFolders(paths, &error));
        QVERIFY2(error.contains(dir.filePath(QStringLiteral("file/VorPayments"))), qPrintable(error));
    }

    // vorpay copied into a folder its user cannot write (as root: run as
    // nobody from a root-owned folder) works on the user's folders: --help
    // names them, the first import makes the store there, nothing is written
    // beside the program. A copy in a folder it can write keeps its files
    // beside itself.
    void vorpayAsAnInstalledAndAPortableCopy_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("installed") << true;
        QTest::newRow("portable") << false;
    }

    void vorpayAsAnInstalledAndAPortableCopy()
    {
        QFETCH(bool, installed);
        const bool asRoot = geteuid() == 0;
        // Stays null unless the test runs as root. getpwnam() returns storage of the C library: it
        // is not freed here, and a later lookup may overwrite it.
        const passwd *nobody = asRoot ? getpwnam("nobody") : nullptr;
        if (asRoot && (!nobody || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty()))
            QSKIP("running as root without the user nobody or runuser: no user to run the copy as");

        QTemporaryDir root;
        // QTemporaryDir makes a folder for its owner alone. Without the right to enter it, nobody
        // could reach neither the program nor its home below.
        QFile::setPermissions(root.path(), QFile::permissions(root.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
        const QString bin = root.filePath(QStringLiteral("bin"));
        const QString home = root.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(home));
        const QString program = bin + QStringLiteral("/vorpay");
        // A real copy instead of a link, so that the program's own folder is the bin made here.
        // QFile::copy takes the permissions along, so the copy can be run.
        QVERIFY(QFile::copy(QStringLiteral(VOR_BIN_DIR "/vorpay"), program));
        const QString pay = root.filePath(QStringLiteral("november.pay"));
        QVERIFY(QFile::copy(QStringLiteral(VOR_SOURCE_DIR "/examples/november-2026.pay"), pay));
        QFile::setPermissions(pay, QFile::permissions(pay) | QFileDevice::ReadOther);
        QFile::setPermissions(root.path(), QFile::permissions(root.path()) | QFileDevice::ExeOther);
        if (asRoot) {
            QVERIFY(chown(home.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid) == 0);
            if (!installed)
                QVERIFY(chown(bin.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        } else if (installed) {
            // Write permission is taken away after the program was copied in, as the copy would
            // fail afterwards. As root the folder simply keeps its owner instead.
            QVERIFY(QFile::setPermissions(bin, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                   | QFileDevice::ExeOther));
        }

        // env -i starts vorpay with an empty environment plus the variables listed, so the
        // settings and store of the person running the test are neither read nor changed.
        const auto run = [&](const QStringList &args, QString *out) {
            QStringList command{QStringLiteral("/usr/bin/env"), QStringLiteral("-i"),
                                QStringLiteral("HOME=") + home, QStringLiteral("PATH=/usr/bin:/bin"),
                                QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config"),
                                QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/.local/share")};
            // The sanitizer build's settings go along.
            for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
                if (qEnvironmentVariableIsSet(name))
                    command << QString::fromLatin1(name) + QLatin1Char('=') + qEnvironmentVariable(name);
            command << program;
            if (asRoot)
                command = QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")} + command;
            QProcess process;
            process.start(asRoot ? QStringLiteral("runuser") : command.takeFirst(), command + args);
            // A run that takes over a minute or crashes gives -1, which no caller accepts. After a
            // time-out *out keeps its old text.
            if (!process.waitForFinished(60000))
                return -1;
            *out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
            return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        };

        const QString configFolder = home + QStringLiteral("/.config/VorPayments");
        const QString dataFolder = home + QStringLiteral("/.local/share/VorPayments");
        const QString settings = (installed ? configFolder : bin) + QStringLiteral("/VorPayments.ini");
        const QString store = (installed ? dataFolder : bin) + QStringLiteral("/VorPayments.db");
        QString out;
        QCOMPARE(run({QStringLiteral("--help")}, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("settings  ") + settings) && out.contains(QStringLiteral("database  ") + store),
                 qPrintable(out));
        QCOMPARE(run({QStringLiteral("import"), pay}, &out), 0);
        // The output holds standard error after standard output, so an exact match also means that
        // the import printed no warning.
        QCOMPARE(out, QStringLiteral("NOV2026\tNovember 2026\t12 contractors\t194 shifts\n"));
        QVERIFY(QFileInfo(store).size() > 0);
        // Both directions are checked: the installed copy leaves no store beside itself, and the
        // portable one makes no data folder in the home.
        QCOMPARE(QFileInfo::exists(bin + QStringLiteral("/VorPayments.db")), !installed);
        QCOMPARE(QFileInfo(dataFolder).isDir(), installed);
        // A new process that is given no path must find the store the import made, so the choice
        // of folder has to come out the same on each start.
        QCOMPARE(run({QStringLiteral("datasets")}, &out), 0);
        QCOMPARE(out, QStringLiteral("NOV2026\tNovember 2026\n"));
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
