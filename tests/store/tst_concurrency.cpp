// Two programs on one store at once, and an import killed part-way: the
// store always holds a month once and whole.

#include "payments/store/MailLog.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/SendRunClaim.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestStores.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Races and kills real vorpay processes on a shared store, then opens that store in the test's own
// process to see what was kept. startVorpay launches a process and returns at once, so several can
// overlap; the tests wait for them and pass the same database name to countsOf, which reads the
// result through PaymentStore. The imported data comes from kSample or from month, which builds
// files large enough for imports to overlap or be cut short. Each test has a temporary folder of
// its own. The read-only test runs vorpay as another user instead, and the send run test uses two
// open stores and no process.
const QString kSample = QStringLiteral(VOR_SOURCE_DIR "/examples/november-2026.pay");

// A vorpay process started now, not yet waited for.
std::unique_ptr<QProcess> startVorpay(const QString &db, const QStringList &args)
{
    // The caller owns the process and has to wait for it before letting the pointer go, because
    // the QProcess destructor kills a program that is still running.
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The platform plugin chosen for the test run is not passed on to the program under test.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process->setProcessEnvironment(env);
    // The settings file is named after the database, so two processes on one store share it and
    // other stores do not. The options go first, then the command with its own arguments.
    process->start(QStringLiteral(VOR_BIN_DIR "/vorpay"),
                   QStringList{QStringLiteral("--settings"), db + QStringLiteral(".ini"), QStringLiteral("--db"),
                               testStoreAddress(db)}
                       + args);
    return process;
}

// A count of -1 means it could not be read, which keeps a failed query apart from an empty table's
// 0.
struct Counts
{
    int fileNames = -1;
    int headers = -1;
    int details = -1;
    int recnos = -1;   // distinct record numbers
    QString label;
    QString integrity;
};

// Counts rows over the whole store, not for one data set, so two imported months are added
// together. If the store cannot be opened, the counts stay at -1 and integrity stays empty, and a
// comparison with real figures fails.
Counts countsOf(const QString &db)
{
    Counts c;
    RecordingMessageService messages;
    PaymentStore store(messages);
    if (!store.open(testStoreLocation(db), nullptr))
        return c;
    QSqlQuery q(store.database());
    // The queries share q, and running the next one drops the previous result, so the value is
    // taken out before the lambda returns.
    const auto number = [&q](const char *sql) {
        return q.exec(QString::fromLatin1(sql)) && q.next() ? q.value(0).toInt() : -1;
    };
    c.fileNames = number("SELECT count(*) FROM FileNames");
    c.headers = number("SELECT count(*) FROM Headers");
    c.details = number("SELECT count(*) FROM Details");
    c.recnos = number("SELECT count(DISTINCT recno) FROM Details");
    // Takes whichever row comes first, so the label only tells something when the store holds a
    // single data set. Check fileNames before relying on it.
    if (q.exec(QStringLiteral("SELECT Label FROM FileNames")) && q.next())
        c.label = q.value(0).toString();
    QStringList problems;
    // If the check itself cannot run, integrity stays empty and does not pass for "ok". Problems
    // found are joined into the text, so a failed comparison prints them.
    if (store.checkProblems(&problems, nullptr))
        c.integrity = problems.isEmpty() ? QStringLiteral("ok") : problems.join(QLatin1Char('\n'));
    return c;
}

// A month of `contractors` contractors and `shifts` shifts, listed by date
// as a real payment file is.
QByteArray month(const QByteArray &label, int contractors, int shifts)
{
    // The data set is fixed as BIG; a caller needing another name replaces the B line in the
    // result.
    QByteArray file = "A,\"" + label + "\"\nB,BIG\n";
    for (int c = 0; c < contractors; ++c)
        file += "H," + QByteArray::number(5000 + c) + ",Dr,Ann,Name" + QByteArray::number(c)
            + ",,,,,,6,,,,,N,N\n";
    // Shifts go round the contractors in turn and days stay within 1 to 28. With 40 contractors,
    // shift 41 goes to id 5001 (41 % 40 = 1) on day 14 (1 + 41 % 28). The contractor count must be
    // above zero when there are shifts, as it is the divisor.
    for (int s = 0; s < shifts; ++s)
        file += "D," + QByteArray::number(5000 + s % contractors) + "," + QByteArray::number(1 + s % 28)
            + "/11/2026,Base,Evening,18:00-23:00,85.00,425.00,0,0,,,425.00,0\n";
    return file;
}

} // namespace

class ConcurrencyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The same new month imported by two programs at the same moment: one
    // stores it, the other finds it there and, without --overwrite, refuses.
    // Two programs also start together on a store that does not exist yet.
    void twoImportsOfOneMonthStoreItOnce()
    {
        QTemporaryDir dir;
        // One import with no rival gives the expected counts, so they follow the sample file
        // instead of being written down here.
        const Counts sample = [&] {
            const QString db = dir.filePath(QStringLiteral("one.db"));
            auto p = startVorpay(db, {QStringLiteral("import"), kSample});
            p->waitForFinished(60000);
            return countsOf(db);
        }();
        // Without this, a failed first import would leave -1 or 0 as the figure the later rounds
        // are compared with.
        QVERIFY(sample.details > 0);

        // Each round on the server makes a database of its own, which costs more.
        const int rounds = testStoreIsPostgres() ? 30 : 100;
        // Whether the two processes really collide depends on timing, so one round would prove
        // little.
        for (int round = 0; round < rounds; ++round) {
            // A new name each round means the store does not exist yet, and the two processes
            // compete to create it as well as to import.
            const QString db = dir.filePath(QStringLiteral("race%1.db").arg(round));
            auto first = startVorpay(db, {QStringLiteral("import"), kSample});
            auto second = startVorpay(db, {QStringLiteral("import"), kSample});
            QVERIFY(first->waitForFinished(60000) && second->waitForFinished(60000));
            const QList<int> statuses{first->exitCode(), second->exitCode()};
            const QStringList errors{QString::fromUtf8(first->readAllStandardError()),
                                     QString::fromUtf8(second->readAllStandardError())};
            // Either process may win, but there must be one 0 and one 1. Two zeros would mean both
            // believed they had stored the month.
            QVERIFY2(statuses.contains(0) && statuses.contains(1),
                     qPrintable(QStringLiteral("round %1: exit %2 and %3; %4 %5").arg(round).arg(statuses[0])
                                    .arg(statuses[1]).arg(errors[0], errors[1])));
            // The lists are in the same order, so the position of status 1 picks the loser's
            // message: with exits {1, 0} that is errors[0].
            QVERIFY2(errors[statuses.indexOf(1)].contains(QLatin1String("already exist")),
                     qPrintable(errors[statuses.indexOf(1)]));
            const Counts c = countsOf(db);
            // A month stored twice would show here as 2, and as double the sample's headers and
            // details below.
            QCOMPARE(c.fileNames, 1);
            QCOMPARE(c.headers, sample.headers);
            QCOMPARE(c.details, sample.details);
            // Clears the round's files so they do not pile up; remove just returns false for one
            // that is not there.
            QFile::remove(db);
            QFile::remove(db + QStringLiteral("-wal"));
            QFile::remove(db + QStringLiteral("-shm"));
        }
    }

    // Two clerks importing two different months at once: both are stored,
    // whole, and no record number is given twice.
    void twoMonthsAtOnceKeepTheirRecordNumbersApart()
    {
        QTemporaryDir dir;
        QFile october(dir.filePath(QStringLiteral("october.pay"))), november(dir.filePath(QStringLiteral("november.pay")));
        QVERIFY(october.open(QIODevice::WriteOnly) && november.open(QIODevice::WriteOnly));
        october.write(month("October", 40, 3000).replace("B,BIG", "B,OCT"));
        november.write(month("November", 40, 3000).replace("B,BIG", "B,NOV"));
        // Closing flushes the data to disk before another process reads the file.
        october.close();
        november.close();
        for (int round = 0; round < 5; ++round) {
            const QString db = dir.filePath(QStringLiteral("two%1.db").arg(round));
            auto first = startVorpay(db, {QStringLiteral("import"), october.fileName()});
            auto second = startVorpay(db, {QStringLiteral("import"), november.fileName()});
            QVERIFY(first->waitForFinished(60000) && second->waitForFinished(60000));
            // Neither import may fail because the other is writing: the later one has to get its
            // turn and still exit 0.
            QVERIFY2(first->exitCode() == 0 && second->exitCode() == 0,
                     qPrintable(QString::fromUtf8(first->readAllStandardError() + second->readAllStandardError())));
            const Counts c = countsOf(db);
            QCOMPARE(c.fileNames, 2);
            // Both months use ids 5000 to 5039, so 80 headers show that a contractor is kept once
            // per month, not once per store.
            QCOMPARE(c.headers, 80);
            QCOMPARE(c.details, 6000);
            // 2 x 3000 shifts with 6000 distinct numbers: a single number given to both months
            // would make this 5999.
            QCOMPARE(c.recnos, 6000);
            QCOMPARE(c.integrity, QStringLiteral("ok"));
        }
    }

    // Two clerks adding shifts at the same moment: every shift is stored,
    // each under a number of its own.
    void shiftsAddedAtOnceGetNumbersOfTheirOwn()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("adds.db"));
        auto seed = startVorpay(db, {QStringLiteral("import"), kSample});
        QVERIFY(seed->waitForFinished(60000) && seed->exitCode() == 0);
        const Counts before = countsOf(db);
        constexpr int kEach = 8;
        for (int round = 0; round < kEach; ++round) {
            // All three are started before any is waited for. Waiting inside the starting loop
            // would run them one after another and test nothing.
            std::vector<std::unique_ptr<QProcess>> clerks;
            for (const char *id : {"4101", "4102", "4103"})
                clerks.push_back(startVorpay(db, {QStringLiteral("shift"), QStringLiteral("add"),
                                                  QStringLiteral("NOV2026"), QLatin1String(id),
                                                  QStringLiteral("--total"), QStringLiteral("10")}));
            for (auto &clerk : clerks) {
                QVERIFY(clerk->waitForFinished(60000));
                QVERIFY2(clerk->exitCode() == 0, clerk->readAllStandardError().constData());
            }
        }
        const Counts after = countsOf(db);
        // Three clerks over 8 rounds add 24 shifts. The next check also covers the imported ones,
        // so a new shift may not reuse a number from the sample either.
        QCOMPARE(after.details, before.details + 3 * kEach);
        QCOMPARE(after.recnos, after.details);
    }

    // A user who may only read an older store (made before the mail log and
    // the newer indexes) still lists its months; a write says the store is
    // read-only, and nothing is left behind in the folder.
    void readOnlyStoreOpensForReading()
    {
        if (testStoreIsPostgres())
            QSKIP("a SQLite file's own behaviour: its permissions");
        if (geteuid() != 0)
            QSKIP("needs root to run vorpay as another user");
        if (QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty())
            QSKIP("runuser is not installed");
        QTemporaryDir dir;
        // QTemporaryDir makes a folder only its owner can enter. Others get read and search
        // permission but not write, so the other user can reach the database yet cannot create
        // files beside it.
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther);
        const QString db = dir.filePath(QStringLiteral("old.db"));
        {
            // A plain connection builds the file, so it holds just the three tables created here,
            // with no index and nothing PaymentStore would add.
            QSqlDatabase legacy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("legacy"));
            legacy.setDatabaseName(db);
            QVERIFY(legacy.open());
            QSqlQuery q(legacy);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE Headers (DataSet text, id text, title text, fname text,"
                                          " sname text, add1 text, add2 text, town text, county text, postcode text,"
                                          " annuity real, email text, nino text, nhspsno text, pct text,"
                                          " paygross text, nosolo text)")));
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE FileNames (DataSet text, Label text)")));
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE Details (recno integer, DataSet text, id text, Shift_Date date,"
                                          " Location text, Shift text, Times text, Rate real, Total real,"
                                          " AdjustmentTime integer, AdjustmentRate real, Extra integer, Notes text,"
                                          " superfee real, nonsuperfee real)")));
            StoreRows rows(legacy);
            QVERIFY2(rows.dataSet(QStringLiteral("OCT2026"), QStringLiteral("October 2026")), qPrintable(rows.error));
            // Two contractors of one surname: listed in the order stored.
            QVERIFY2(rows.contractors(QStringLiteral("OCT2026"), {"id", "fname", "sname", "annuity"},
                                      {{"4120", "Ann", "Hale", 9.8}, {"4110", "Ann", "Hale", 9.8}}),
                     qPrintable(rows.error));
            legacy.close();
        }
        // The connection may only be removed once the QSqlDatabase and QSqlQuery objects using it
        // are gone, hence the block above.
        QSqlDatabase::removeDatabase(QStringLiteral("legacy"));
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);

        // Runs vorpay as nobody and returns its exit code, overwriting out and err on each call.
        // Home and working directory are set to the temporary folder, since root's own may be
        // closed to that user.
        const auto asNobody = [&](const QStringList &args, QString *out, QString *err) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.insert(QStringLiteral("HOME"), QDir::tempPath());
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(QDir::tempPath());
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                                                           QStringLiteral(VOR_BIN_DIR "/vorpay"), QStringLiteral("--settings"),
                                                           dir.filePath(QStringLiteral("none.ini")), QStringLiteral("--db"), db}
                                                   + args);
            p.waitForFinished(60000);
            *out = QString::fromUtf8(p.readAllStandardOutput());
            *err = QString::fromUtf8(p.readAllStandardError());
            return p.exitCode();
        };
        QString out, err;
        QCOMPARE(asNobody({QStringLiteral("datasets")}, &out, &err), 0);
        QCOMPARE(out, QStringLiteral("OCT2026\tOctober 2026\n"));
        QCOMPARE(asNobody({QStringLiteral("contractors"), QStringLiteral("OCT2026")}, &out, &err), 0);
        QCOMPARE(out.split(u'\n', Qt::SkipEmptyParts).size(), 2);
        // 4120 was stored first, so sorting by id would put 4110 ahead and fail this.
        QVERIFY2(out.indexOf(QStringLiteral("4120")) < out.indexOf(QStringLiteral("4110")), qPrintable(out + err));
        QVERIFY2(asNobody({QStringLiteral("import"), kSample}, &out, &err) == 1, qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("The database %1 is read-only").arg(db)), qPrintable(err));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
    }

    // An import that replaces a month, killed at several points: the store
    // holds the old month or the new one, whole, and checks sound.
    void killedImportLeavesOneWholeMonth()
    {
        QTemporaryDir dir;
        // The new month is 75 times the old one, so seeding is quick while the replacing import
        // runs long enough to be interrupted.
        constexpr int kOldShifts = 2000, kNewShifts = 150000;
        QFile oldFile(dir.filePath(QStringLiteral("old.pay"))), newFile(dir.filePath(QStringLiteral("new.pay")));
        QVERIFY(oldFile.open(QIODevice::WriteOnly) && newFile.open(QIODevice::WriteOnly));
        oldFile.write(month("Old", 50, kOldShifts));
        newFile.write(month("New", 500, kNewShifts));
        oldFile.close();
        newFile.close();

        int seenOld = 0, seenNew = 0;
        // The delays are spread out because the point an import has reached after a given time
        // differs between machines.
        for (const int delayMs : {20, 60, 120, 200, 300, 450, 650, 900}) {
            const QString db = dir.filePath(QStringLiteral("kill%1.db").arg(delayMs));
            auto seed = startVorpay(db, {QStringLiteral("import"), oldFile.fileName()});
            QVERIFY(seed->waitForFinished(60000) && seed->exitCode() == 0);

            auto import = startVorpay(db, {QStringLiteral("import"), newFile.fileName(), QStringLiteral("--overwrite")});
            QVERIFY(import->waitForStarted());
            QTest::qWait(delayMs);
            import->kill();
            import->waitForFinished();

            // A killed process cannot roll anything back itself, so this shows what the store
            // engine makes of the unfinished work.
            const Counts c = countsOf(db);
            QCOMPARE(c.integrity, QStringLiteral("ok"));
            QCOMPARE(c.fileNames, 1);
            // The label decides which full set of counts must hold. Old with 150000 shifts, or New
            // with 50 headers, would be a mixture and fails.
            if (c.label == QLatin1String("Old")) {
                QCOMPARE(c.headers, 50);
                QCOMPARE(c.details, kOldShifts);
                ++seenOld;
            } else {
                QCOMPARE(c.label, QStringLiteral("New"));
                QCOMPARE(c.headers, 500);
                QCOMPARE(c.details, kNewShifts);
                ++seenNew;
            }
        }
        // Only the old month must have been seen. On a slow machine even 900 ms may be too short
        // for the new one to be stored.
        qInfo("killed imports: %d left the old month, %d had stored the new one", seenOld, seenNew);
        QVERIFY(seenOld > 0);   // at least one kill landed inside the import
    }
    // Two programs' send runs of one data set: the store lets one claim
    // it; the other learns who holds it until it is released. The mail
    // log's pending row is numbered and completed on either engine.
    void sendRunsClaimTheirDataSet()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("claims.db"));
        RecordingMessageService messages;
        // Two stores opened on one location play the two programs here.
        PaymentStore first(messages);
        PaymentStore second(messages);
        QString error;
        QVERIFY2(first.open(testStoreLocation(db), &error), qPrintable(error));
        QVERIFY2(second.open(testStoreLocation(db), &error), qPrintable(error));

        SendRunClaim mine(first);
        SendRunClaim theirs(second);
        QVERIFY2(mine.claim(QStringLiteral("NOV2026"), &error), qPrintable(error));
        // The lower-case spelling still collides with NOV2026, and the message repeats the name as
        // the asker wrote it.
        QVERIFY(!theirs.claim(QStringLiteral("nov2026"), &error));
        QVERIFY2(error.startsWith(QStringLiteral("A send run for nov2026 is already running (started ")),
                 qPrintable(error));
        QVERIFY2(theirs.claim(QStringLiteral("DEC2026"), &error), qPrintable(error));   // another month
        mine.refresh();
        mine.release();
        // The same claimant that was refused now succeeds, which shows that release gave the data
        // set up.
        QVERIFY2(theirs.claim(QStringLiteral("NOV2026"), &error), qPrintable(error));

        MailLogEntry entry;
        entry.dataSet = QStringLiteral("NOV2026");
        entry.id = QStringLiteral("4101");
        qint64 one = -1, two = -1;
        QVERIFY2(beginMailAttempt(first, entry, &one, &error), qPrintable(error));
        QVERIFY2(beginMailAttempt(second, entry, &two, &error), qPrintable(error));
        // The second number is higher although it came through the other store, so both draw on
        // one sequence.
        QVERIFY(one >= 0 && two > one);
        entry.outcome = QStringLiteral("sent");
        QVERIFY2(completeMailAttempt(first, one, entry, &error), qPrintable(error));
        QList<MailLogEntry> history;
        // Reading through the second store shows that the outcome written through the first has
        // reached the shared log. The attempt that was begun but not completed reads back as
        // in-doubt.
        QVERIFY(mailHistory(second, QStringLiteral("NOV2026"), &history, &error));
        QCOMPARE(history.size(), 2);
        QCOMPARE(history.value(0).outcome, QStringLiteral("sent"));
        QCOMPARE(history.value(1).outcome, QStringLiteral("in-doubt"));
    }
};

VOR_TEST_GUILESS_MAIN_BOTH_STORES(ConcurrencyTest)
#include "tst_concurrency.moc"
