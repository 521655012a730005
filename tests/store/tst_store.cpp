/*
 * Exercises the payment store end to end: schema creation and upgrade, index use, net pay
 * arithmetic, record numbering, data set names, error texts and the mail log. Most cases open a
 * PaymentStore in a fresh temporary folder, put rows in through StoreRows or plain SQL, then
 * compare what the store returns. What the store tells the user lands in a
 * RecordingMessageService, so a case can demand an exact message or none. testStoreLocation lets a
 * case run on SQLite or on the PostgreSQL server, while cases tied to SQLite's own file skip
 * themselves on the server.
 */
#include "payments/store/MailLog.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/ShiftQuery.h"
#include "payments/store/SummaryQueries.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestStores.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <bit>

#include <sys/stat.h>
#include <unistd.h>

// Qt Test runs the private slots as cases, and a slot ending in _data supplies the rows for the
// slot of the same name. QSKIP returns from the case, so SQLITE_ONLY stands first, before any file
// is made. Locals are destroyed in reverse order: the folder and the message recorder are declared
// before the store so that both outlive it, since the store reports into the recorder and may
// still have its file open in the folder.
class StoreTest : public QObject
{
    Q_OBJECT

private:
    // For the cases about a SQLite file itself (its pages, side files,
    // older releases' tables).
#define SQLITE_ONLY()                                                                                                  \
    if (testStoreIsPostgres())                                                                                         \
        QSKIP("a SQLite file's own behaviour");

    // A failing QVERIFY2 marks the running case as failed but returns only from this helper, so
    // the caller carries on with its next line. The statement text is the failure message.
    static void exec(QSqlDatabase db, const QString &sql)
    {
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }

    // A Details table of an older release: thirteen columns, amounts in
    // decimal columns that store whole values as integers.
    static void createLegacyStore(const QString &path, bool withNonSuperfee)
    {
        // The connection name keeps this handle apart from Qt's default connection, and it is
        // needed again below to remove the connection.
        const QString name = QStringLiteral("legacy");
        {
            // Qt wants no QSqlDatabase or query object left when a connection is removed, so the
            // handle and the StoreRows that uses it live in this inner block and are gone before
            // removeDatabase runs.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            exec(db, QStringLiteral("CREATE TABLE Headers (DataSet text, id text, title text, fname text, sname text,"
                                    " add1 text, add2 text, town text, county text, postcode text, annuity decimal(10,2),"
                                    " email text, nino text, nhspsno text, pct text, paygross text, nosolo text)"));
            exec(db, QStringLiteral("CREATE TABLE FileNames (DataSet text, Label text)"));
            exec(db, QStringLiteral("CREATE TABLE Details (recno integer, DataSet text, id text, Shift_Date date,"
                                    " Location text, Shift text, Times text, Rate decimal(10,2), Total decimal(10,2),"
                                    " AdjustmentTime integer, AdjustmentRate decimal(10,2), Extra integer, Notes text%1)")
                     .arg(withNonSuperfee ? QStringLiteral(", nonsuperfee decimal(10,2)") : QString()));
            // The three shifts cover the three values of Extra. Shift 1 adds 7.00 for 50 minutes
            // to 100, giving 105.83; shift 2 takes 20.00 for 90 minutes off 50, giving 20.00;
            // shift 3 has no adjustment and stays at 80. The cases that upgrade this store check
            // these results.
            StoreRows rows(db);
            QVERIFY2(rows.shifts(QStringLiteral("A"), {"recno", "id", "Total", "AdjustmentTime", "AdjustmentRate", "Extra"},
                                 {{1, "1", 100, 50, 7.00, 1}, {2, "1", 50, 90, 20.00, -1}, {3, "2", 80, 0, 0, 0}}),
                     qPrintable(rows.error));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Pairs each shift's superfee with its nonsuperfee in recno order, so index 0 is shift 1 of
    // the legacy store. A failed query, such as one on a table still lacking the columns, gives an
    // empty list.
    static QList<QPair<double, double>> fees(PaymentStore &store)
    {
        QList<QPair<double, double>> result;
        QSqlQuery q(store.database());
        if (q.exec(QStringLiteral("SELECT superfee, nonsuperfee FROM Details ORDER BY recno")))
            while (q.next())
                result.append({q.value(0).toDouble(), q.value(1).toDouble()});
        return result;
    }

