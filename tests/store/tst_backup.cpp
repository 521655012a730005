// Copies of the store: vorpay backup and BackupStore (whole, checked, never a
// half-written file in the target's place, the committed state even from
// inside a write transaction), the copy kept before an import replaces a
// data set, and backups taken while another program imports.

#include "payments/import/PaymentImport.h"
#include "payments/leftovers/Leftovers.h"
#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/StoreBackup.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Vorpay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A month of `contractors` contractors and `shifts` shifts (all 10.00), with
// the label given, listed by date as a real payment file is.
QByteArray month(const QByteArray &dataSet, const QByteArray &label, int contractors, int shifts)
{
    QByteArray file = "A,\"" + label + "\"\nB," + dataSet + "\n";
    for (int c = 0; c < contractors; ++c)
        file += "H," + QByteArray::number(5000 + c) + ",Dr,Ann,Name" + QByteArray::number(c) + ",,,,,,6,,,,,N,N\n";
    for (int s = 0; s < shifts; ++s)
        file += "D," + QByteArray::number(5000 + s % contractors) + "," + QByteArray::number(1 + s % 28)
            + "/11/2026,Base,Evening,18:00-23:00,2.00,10.00,0,0,,,10.00,0\n";
    return file;
}

// What one data set of a store file holds.
struct MonthCounts
{
    int fileNames = -1;
    int headers = -1;
    int details = -1;
    QString label;
    QString integrity;
    QString journalMode;

    bool operator==(const MonthCounts &o) const
    {
        return fileNames == o.fileNames && headers == o.headers && details == o.details && label == o.label;
    }
    QString text() const
    {
        return QStringLiteral("%1 FileNames, %2 Headers, %3 Details, label \"%4\", integrity \"%5\"")
            .arg(fileNames).arg(headers).arg(details).arg(label, integrity);
    }
};

// Read through a plain connection of its own, so nothing of PaymentStore
// (which switches a file to WAL) changes the file looked at.
MonthCounts countsIn(const QString &file, const QString &dataSet)
{
    MonthCounts c;
    const QString name = QStringLiteral("counts-%1").arg(quintptr(&c));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            const auto number = [&](const QString &table) {
                q.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE DataSet = ?").arg(table));
                q.addBindValue(dataSet);
                return q.exec() && q.next() ? q.value(0).toInt() : -1;
            };
            c.fileNames = number(QStringLiteral("FileNames"));
            c.headers = number(QStringLiteral("Headers"));
            c.details = number(QStringLiteral("Details"));
            q.prepare(QStringLiteral("SELECT Label FROM FileNames WHERE DataSet = ?"));
            q.addBindValue(dataSet);
            if (q.exec() && q.next())
                c.label = q.value(0).toString();
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                c.integrity = q.value(0).toString();
            if (q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next())
                c.journalMode = q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return c;
}

MonthCounts expected(int contractors, int shifts, const QString &label)
{
    MonthCounts c;
    c.fileNames = 1;
    c.headers = contractors;
    c.details = shifts;
    c.label = label;
    return c;
}

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    RecordingMessageService m_messages;
    MainState m_state;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Imports a month into the store; `replace` answers the overwrite question.
    bool import(PaymentStore &store, const QByteArray &file, bool replace = true)
    {
        m_messages.answers = {replace};
        static int n = 0;
        const QString name = writeTestFile(m_dir, QStringLiteral("m%1.pay").arg(++n), file);
        return ImportPaymentFile(name, m_state, store, m_messages).stored;
    }

