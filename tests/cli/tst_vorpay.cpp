#include "payments/store/PaymentStore.h"
#include "tests/support/RecordingMessageService.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// vorpay run as a user would: a separate process on a store and settings
// file of the test's own.
class VorpayTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    struct Run
    {
        int status;
        QString out;
        QString err;
    };

    Run vorpay(const QStringList &args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));   // it must run without one
        env.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VOR_BIN_DIR "/vorpay"),
                      QStringList{QStringLiteral("--settings"), m_dir.filePath(QStringLiteral("VorPayments.ini")),
                                  QStringLiteral("--db"), m_dir.filePath(QStringLiteral("VorPayments.db"))}
                          + args);
        if (!process.waitForFinished(60000))
            return {-1, QString(), QStringLiteral("did not finish")};
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(m_dir.filePath(QStringLiteral("VorPayments.db")), nullptr));
        QSqlQuery q(store.database());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO FileNames VALUES ('OCT2026', 'October 2026'),"
                                      " ('aug2026', 'August 2026'), ('Nov2026', 'November 2026')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO Headers (DataSet, id, fname, sname) VALUES"
                                      " ('OCT2026', '1234', 'John', 'Smith'), ('OCT2026', '77', ' ', 'Jones'),"
                                      " ('OCT2026', '5', 'Amy', 'adams'), ('aug2026', '9', 'Zed', 'Young')")));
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

    void unopenableStoreFails()
    {
        QProcess process;
        process.start(QStringLiteral(VOR_BIN_DIR "/vorpay"),
                      {QStringLiteral("--db"), m_dir.path(), QStringLiteral("datasets")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(!process.readAllStandardError().isEmpty());
    }
};

QTEST_GUILESS_MAIN(VorpayTest)
#include "tst_vorpay.moc"
