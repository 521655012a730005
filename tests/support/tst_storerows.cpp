// The fixture rows of StoreRows, on either engine: what a row names is stored
// as given and nothing else is; a row it cannot write is refused whole, with
// the reason.
#include "payments/store/PaymentStore.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestStores.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Runs each case, and each data row of a case, on a newly opened store, so row counts start from
// zero and the order of cases does not matter. Results are read back with plain SQL on the store's
// own connection, not through StoreRows, so a mistake in the helper cannot hide itself.
class StoreRowsTest : public QObject
{
    Q_OBJECT

    static int count(PaymentStore &store, const char *table)
    {
        // A failed query gives -1, which no expected count equals, so it cannot pass for an empty
        // table.
        QSqlQuery q(store.database());
        return q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))) && q.next()
            ? q.value(0).toInt()
            : -1;
    }

private Q_SLOTS:
    void init()
    {
        // The new directory gives rows.db a new absolute path, and testStoreLocation() keys
        // databases by that path, so the PostgreSQL run gets an empty database here as well.
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<PaymentStore>(m_messages);
        QString error;
        QVERIFY2(m_store->open(testStoreLocation(m_dir->filePath(QStringLiteral("rows.db"))), &error),
                 qPrintable(error));
    }
    void cleanup()
    {
        // The store goes before the directory: its database file may still be open, and an open
        // file can keep the directory from being removed.
        m_store.reset();
        m_dir.reset();
    }

    void namedColumnsAreStoredAndTheRestLeftNull()
    {
        StoreRows rows(*m_store);
        QVERIFY2(rows.dataSet(QStringLiteral("NOV2026"), QStringLiteral("November 2026")), qPrintable(rows.error));
        // The quote in O'Hara would end a literal if values were pasted into the SQL, so it shows
        // that they are bound. The invalid QVariant must arrive as NULL, unlike title, which is
        // NULL because no column list names it.
        QVERIFY2(rows.contractors(QStringLiteral("NOV2026"), {"id", "sname", "annuity"},
                                  {{"7", "O'Hara", 6.5}, {"3", "Adams", QVariant()}}),
                 qPrintable(rows.error));
        QVERIFY2(rows.shifts(QStringLiteral("NOV2026"), {"recno", "id", "Shift_Date", "Total"},
                             {{12, "7", QDate(2026, 11, 3), 212.35}}),
                 qPrintable(rows.error));
        QVERIFY(rows.error.isEmpty());

        QSqlQuery q(m_store->database());
        QVERIFY(q.exec(QStringLiteral("SELECT DataSet, Label FROM FileNames")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("NOV2026"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("November 2026"));
        // Ids 7 and 3 are written in that order, so sorting by seq, which the fixture does not
        // set, must return 7 first; sorting by id would turn them round.
        QVERIFY(q.exec(QStringLiteral("SELECT DataSet, id, sname, annuity, title FROM Headers ORDER BY seq")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("NOV2026"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("7"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("O'Hara"));
        QCOMPARE(q.value(3).toDouble(), 6.5);
        QVERIFY(q.isNull(4));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("3"));
        QVERIFY(q.isNull(3));
        QVERIFY(!q.next());
        // Notes and superfee are both left out of the shift above: the first has to read as NULL,
        // the second as its default.
        QVERIFY(q.exec(QStringLiteral("SELECT recno, DataSet, id, Shift_Date, Total, Notes, superfee FROM Details")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 12);
        QCOMPARE(q.value(1).toString(), QStringLiteral("NOV2026"));
        QCOMPARE(q.value(3).toDate(), QDate(2026, 11, 3));
        QCOMPARE(q.value(4).toDouble(), 212.35);
        QVERIFY(q.isNull(5));
        QCOMPARE(q.value(6).toDouble(), 0.0);   // the column's default
    }

    // Nothing of a refused call is written before the fault is found; a row
    // the store refuses names its table and number and the store's reason.
    void refusedRowsSayWhy_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<QVariantList>>("values");
        QTest::addColumn<int>("written");
        QTest::addColumn<QString>("error");
        // Column names are checked before the INSERT is prepared, so the expected count is 0.
        QTest::newRow("a misspelt column") << QStringList{"recno", "Totl"} << QList<QVariantList>{{1, 10.0}} << 0
                                           << QStringLiteral("Details has no column Totl");
        QTest::newRow("another table's column")
            << QStringList{"recno", "sname"} << QList<QVariantList>{{1, "Adams"}} << 0
            << QStringLiteral("Details has no column sname");
        // Row 1 is complete and row 2 is short, yet 0 rows are expected: shifts() compares the
        // size of every row with the column list before it writes the first.
        QTest::newRow("a value short") << QStringList{"recno", "id", "Total"}
                                       << QList<QVariantList>{{1, "7", 10.0}, {2, "7"}} << 0
                                       << QStringLiteral("Details row 2 has 2 values for 3 columns");
        // Only the database can find this fault, at the second INSERT, so row 1 stays and the
        // count is 1. The expected text stops after the column list because the engine's own
        // reason, which differs between SQLite and PostgreSQL, comes later in the message.
        QTest::newRow("a recno twice") << QStringList{"recno", "id"} << QList<QVariantList>{{1, "7"}, {1, "8"}} << 1
                                       << QStringLiteral("Details row 2 (INSERT INTO Details (DataSet, recno, id)");
    }
    void refusedRowsSayWhy()
    {
        QFETCH(QStringList, columns);
        QFETCH(QList<QVariantList>, values);
        QFETCH(int, written);
        QFETCH(QString, error);
        StoreRows rows(*m_store);
        QVERIFY(!rows.shifts(QStringLiteral("NOV2026"), columns, values));
        // A prefix match, so that one expected text serves both engines.
        QVERIFY2(rows.error.startsWith(error), qPrintable(rows.error));
        QCOMPARE(count(*m_store, "Details"), written);
        // The next call that succeeds clears it.
        QVERIFY(rows.dataSet(QStringLiteral("NOV2026"), QStringLiteral("November")));
        QCOMPARE(rows.error, QString());
    }

private:
    // Declared before m_store, which is built with it: members are destroyed in reverse order, so
    // the service outlives the store.
    RecordingMessageService m_messages;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PaymentStore> m_store;
};

VOR_TEST_GUILESS_MAIN_BOTH_STORES(StoreRowsTest)
#include "tst_storerows.moc"
