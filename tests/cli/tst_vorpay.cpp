#include "common/Version.h"
#include "payments/store/PaymentStore.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestStores.h"
#include "tests/support/Vorpay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// vorpay run as a user would: a separate process on a store and settings
// file of the test's own.
class VorpayTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    using Run = VorpayRun;
    Run vorpay(const QStringList &args)
    {
        return runVorpay(args, m_dir.filePath(QStringLiteral("VorPayments.ini")),
                         testStoreAddress(m_dir.filePath(QStringLiteral("VorPayments.db"))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        RecordingMessageService messages;
        PaymentStore store(messages);
        QString error;
        QVERIFY2(store.open(testStoreLocation(m_dir.filePath(QStringLiteral("VorPayments.db"))), &error),
                 qPrintable(error));
        StoreRows rows(store);
        QVERIFY2(rows.dataSet("OCT2026", "October 2026") && rows.dataSet("aug2026", "August 2026")
                     && rows.dataSet("Nov2026", "November 2026"),
                 qPrintable(rows.error));
        QVERIFY2(rows.contractors("OCT2026", {"id", "fname", "sname"},
                                  {{"1234", "John", "Smith"}, {"77", " ", "Jones"}, {"5", "Amy", "adams"}})
                     && rows.contractors("aug2026", {"id", "fname", "sname"}, {{"9", "Zed", "Young"}}),
                 qPrintable(rows.error));
    }

    void datasetsInChooserOrder()
    {
        const Run run = vorpay({QStringLiteral("datasets")});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QStringLiteral("aug2026\tAugust 2026\nNov2026\tNovember 2026\nOCT2026\tOctober 2026\n"));
    }

    void contractorsAsTheListShowsThem()
    {
        const Run run = vorpay({QStringLiteral("contractors"), QStringLiteral("oct2026")});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QStringLiteral("adams,A (5)\nJones,  (77)\nSmith,J (1234)\n"));
        QCOMPARE(vorpay({QStringLiteral("contractors"), QStringLiteral("DEC2026")}).out, QString());
    }

    void usageErrorsAndHelp()
    {
        QCOMPARE(vorpay({QStringLiteral("frobnicate")}).status, 2);
        QCOMPARE(vorpay({QStringLiteral("contractors")}).status, 2);
        QCOMPARE(vorpay({}).status, 2);
        const Run help = vorpay({QStringLiteral("--help")});
        QCOMPARE(help.status, 0);
        for (const char *command : {"datasets", "contractors", "import", "pay", "summary", "solo"})
            QVERIFY2(help.out.contains(QLatin1String(command)), command);
    }

    // The version the build keeps, as the About box shows it.
    void versionIsTheBuilds()
    {
        const Run run = vorpay({QStringLiteral("--version")});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QStringLiteral(VOR_VERSION "\n"));
        QVERIFY(QStringLiteral(VOR_VERSION).contains(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)+$"))));
    }

    // A server's store is not a file to copy: the backup says how instead.
    void backupOfAServerStoreSaysHow()
    {
        if (!testStoreIsPostgres())
            QSKIP("a store on a server only");
        const Run run = vorpay({QStringLiteral("backup"), m_dir.filePath(QStringLiteral("copy.db"))});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QLatin1String("vorpay copy-store")), qPrintable(run.err));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("copy.db"))));
    }

    // The commands that draw or mail run in vorpay-full beside vorpay: a copy
    // of vorpay alone still runs the rest, and says what is missing for those.
    void drawingCommandsNeedVorpayFull()
    {
        const QString lone = m_dir.filePath(QStringLiteral("lone"));
        QVERIFY(QDir().mkpath(lone));
        QVERIFY(QFile::copy(QStringLiteral(VOR_BIN_DIR "/vorpay"), lone + QStringLiteral("/vorpay")));
        const QStringList store{QStringLiteral("--settings"), m_dir.filePath(QStringLiteral("VorPayments.ini")),
                                QStringLiteral("--db"),
                                testStoreAddress(m_dir.filePath(QStringLiteral("VorPayments.db")))};
        QProcess process;
        process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        process.start(lone + QStringLiteral("/vorpay"), store + QStringList{QStringLiteral("datasets")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardOutput().startsWith("aug2026\tAugust 2026\n"));

        const QString pdf = m_dir.filePath(QStringLiteral("summary.pdf"));
        process.start(lone + QStringLiteral("/vorpay"), store + QStringList{QStringLiteral("summary"),
                                                                          QStringLiteral("OCT2026"),
                                                                          QStringLiteral("--pdf"), pdf});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.startsWith(QStringLiteral("vorpay: cannot start ") + lone + QStringLiteral("/vorpay-full")),
                 qPrintable(err));
        QVERIFY(!QFile::exists(pdf));

        // Beside the built one it is there, and the summary is written.
        const Run run = vorpay({QStringLiteral("summary"), QStringLiteral("OCT2026"), QStringLiteral("--pdf"), pdf});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(QFile::exists(pdf));
    }

    // vorpay links the store library alone: a store command loads neither
    // Qt's GUI nor its network library (the dynamic loader's own list of
    // what it loads says so).
    void storeCommandsLoadNoGuiOrNetwork()
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VOR_BIN_DIR "/vorpay"),
                      {QStringLiteral("--settings"), m_dir.filePath(QStringLiteral("VorPayments.ini")),
                       QStringLiteral("--db"), testStoreAddress(m_dir.filePath(QStringLiteral("VorPayments.db"))),
                       QStringLiteral("datasets")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray loaded = process.readAllStandardError();
        QVERIFY2(loaded.contains("libQt6Sql.so"), loaded.left(2000).constData());
        QVERIFY2(!loaded.contains("libQt6Gui.so"), "vorpay datasets loads Qt Gui");
        QVERIFY2(!loaded.contains("libQt6Network.so"), "vorpay datasets loads Qt Network");
    }

    // Installed, vorpay-full is with the package's own programs
    // (<prefix>/libexec/vorpayments), not beside vorpay in <prefix>/bin.
    void installedVorpayFindsVorpayFullInLibexec()
    {
        const QString prefix = m_dir.filePath(QStringLiteral("prefix"));
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin")));
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/libexec/vorpayments")));
        QVERIFY(QFile::copy(QStringLiteral(VOR_BIN_DIR "/vorpay"), prefix + QStringLiteral("/bin/vorpay")));
        QVERIFY(QFile::copy(QStringLiteral(VOR_BIN_DIR "/vorpay-full"),
                            prefix + QStringLiteral("/libexec/vorpayments/vorpay-full")));
        const QString pdf = m_dir.filePath(QStringLiteral("installed.pdf"));
        QProcess process;
        process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        process.start(prefix + QStringLiteral("/bin/vorpay"),
                      {QStringLiteral("--settings"), m_dir.filePath(QStringLiteral("VorPayments.ini")),
                       QStringLiteral("--db"), testStoreAddress(m_dir.filePath(QStringLiteral("VorPayments.db"))),
                       QStringLiteral("summary"), QStringLiteral("OCT2026"), QStringLiteral("--pdf"), pdf});
        QVERIFY(process.waitForFinished(60000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QVERIFY(QFile::exists(pdf));
    }

    void unopenableStoreFails()
    {
        const Run run = runVorpay({QStringLiteral("datasets")}, QString(), m_dir.path());
        QCOMPARE(run.status, 1);
        QVERIFY(!run.err.isEmpty());
    }

    // A server that refuses, a database that is not there, an address that
    // cannot be read: exit 1 (2 for the address) with the reason, never the
    // password.
    void unreachableServerFails_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no server") << QStringLiteral("postgresql://vor@127.0.0.1:1/payments") << 1
                                   << QStringLiteral("cannot be opened");
        // Every user of the computer can read a command line.
        QTest::newRow("password in the address") << QStringLiteral("postgresql://vor:secret-word@127.0.0.1:1/payments")
                                                 << 2 << QStringLiteral("postgresql://vor@127.0.0.1:1/payments holds a password");
        QTest::newRow("no host") << QStringLiteral("postgresql:///payments") << 2
                                 << QStringLiteral("vorpay: postgresql:///payments is not a PostgreSQL address");
        QTest::newRow("unreadable with a password") << QStringLiteral("postgresql://vor:secret-word@:x/payments") << 2
                                                    << QStringLiteral("vorpay: postgresql://vor@:x/payments is not a PostgreSQL address");
        QTest::newRow("bad ssl mode") << QStringLiteral("postgresql://vor@127.0.0.1/payments?sslmode=maybe") << 2
                                      << QStringLiteral("Unknown SSL mode maybe");
    }
    void unreachableServerFails()
    {
        QFETCH(QString, address);
        const Run run = runVorpay({QStringLiteral("datasets")}, QString(), address);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
        QVERIFY(!run.err.contains(QLatin1String("secret-word")));
        if (testStoreIsPostgres()) {
            // A database the server does not have.
            const StoreLocation here = testStoreLocation(m_dir.filePath(QStringLiteral("VorPayments.db")));
            const Run missing = runVorpay({QStringLiteral("datasets")}, QString(),
                                          QStringLiteral("postgresql://%1@%2:%3/no_such_database")
                                              .arg(here.user, here.host).arg(here.port));
            QCOMPARE(missing.status, 1);
            QVERIFY2(missing.err.contains(QLatin1String("no_such_database")), qPrintable(missing.err));
        }
    }

    // Settings that cannot be what they say are named, not silently replaced
    // by defaults: a folder given as the settings file, a PostgreSQL port
    // that is no number.
    void settingsThatCannotBeUsedAreNamed()
    {
        const Run folder = runVorpay({QStringLiteral("datasets")}, m_dir.path(), QString());
        QCOMPARE(folder.status, 2);
        QVERIFY2(folder.err.contains(QStringLiteral("is a folder")), qPrintable(folder.err));

        const QString ini = m_dir.filePath(QStringLiteral("port.ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Database]\nDriver=PostgreSQL\nHost=127.0.0.1\nPort=abc\nName=payments\n");
        file.close();
        const Run port = runVorpay({QStringLiteral("datasets")}, ini, QString());
        QCOMPARE(port.status, 1);
        QVERIFY2(port.err.contains(QStringLiteral("[Database] Port=abc in the settings is not a port number")),
                 qPrintable(port.err));
    }
};

VOR_TEST_GUILESS_MAIN_BOTH_STORES(VorpayTest)
#include "tst_vorpay.moc"