private Q_SLOTS:
    void init()
    {
        m_messages = RecordingMessageService();
        QVERIFY(m_dir.isValid());
    }

    // vorpay backup: a whole copy in one file (no write-ahead log beside it),
    // private to the user, that replaces an earlier file of the name, with
    // its integrity check reported.
    void vorpayBackupWritesACheckedCopy()
    {
        const QString db = path(QStringLiteral("cli.db"));
        const QString pay = writeTestFile(m_dir, QStringLiteral("cli.pay"), month("NOV2026", "November", 7, 300));
        QCOMPARE(runVorpay({QStringLiteral("import"), pay}, path(QStringLiteral("none.ini")), db).status, 0);
        const QString copy = path(QStringLiteral("copy.db"));
        writeTestFile(m_dir, QStringLiteral("copy.db"), "an older file of this name");

        const VorpayRun run = runVorpay({QStringLiteral("backup"), copy}, path(QStringLiteral("none.ini")), db);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QStringLiteral("ok\n"));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        const MonthCounts c = countsIn(copy, QStringLiteral("NOV2026"));
        QVERIFY2(c == expected(7, 300, QStringLiteral("November")), qPrintable(c.text()));
        QCOMPARE(c.integrity, QStringLiteral("ok"));
        QCOMPARE(c.journalMode, QStringLiteral("delete"));
        QVERIFY(!QFile::exists(copy + QStringLiteral("-wal")));
        QCOMPARE(QFile::permissions(copy) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        // Only the copy: no passing file left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("copy.db*")}, QDir::Files), QStringList{QStringLiteral("copy.db")});
    }

    void backupRefusals_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the store itself") << QStringLiteral("refuse.db") << QStringLiteral("it is the database itself");
        QTest::newRow("its write-ahead log") << QStringLiteral("refuse.db-wal")
                                             << QStringLiteral("it is the database itself");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("it is a folder");
        QTest::newRow("a missing folder") << QStringLiteral("missing/copy.db") << QStringLiteral("copy.db");
    }

    void backupRefusals()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QDir(m_dir.path()).mkpath(QStringLiteral("folder"));
        const QString db = path(QStringLiteral("refuse.db"));
        PaymentStore store(m_messages);
        QVERIFY(store.open(db, nullptr));
        QVERIFY(import(store, month("OCT2026", "October", 2, 5)));

        const VorpayRun run = runVorpay({QStringLiteral("backup"), path(target)}, path(QStringLiteral("none.ini")), db);
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.startsWith(QStringLiteral("The backup ")) && run.err.contains(reason), qPrintable(run.err));
        // The store is untouched.
        QVERIFY2(countsIn(db, QStringLiteral("OCT2026")) == expected(2, 5, QStringLiteral("October")),
                 qPrintable(countsIn(db, QStringLiteral("OCT2026")).text()));
        QCOMPARE(runVorpay({QStringLiteral("backup")}, QString(), db).status, 2);
    }

    // A store whose index no longer agrees with its table: the copy is
    // written (it is the best record there is) and its problems reported,
    // as vorpay check reports them on the store.
    void damagedStoreIsReported()
    {
        const QString db = path(QStringLiteral("damaged.db"));
        {
            PaymentStore store(m_messages);
            QVERIFY(store.open(db, nullptr));
            QVERIFY(import(store, month("SEP2026", "September", 3, 40)));
            QSqlQuery q(store.database());
            QVERIFY(q.exec(QStringLiteral("PRAGMA writable_schema=ON")));
            QVERIFY2(q.exec(QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE INDEX DetailsById ON Details (id)'"
                                           " WHERE name = 'DetailsById'")),
                     qPrintable(q.lastError().text()));
        }
        const VorpayRun check = runVorpay({QStringLiteral("check")}, path(QStringLiteral("none.ini")), db);
        QCOMPARE(check.status, 1);
        const QString copy = path(QStringLiteral("damaged-copy.db"));
        const VorpayRun run = runVorpay({QStringLiteral("backup"), copy}, path(QStringLiteral("none.ini")), db);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.contains(QStringLiteral("DetailsById")), qPrintable(run.out));
        QCOMPARE(run.out, check.out);
        QVERIFY(QFile::exists(copy));
    }

    // From inside a write transaction that has already deleted a month and
    // stored another, the copy holds the store as last committed; so does a
    // copy taken at the same time through another program's connection.
    void copyInsideAWriteTransactionHoldsTheCommittedState()
    {
        const QString db = path(QStringLiteral("txn.db"));
        PaymentStore writer(m_messages);
        QVERIFY(writer.open(db, nullptr));
        QVERIFY(import(writer, month("AUG2026", "August", 4, 60)));

        QSqlQuery q(writer.database());
        QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM Details")));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM Headers")));
        QVERIFY(q.exec(QStringLiteral("UPDATE FileNames SET Label = 'changed'")));

        QStringList problems;
        QString error;
        const QString own = path(QStringLiteral("txn-own.db"));
        QVERIFY2(backupStore(writer, own, &problems, &error), qPrintable(error));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

        RecordingMessageService otherMessages;
        PaymentStore other(otherMessages);
        QVERIFY(other.open(db, nullptr));
        const QString theirs = path(QStringLiteral("txn-other.db"));
        QVERIFY2(backupStore(other, theirs, &problems, &error), qPrintable(error));
        QVERIFY(q.exec(QStringLiteral("COMMIT")));

        for (const QString &copy : {own, theirs}) {
            const MonthCounts c = countsIn(copy, QStringLiteral("AUG2026"));
            QVERIFY2(c == expected(4, 60, QStringLiteral("August")), qPrintable(copy + QLatin1Char(' ') + c.text()));
            QCOMPARE(c.integrity, QStringLiteral("ok"));
        }
        // And the writer's changes did go in.
        QCOMPARE(countsIn(db, QStringLiteral("AUG2026")).details, 0);
    }

    // The import that replaces a month first copies the store beside it:
    // the copy holds the replaced month whole; only the latest is kept; an
    // import that replaces nothing, or is answered No, leaves it alone.
    void importKeepsTheReplacedMonthBesideTheStore()
    {
        const QString db = path(QStringLiteral("VorPayments.db"));
        const QString kept = path(QStringLiteral("VorPayments.db.before-import"));
        PaymentStore store(m_messages);
        QVERIFY(store.open(db, nullptr));
        QCOMPARE(beforeImportPath(store), kept);

        QVERIFY(import(store, month("NOV2026", "first", 5, 100)));
        QVERIFY(import(store, month("DEC2026", "other month", 2, 10)));
        QVERIFY2(!QFile::exists(kept), "nothing was replaced");

        QVERIFY(import(store, month("NOV2026", "second", 6, 120)));
        QCOMPARE(m_messages.questions, QStringList{QStringLiteral("NOV2026 already exist - Overwrite?")});
        MonthCounts c = countsIn(kept, QStringLiteral("NOV2026"));
        QVERIFY2(c == expected(5, 100, QStringLiteral("first")), qPrintable(c.text()));
        QCOMPARE(c.integrity, QStringLiteral("ok"));
        QVERIFY2(countsIn(db, QStringLiteral("NOV2026")) == expected(6, 120, QStringLiteral("second")),
                 qPrintable(countsIn(db, QStringLiteral("NOV2026")).text()));

        QVERIFY(import(store, month("NOV2026", "third", 7, 140)));
        c = countsIn(kept, QStringLiteral("NOV2026"));
        QVERIFY2(c == expected(6, 120, QStringLiteral("second")), qPrintable(c.text()));
        QVERIFY(countsIn(kept, QStringLiteral("DEC2026")) == expected(2, 10, QStringLiteral("other month")));

        QVERIFY(!import(store, month("NOV2026", "refused", 1, 1), false));
        QVERIFY(import(store, month("JAN2027", "new", 1, 1)));
        c = countsIn(kept, QStringLiteral("NOV2026"));
        QVERIFY2(c == expected(6, 120, QStringLiteral("second")), qPrintable(c.text()));
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("VorPayments.db.before-import*")}, QDir::Files),
                 QStringList{QStringLiteral("VorPayments.db.before-import")});
    }

    // When the copy cannot be written the import stops before anything is
    // deleted, and says why.
    void importStopsWhenTheCopyCannotBeMade()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("VorPayments.db"));
        PaymentStore store(m_messages);
        QVERIFY(store.open(db, nullptr));
        QVERIFY(import(store, month("NOV2026", "first", 5, 100)));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("VorPayments.db.before-import")));
        m_messages.messages.clear();

        QVERIFY(!import(store, month("NOV2026", "second", 6, 120)));
        QCOMPARE(m_messages.messages.size(), 1);
        QVERIFY2(m_messages.messages[0].startsWith(QStringLiteral("The import was stopped"))
                     && m_messages.messages[0].contains(QStringLiteral("it is a folder")),
                 qPrintable(m_messages.messages[0]));
        QVERIFY(countsIn(db, QStringLiteral("NOV2026")) == expected(5, 100, QStringLiteral("first")));
    }

    // A store file larger than 1 GiB gets no copy (the file is made that
    // large sparsely: the database in it stays small and sound).
    void largeStoreGetsNoCopy()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("VorPayments.db"));
        {
            PaymentStore store(m_messages);
            QVERIFY(store.open(db, nullptr));
            QVERIFY(import(store, month("NOV2026", "first", 5, 100)));
            QSqlQuery q(store.database());
            QVERIFY(q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        }
        QFile file(db);
        QVERIFY(file.resize(kBeforeImportSizeLimit + 4096));
        PaymentStore store(m_messages);
        QVERIFY(store.open(db, nullptr));
        QVERIFY(import(store, month("NOV2026", "second", 6, 120)));
        QVERIFY(!QFile::exists(beforeImportPath(store)));
        QVERIFY(countsIn(db, QStringLiteral("NOV2026")) == expected(6, 120, QStringLiteral("second")));
        QCOMPARE(countsIn(db, QStringLiteral("NOV2026")).integrity, QStringLiteral("ok"));
    }

    // Backups taken again and again while another program replaces a long
    // month: every copy is sound and holds the old month whole or the new
    // one whole, never a part of either.
    void backupsDuringAnotherProgramsImportAreConsistent()
    {
        const QString db = path(QStringLiteral("busy.db"));
        const QString ini = path(QStringLiteral("none.ini"));
        const QString oldFile = writeTestFile(m_dir, QStringLiteral("old.pay"), month("BIG", "old", 40, 20000));
        const QString newFile = writeTestFile(m_dir, QStringLiteral("new.pay"), month("BIG", "new", 50, 60000));
        QCOMPARE(runVorpay({QStringLiteral("import"), oldFile}, ini, db).status, 0);
        const MonthCounts oldMonth = expected(40, 20000, QStringLiteral("old"));
        const MonthCounts newMonth = expected(50, 60000, QStringLiteral("new"));

        QProcess importer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        importer.setProcessEnvironment(env);
        importer.start(QStringLiteral(VOR_BIN_DIR "/vorpay"),
                       {QStringLiteral("--settings"), ini, QStringLiteral("--db"), db, QStringLiteral("import"), newFile,
                        QStringLiteral("--overwrite")});
        QVERIFY(importer.waitForStarted());

        PaymentStore store(m_messages);
        QVERIFY(store.open(db, nullptr));
        int copies = 0, sawOld = 0, sawNew = 0;
        const auto takeCopy = [&]() -> MonthCounts {
            const QString copy = path(QStringLiteral("busy-%1.db").arg(++copies));
            QStringList problems;
            QString error;
            if (!backupStore(store, copy, &problems, &error))
                return MonthCounts{-1, -1, -1, error, QString(), QString()};
            const MonthCounts c = countsIn(copy, QStringLiteral("BIG"));
            QFile::remove(copy);
            return problems.isEmpty() ? c : MonthCounts{-1, -1, -1, problems.join(QLatin1Char(' ')), QString(), QString()};
        };
        // The last round may already see the import ended.
        do {
            const MonthCounts c = takeCopy();
            QCOMPARE(c.integrity, QStringLiteral("ok"));
            QVERIFY2(c == oldMonth || c == newMonth, qPrintable(QStringLiteral("copy %1: %2").arg(copies).arg(c.text())));
            ++(c == oldMonth ? sawOld : sawNew);
        } while (!importer.waitForFinished(10) && importer.state() != QProcess::NotRunning);
        QCOMPARE(importer.exitStatus(), QProcess::NormalExit);
        QVERIFY2(importer.exitCode() == 0, importer.readAllStandardError().constData());
        qInfo("%d copies while the import ran: %d held the old month, %d the new one", copies, sawOld, sawNew);
        const MonthCounts after = takeCopy();
        QVERIFY2(after == newMonth && after.integrity == QLatin1String("ok"), qPrintable(after.text()));
        // The import's own copy of what it replaced.
        QVERIFY(countsIn(db + QStringLiteral(".before-import"), QStringLiteral("BIG")) == oldMonth);
    }
    // A copy being written is listed as this process's while it is written
    // and forgotten once it is in place; what a process that is gone left
    // is removed at the next start, what a living one holds is not, and a
    // listed path that is no such copy is never touched.
    void partialCopiesGoAfterTheirProgram()
    {
        const QDir listed(leftoversRegister());
        const auto records = [&] { return listed.entryList(QDir::Files); };
        const QStringList before = records();
        QString error;
        QStringList problems;
        {
            RecordingMessageService messages;
            PaymentStore store(messages);
            QVERIFY(store.open(m_dir.filePath(QStringLiteral("listed.db")), &error));
            QVERIFY2(backupStore(store, m_dir.filePath(QStringLiteral("listed-copy.db")), &problems, &error),
                     qPrintable(error));
        }
        QCOMPARE(records(), before);
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.partial-*")}), QStringList());

        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted());
        const qint64 gonePid = gone.processId();
        QVERIFY(gone.waitForFinished());
        const auto leave = [&](qint64 pid, const QString &name) {
            const QString path = m_dir.filePath(name);
            writeTestFile(m_dir, name, "pay data");
            QFile record(listed.filePath(QStringLiteral("%1-%2").arg(pid).arg(name)));
            if (!record.open(QIODevice::WriteOnly) || record.write(path.toUtf8()) < 0)
                qFatal("cannot list %s", qPrintable(record.fileName()));
            return path;
        };
        QVERIFY(listed.mkpath(QStringLiteral(".")));
        const QString killed = leave(gonePid, QStringLiteral("copy.db.partial-abc123"));
        const QString running = leave(QCoreApplication::applicationPid(), QStringLiteral("copy.db.partial-def456"));
        const QString other = leave(gonePid, QStringLiteral("VorPayments.db"));
        QCOMPARE(removeLeftovers(), 1);
        QVERIFY(!QFile::exists(killed));
        QVERIFY(QFile::exists(running));
        QVERIFY(QFile::exists(other));
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