    // Reads SQLite's own catalogue, so it serves only the cases that skip PostgreSQL. A query that
    // fails counts as no index.
    static bool hasIndex(PaymentStore &store, const char *name)
    {
        QSqlQuery q(store.database());
        q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"));
        q.addBindValue(QString::fromLatin1(name));
        return q.exec() && q.next();
    }

    // SQLite's plan for a statement, its lines joined.
    static QString planOf(PaymentStore &store, const QString &statement)
    {
        // EXPLAIN QUERY PLAN describes the statement without running it, so the table may be
        // empty. The one bound value fills the statement's data set placeholder, and column 3 of
        // each result row holds the readable text. On failure the plan stays empty, which fails
        // the callers because they also look for the index name in it.
        QSqlQuery q(store.database());
        QString plan;
        if (q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement)) {
            q.addBindValue(QStringLiteral("NOV2026"));
            if (q.exec())
                while (q.next())
                    plan += q.value(3).toString() + QLatin1Char('\n');
        }
        return plan;
    }

private Q_SLOTS:
    // The passes over a whole month read one index, in contractor order,
    // without touching the table: a month listed by date would otherwise be
    // read a page per shift. A store made before the index gains it when
    // it is next opened.
    void monthPassesReadOnlyTheAmountsIndex()
    {
        SQLITE_ONLY();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.db"));
        RecordingMessageService messages;
        {
            // This store exists only to make a file without the index, standing for one made
            // before the index existed. It goes out of scope before the same file is opened again.
            PaymentStore store(messages);
            QVERIFY(store.open(path, nullptr));
            exec(store.database(), QStringLiteral("DROP INDEX DetailsAmounts"));
        }
        PaymentStore store(messages);
        QVERIFY(store.open(path, nullptr));
        QVERIFY(hasIndex(store, "DetailsAmounts"));
        // ANALYZE refreshes the statistics SQLite's planner works from, so it comes before the
        // plans are asked for.
        exec(store.database(), QStringLiteral("ANALYZE"));
        // The pay pass takes the rows in index order, unsorted.
        const QString pay = planOf(store, shiftAmountsOfDataSetStatement());
        // SQLite writes COVERING INDEX when the index alone holds the columns the statement needs,
        // and TEMP B-TREE when it must sort or group in a separate structure. Requiring the first
        // and refusing the second shows that the rows come straight from the index in its own
        // order.
        QVERIFY2(pay.contains(QLatin1String("COVERING INDEX DetailsAmounts")) && !pay.contains(QLatin1String("TEMP B-TREE")),
                 qPrintable(pay));
        // The summaries group the shifts in index order (only their lines are sorted).
        for (SummaryOrder order : {SummaryOrder::ByName, SummaryOrder::ByPctThenName}) {
            // Only a temporary tree for GROUP BY is refused here. One for ORDER BY may appear,
            // because the finished lines are sorted by name or by pct, which is not the order of
            // the index.
            const QString plan = planOf(store, summaryStatement(order));
            QVERIFY2(plan.contains(QLatin1String("COVERING INDEX DetailsAmounts"))
                         && !plan.contains(QLatin1String("TEMP B-TREE FOR GROUP BY")),
                     qPrintable(plan));
        }
        QVERIFY(messages.shown.isEmpty());
    }

    // Opening a new store must already give the current layout, so the upgrade that follows has
    // nothing to add and shows no message. MailLog is checked along with the three older tables.
    void newStoreHasThreeTablesAndFifteenShiftColumns()
    {
        QTemporaryDir dir;
        RecordingMessageService messages;
        PaymentStore store(messages);
        QString error;
        QVERIFY2(store.open(testStoreLocation(dir.filePath(QStringLiteral("VorPayments.db"))), &error), qPrintable(error));
        // Were a column missing from the new layout, or added a second time, the counts below or
        // the empty message list would show it.
        store.UpgradeSchema();
        QVERIFY(messages.shown.isEmpty());
        const QStringList tables = store.database().tables();
        for (const char *table : {"Headers", "Details", "FileNames", "MailLog"})
            QVERIFY2(tables.contains(QString::fromLatin1(table), Qt::CaseInsensitive), table);
        // LIMIT 0 fetches no rows, yet the query's record still describes the columns, and the
        // statement works on both databases.
        const auto columns = [&store](const char *table) {
            QSqlQuery q(store.database());
            q.exec(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(QLatin1String(table)));
            return q.record();
        };
        QCOMPARE(columns("Details").count(), 15);
        // The contractor's seventeen, then the number ties list by.
        QCOMPARE(columns("Headers").count(), 18);
        // Field positions count from 0, so annuity is the eleventh column, the same place it has
        // in the legacy Headers table. The added seq comes last, which leaves the positions of the
        // other seventeen as they were.
        QCOMPARE(columns("Headers").fieldName(10), QStringLiteral("annuity"));
        QCOMPARE(columns("Headers").fieldName(17), QStringLiteral("seq"));
    }

    // SQLite's store in memory opens with its tables, whatever resources
    // the program holds (Qt takes a name beginning ':' for one).
    void storeInMemoryOpens()
    {
        SQLITE_ONLY();
        RecordingMessageService messages;
        PaymentStore store(messages);
        QString error;
        QVERIFY2(store.open(QStringLiteral(":memory:"), &error), qPrintable(error));
        // A successful open is not enough by itself: the table must be visible on the same
        // connection, because each SQLite connection to :memory: has a database of its own.
        QVERIFY(store.database().tables().contains(QStringLiteral("Details"), Qt::CaseInsensitive));
    }

    // The shift editor works out a shift's net before it is stored; it must
    // be the very double the statements give once it is (a deduction whose
    // last bit shows the order of the operations, an extra, no adjustment).
    void netWorkedOutBeforeStoringIsTheStatementsNet_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("extra");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("minutes");
        // By the arithmetic the upgrade case checks, this shift is 100.1 + 33.33 * 7 / 60, about
        // 103.99. The deductions below come out negative: 0.1 - 0.7 * 59 / 60 is about -0.59, and
        // 26.87 - 42.37 * 65 / 60 is about -19.03. The last row has a rate and minutes but Extra
        // 0, so its net stays 87.45.
        QTest::newRow("extra") << 100.1 << 1 << 33.33 << 7;
        QTest::newRow("deduction") << 0.1 << -1 << 0.7 << 59;
        QTest::newRow("hours first would differ") << 26.87 << -1 << 42.37 << 65;
        QTest::newRow("none") << 87.45 << 0 << 12.5 << 90;
    }
    void netWorkedOutBeforeStoringIsTheStatementsNet()
    {
        QFETCH(double, total);
        QFETCH(int, extra);
        QFETCH(double, rate);
        QFETCH(int, minutes);
        QTemporaryDir dir;
        RecordingMessageService messages;
        PaymentStore store(messages);
        QString error;
        QVERIFY2(store.open(testStoreLocation(dir.filePath(QStringLiteral("VorPayments.db"))), &error), qPrintable(error));
        // The inputs are bound as values, not written into the SQL text, so no decimal formatting
        // can alter a double on its way into the table.
        QSqlQuery q(store.database());
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO Details (recno, DataSet, id, Total, Extra, AdjustmentRate,"
                                         " AdjustmentTime) VALUES (1, 'NET', 'A', ?, ?, ?, ?)")));
        q.addBindValue(total);
        q.addBindValue(extra);
        q.addBindValue(rate);
        q.addBindValue(minutes);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        // shiftFormula::net() is spliced in as an SQL expression, so here the database does the
        // arithmetic, on the one row just inserted.
        QVERIFY2(q.exec(QStringLiteral("SELECT %1 FROM Details").arg(shiftFormula::net())) && q.next(),
                 qPrintable(q.lastError().text()));
        const double stored = q.value(0).toDouble();
        const double here = shiftFormula::netOf(total, extra, rate, minutes);
        // QCOMPARE on two doubles accepts a small relative difference, which would hide a changed
        // order of operations. Comparing the bit patterns as integers demands the identical value.
        QCOMPARE(std::bit_cast<quint64>(here), std::bit_cast<quint64>(stored));
    }

    // Covers the unique record number, lookups by data set name in another case, and the order in
    // which contractors come back.
    void recnoIsUniqueAndTextIgnoresCase()
    {
        QTemporaryDir dir;
        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(testStoreLocation(dir.filePath(QStringLiteral("s.db"))), nullptr));
        StoreRows fixture(store);
        QVERIFY2(fixture.shifts(QStringLiteral("Nov"), {"recno", "id"}, {{5, "1"}}), qPrintable(fixture.error));
        // Only recno 5 repeats here; the id differs, so the refusal can come only from the record
        // number.
        QVERIFY(!fixture.shifts(QStringLiteral("Nov"), {"recno", "id"}, {{5, "2"}}));

        // The contractors go in with brown before Adams, so the order of the rows read back cannot
        // be insertion order. The October contractor must not turn up in the November list.
        QVERIFY2(fixture.dataSet(QStringLiteral("NOV2026"), QStringLiteral("November 2026")), qPrintable(fixture.error));
        QVERIFY2(fixture.contractors(QStringLiteral("NOV2026"), {"id", "fname", "sname"},
                                     {{"7", "Ann", "brown"}, {"3", "Bob", "Adams"}})
                     && fixture.contractors(QStringLiteral("OCT2026"), {"id", "fname", "sname"}, {{"9", "Cy", "Cole"}}),
                 qPrintable(fixture.error));
        QList<PaymentStore::ContractorRow> rows;
        QString error;
        // The rows were stored under NOV2026, so a lookup that minded case would find none.
        QVERIFY(store.contractorsOf(QStringLiteral("nov2026"), &rows, &error));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].sname, QStringLiteral("Adams"));   // ordered by sname, ignoring case
        QCOMPARE(rows[1].sname, QStringLiteral("brown"));
        QString label;
        QVERIFY(store.labelOf(QStringLiteral("Nov2026"), &label, &error));
        QCOMPARE(label, QStringLiteral("November 2026"));
        // An unknown data set is a success with an empty label, not an error. The variable still
        // holds November 2026 from the call before, so the store has to clear it.
        QVERIFY(store.labelOf(QStringLiteral("DEC2026"), &label, &error));
        QVERIFY(label.isEmpty());
    }

    // SQLite keeps a whole amount such as 7.00 in a decimal column as the integer 7, and dividing
    // integers drops the fraction: 7 * 50 / 60 would give 5 and a fee of 105.00. The expected
    // 105.83 therefore proves that the upgrade divides as real numbers.
    void upgradeAddsFeesWithRealDivisionOnce()
    {
        SQLITE_ONLY();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.db"));
        createLegacyStore(path, false);
        RecordingMessageService messages;
        {
            PaymentStore store(messages);
            QVERIFY(store.open(path, nullptr));
            store.UpgradeSchema();
            QCOMPARE(store.database().record(QStringLiteral("Details")).count(), 15);
            QVERIFY(store.database().tables().contains(QStringLiteral("MailLog")));   // gained on opening
            QVERIFY(hasIndex(store, "DetailsAmounts"));   // made with the two new columns
            const auto upgraded = fees(store);
            // The size is compared first because a failed query gives an empty list, and indexing
            // that would abort the program.
            QCOMPARE(upgraded.size(), 3);
            QCOMPARE(QString::asprintf("%0.2f", upgraded[0].first), QStringLiteral("105.83"));
            QCOMPARE(QString::asprintf("%0.2f", upgraded[1].first), QStringLiteral("20.00"));
            QCOMPARE(upgraded[2].first, 80.0);
            for (const auto &row : upgraded)
                QCOMPARE(row.second, 0.0);
        }
        // The next start finds the table current and changes nothing.
        PaymentStore again(messages);
        QVERIFY(again.open(path, nullptr));
        QSqlDatabase db = again.database();
        // Shift 3 is given a superfee that no calculation would yield. If the second upgrade
        // worked the fees out again it would return to 80, so a value still at 1 shows the rows
        // were left alone.
        exec(db, QStringLiteral("UPDATE Details SET superfee = 1 WHERE recno = 3"));
        again.UpgradeSchema();
        QCOMPARE(fees(again)[2].first, 1.0);
        QVERIFY(messages.shown.isEmpty());
    }

    // This legacy table already has nonsuperfee but lacks superfee. Adding the existing column
    // fails and gives exactly one message, while the other steps still run, as the 105.83 in
    // superfee shows.
    void upgradeReportsEachFailedStatementAndGoesOn()
    {
        SQLITE_ONLY();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("half.db"));
        createLegacyStore(path, true);
        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(path, nullptr));
        store.UpgradeSchema();
        QCOMPARE(messages.messages,
                 QStringList{QStringLiteral("SQL Error: ALTER TABLE Details ADD COLUMN nonsuperfee decimal(10,2) default 0")});
        QCOMPARE(QString::asprintf("%0.2f", fees(store)[0].first), QStringLiteral("105.83"));
    }

    void nextRecordNumber_data()
    {
        QTest::addColumn<QList<int>>("recnos");
        QTest::addColumn<int>("expected");
        // MAX over no rows is NULL, and numbering must then start at 1. With 7 and 12 the answer
        // is 13: one above the highest number, neither the row count plus one nor a gap filled in.
        QTest::newRow("empty table") << QList<int>{} << 1;
        QTest::newRow("7 and 12") << QList<int>{7, 12} << 13;
        QTest::newRow("one row") << QList<int>{1} << 2;
    }

    void nextRecordNumber()
    {
        QFETCH(QList<int>, recnos);
        QFETCH(int, expected);
        QTemporaryDir dir;
        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(testStoreLocation(dir.filePath(QStringLiteral("n.db"))), nullptr));
        StoreRows rows(store);
        // Each number is inserted as a row of its own, and the numbers within a test row must
        // differ because recno is unique.
        for (int recno : recnos)
            QVERIFY2(rows.shifts(QStringLiteral("X"), {"recno"}, {{recno}}), qPrintable(rows.error));
        QCOMPARE(store.NextRecordNumber(), expected);
    }

    // A failure gives -1, which cannot be mistaken for the 1 of an empty table. Dropping the table
    // while the store is open is a simple way to make the query fail.
    void nextRecordNumberFailureReportsTheStatement()
    {
        QTemporaryDir dir;
        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(testStoreLocation(dir.filePath(QStringLiteral("n.db"))), nullptr));
        exec(store.database(), QStringLiteral("DROP TABLE Details"));
        QCOMPARE(store.NextRecordNumber(), -1);
        QCOMPARE(messages.messages,
                 QStringList{QStringLiteral("Error in query: SELECT MAX(recno) as recno from Details")});
    }

    void executeStatementReportsTheStatementNotTheReason()
    {
        QTemporaryDir dir;
        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(testStoreLocation(dir.filePath(QStringLiteral("e.db"))), nullptr));
        // The table does not exist, so the statement fails. The exact comparison below shows that
        // the database's own reason is not part of the message.
        QVERIFY(!store.ExecuteStatement(QStringLiteral("DELETE FROM Nowhere")));
        QCOMPARE(messages.messages, QStringList{QStringLiteral("SQL Error: DELETE FROM Nowhere")});
        // Deleting from an empty table touches no rows and still counts as success: the result
        // says whether the statement ran, not whether it changed anything.
        QVERIFY(store.ExecuteStatement(QStringLiteral("DELETE FROM Details")));
    }

    void unopenableFileGivesTheDatabaseText_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<QString>("reason");
        // The file needs some content, because SQLite takes an empty file for a new, empty
        // database and would open it.
        QTest::newRow("not a database") << QByteArray("this is not a database file, just text.........") << false
                                        << QStringLiteral("is not a payment database.");
        QTest::newRow("a folder") << QByteArray() << true << QStringLiteral("it is a folder.");
    }

    // The message names the file and says why.
    void unopenableFileGivesTheDatabaseText()
    {
        SQLITE_ONLY();
        QFETCH(QByteArray, content);
        QFETCH(bool, isFolder);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.db"));
        if (isFolder) {
            // The folder takes the very name the store is about to open, so the path exists but is
            // not a file.
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("bad.db")));
        } else {
            // The file object closes at the end of this block, which flushes the text to disk
            // before the store reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        RecordingMessageService messages;
        PaymentStore store(messages);
        QString error;
        QVERIFY(!store.open(path, &error));
        // The start of the message, with the full path, is the same for each row; only the reason
        // at the end differs, so the two are checked apart.
        QVERIFY2(error.startsWith(QStringLiteral("The database %1 cannot be opened: ").arg(path)), qPrintable(error));
        QVERIFY2(error.endsWith(reason), qPrintable(error));
        QVERIFY(!store.isOpen());

        // A missing file in an existing folder is simply created, as the other cases rely on, but
        // a missing folder is an error. The message names the folder no/such, not the file inside
        // it.
        QVERIFY(!store.open(dir.filePath(QStringLiteral("no/such/folder.db")), &error));
        QVERIFY2(error.endsWith(QStringLiteral("its folder %1 does not exist.").arg(dir.filePath(QStringLiteral("no/such")))),
                 qPrintable(error));
    }

    // One row per data set name whatever its case, even for a writer that
    // skips the existence test; a store that already holds a month twice
    // keeps working and says which.
    void dataSetNamesAreUnique()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("unique.db"));
        RecordingMessageService messages;
        {
            PaymentStore store(messages);
            QVERIFY(store.open(testStoreLocation(path), nullptr));
            StoreRows rows(store);
            QVERIFY2(rows.dataSet(QStringLiteral("NOV2026"), QStringLiteral("November")), qPrintable(rows.error));
            // Only the case of the name differs from the row before, so the unique index must
            // compare names without regard to case.
            QVERIFY(!rows.dataSet(QStringLiteral("nov2026"), QStringLiteral("Again")));
            QStringList problems;
            QVERIFY(store.checkProblems(&problems, nullptr));
            QCOMPARE(problems, QStringList());
            if (testStoreIsPostgres())
                return;   // such a store has always had the index
            // An older store: no index, the month stored twice.
            exec(store.database(), QStringLiteral("DROP INDEX FileNamesUnique"));
            // With the index gone the same insert that was refused above goes through, which
            // leaves NOV2026 and nov2026 side by side.
            QVERIFY2(rows.dataSet(QStringLiteral("nov2026"), QStringLiteral("Again")), qPrintable(rows.error));
        }
        PaymentStore store(messages);
        QString error;
        QVERIFY2(store.open(testStoreLocation(path), &error), qPrintable(error));
        // Opening must succeed although the unique index cannot be built over the two rows. They
        // are reported as one name, not once per copy.
        QCOMPARE(store.duplicateDataSets(), QStringList{QStringLiteral("NOV2026")});
        QStringList problems;
        QVERIFY(store.checkProblems(&problems, nullptr));
        QCOMPARE(problems, QStringList{QStringLiteral("The data set NOV2026 is stored more than once: import it again"
                                                      " with overwrite to keep one copy.")});
        // Once one copy is gone the next start makes the index.
        exec(store.database(), QStringLiteral("DELETE FROM FileNames WHERE Label = 'Again'"));
        // The index is made while opening, so the same store object has to be closed and opened
        // again after the extra copy is deleted.
        store.close();
        QVERIFY(store.open(testStoreLocation(path), nullptr));
        QSqlQuery index(store.database());
        QVERIFY(index.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'FileNamesUnique'")));
        QVERIFY(index.next());
        QCOMPARE(index.value(0).toInt(), 1);
    }

    // A refused write names the store and says what to do.
    void refusalsSayWhatToDo_data()
    {
        // The first column says which database the code belongs to, so the rows of the other one
        // are skipped. In the expected text %1 stands for the store's displayed location, filled
        // in when the case runs.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("read-only") << false << QStringLiteral("8")
                                   << QStringLiteral("The database %1 is read-only: check that you may write to the"
                                                     " file and its folder.");
        // SQLite's extended codes keep the primary code in the low byte: 1032 is 4 * 256 + 8, so
        // it must be read as the same refusal as plain 8. Comparing the whole number with 8 would
        // miss it.
        QTest::newRow("read-only WAL index (extended code)")
            << false << QStringLiteral("1032")
            << QStringLiteral("The database %1 is read-only: check that you may write to the file and its folder.");
        QTest::newRow("busy") << false << QStringLiteral("5")
                              << QStringLiteral("The database %1 is busy: another program is writing to it. Try"
                                                " again in a moment.");
        QTest::newRow("disk full") << false << QStringLiteral("13")
                                   << QStringLiteral("The disk holding the database %1 is full.");
        // A code without advice of its own falls back to the error's text. On SQLite that is the
        // database's text followed by the driver's; the server's fallback row further down expects
        // the database's text alone.
        QTest::newRow("anything else") << false << QStringLiteral("1")
                                       << QStringLiteral("no such table: X Unable to execute statement");
        // The server's SQLSTATE codes: a lock not granted in time, a
        // deadlock, a read-only server, a login without the right, a full disk.
        const QString busy = QStringLiteral("The database %1 is busy: another program is writing to it. Try again in a"
                                            " moment.");
        // A server has no file the user could check, so this advice speaks of the login instead.
        const QString readOnly = QStringLiteral("The database %1 is read-only: check that your login may write to it.");
        QTest::newRow("server: lock wait ended") << true << QStringLiteral("55P03") << busy;
        QTest::newRow("server: deadlock") << true << QStringLiteral("40P01") << busy;
        QTest::newRow("server: read-only") << true << QStringLiteral("25006") << readOnly;
        QTest::newRow("server: no right") << true << QStringLiteral("42501") << readOnly;
        QTest::newRow("server: disk full") << true << QStringLiteral("53100")
                                           << QStringLiteral("The disk holding the database %1 is full.");
        QTest::newRow("server: anything else") << true << QStringLiteral("42P01") << QStringLiteral("no such table: X");
    }
    void refusalsSayWhatToDo()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, code);
        QFETCH(QString, text);
        if (postgres != testStoreIsPostgres())
            QSKIP("a code of the other store");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.db"));
        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(testStoreLocation(path), nullptr));
        // The error is built by hand with a chosen code, so a full disk or a deadlock need not
        // really happen. The store is open only to supply its kind and location.
        const QSqlError error(QStringLiteral("Unable to execute statement"), QStringLiteral("no such table: X"),
                              QSqlError::StatementError, code);
        // Only texts that contain %1 go through arg(), because Qt prints a warning when there is
        // no marker to replace.
        QCOMPARE(store.explain(error), text.contains(QLatin1String("%1")) ? text.arg(store.location().display()) : text);
    }

    // Run as root on a store another user owns, the store's side files stay
    // that user's, so the owner's own program can still write to them.
    void rootLeavesSideFilesToTheOwner()
    {
        SQLITE_ONLY();
        // Only root can give files to another user and then still write to them, so the case skips
        // for an ordinary login.
        if (geteuid() != 0)
            QSKIP("needs root: the case is root opening another user's store");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("theirs.db"));
        RecordingMessageService messages;
        {
            PaymentStore store(messages);
            QVERIFY(store.open(path, nullptr));
        }
        constexpr uid_t nobody = 65534;
        // The folder and the database file change hands only after the first store has gone. The
        // next open then finds a store that belongs to someone else and has to create its side
        // files anew.
        QVERIFY(::chown(QFile::encodeName(dir.path()).constData(), nobody, nobody) == 0);
        QVERIFY(::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0);
        PaymentStore store(messages);
        QVERIFY(store.open(path, nullptr));
        StoreRows rows(store);
        QVERIFY2(rows.dataSet(QStringLiteral("A"), QStringLiteral("a")), qPrintable(rows.error));
        // The store stays open during this check, because SQLite normally deletes the -wal and
        // -shm files when the last connection closes. A side file that is absent is passed over.
        for (const char *suffix : {"-wal", "-shm"}) {
            const QFileInfo side(path + QLatin1String(suffix));
            if (side.exists())
                QVERIFY2(side.ownerId() == nobody, suffix);
        }
    }

    // Mail attempts come back as recorded, in order, on either store; the
    // latest outcome counts per contractor whatever the id's case.
    void mailLogKeepsAttemptsInOrder()
    {
        QTemporaryDir dir;
        RecordingMessageService messages;
        PaymentStore store(messages);
        QString error;
        QVERIFY2(store.open(testStoreLocation(dir.filePath(QStringLiteral("mail.db"))), &error), qPrintable(error));
        const QDateTime at(QDate(2026, 11, 30), QTime(17, 5, 9), Qt::UTC);
        // The first three attempts belong to November, under two spellings of the data set and of
        // the id a12. The first error text carries a quote, a backslash and an accented letter,
        // which must survive storing unchanged. The December attempt is the latest of the four and
        // failed, so a lookup that ignored the data set would report the wrong outcome for a12.
        const QList<MailLogEntry> attempts = {
            {QStringLiteral("NOV2026"), QStringLiteral("A12"), QStringLiteral("ann@example.org"),
             QStringLiteral("ann@example.org"), at, QStringLiteral("failed"), QStringLiteral("421 try later; O'Hara \\ é")},
            {QStringLiteral("NOV2026"), QStringLiteral("b7"), QStringLiteral("bob@example.org"),
             QStringLiteral("test@example.org"), at.addSecs(1), QStringLiteral("sent"), QString()},
            {QStringLiteral("nov2026"), QStringLiteral("a12"), QStringLiteral("ann@example.org"),
             QStringLiteral("ann@example.org"), at.addSecs(2), QStringLiteral("sent"), QString()},
            {QStringLiteral("DEC2026"), QStringLiteral("A12"), QStringLiteral("ann@example.org"),
             QStringLiteral("ann@example.org"), at.addSecs(3), QStringLiteral("failed"), QStringLiteral("x")},
        };
        for (const MailLogEntry &entry : attempts)
            QVERIFY2(recordMailAttempt(store, entry, &error), qPrintable(error));
        QList<MailLogEntry> history;
        // The mixed-case name must find the rows stored under both spellings, and leave out
        // December: three of the four.
        QVERIFY2(mailHistory(store, QStringLiteral("Nov2026"), &history, &error), qPrintable(error));
        QCOMPARE(history.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // The November attempts come first in the list, so the same index fits both lists. The
            // id must come back as written, A12 and then a12, without being folded.
            QCOMPARE(history[i].id, attempts[i].id);
            QCOMPARE(history[i].recipient, attempts[i].recipient);
            QCOMPARE(history[i].time, attempts[i].time);
            QCOMPARE(history[i].outcome, attempts[i].outcome);
            QCOMPARE(history[i].error, attempts[i].error);
        }
        QHash<QString, QString> latest;
        QVERIFY2(latestMailOutcomes(store, QStringLiteral("NOV2026"), &latest, &error), qPrintable(error));
        // Keys are lower case whatever was stored, so A12 and a12 share one entry, and the later
        // sent replaces the earlier failed. The extra parentheses keep the commas inside the
        // braces from being read as further macro arguments.
        QCOMPARE(latest, (QHash<QString, QString>{{QStringLiteral("a12"), QStringLiteral("sent")},
                                                  {QStringLiteral("b7"), QStringLiteral("sent")}}));
    }

    // Both stores are open before the write, so the second must see a row that was committed after
    // it connected.
    void twoConnectionsShareOneStore()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shared.db"));
        RecordingMessageService messages;
        PaymentStore first(messages);
        PaymentStore second(messages);
        QVERIFY(first.open(testStoreLocation(path), nullptr));
        QVERIFY(second.open(testStoreLocation(path), nullptr));
        StoreRows written(first);
        QVERIFY2(written.dataSet(QStringLiteral("A"), QStringLiteral("a")), qPrintable(written.error));
        QList<PaymentStore::DataSetRow> rows;
        QVERIFY(second.fileNames(&rows, nullptr));
        QCOMPARE(rows.size(), 1);
        if (testStoreIsPostgres())
            return;
        // Write-ahead logging lets SQLite readers go on while another connection writes. It is a
        // mode of the SQLite file, hence the earlier return for the server.
        QSqlQuery mode(second.database());
        QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
        QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
    }
};

// The moc include after this line has to stay: a Q_OBJECT class defined in a .cpp file needs its
// generated code compiled in the same file, after the class.
VOR_TEST_GUILESS_MAIN_BOTH_STORES(StoreTest)
#include "tst_store.moc"
