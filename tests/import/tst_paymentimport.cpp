// ImportPaymentFile against a real store: what is stored, what is asked and
// shown, and that a stop part-way leaves the store as it was.

#include "payments/import/PaymentImport.h"
#include "payments/state/MainState.h"
#include "payments/store/ImportStatements.h"
#include "payments/store/PaymentStore.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestStores.h"
#include "tests/support/TestFiles.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A small month: two contractors, three shifts, and the odd lines a real
// file can hold.
const QByteArray kNovember =
    "A,\"November 2026\"\r\n"
    "B,NOV2026\r\n"
    "H,1001,Dr,\"Anna, Mae\",O'Hara,\"1 Mill Lane\",,Eastbrook,Wessex,\"EB1 2CD\",999,anna@example.org,"
    "AB123456C,123456,5QX,N,N\r\n"
    "D,1001,\"01 Nov 2026\",Eastbrook,Evening,18:00-23:00,85.00,425.004,90,40.00,Y,"
    "\"Said \"\"thanks\"\", O'Hara's note\",425.00,0\r\n"
    "h,lower case kind is skipped\r\n"
    "\r\n"
    ",H,9999,leading comma is skipped,not the end\r\n"
    "X,unknown\r\n"
    "H,1002,Mr,Ben,Cole,,,,,,6.5,,,,,Y,Y,ignored extra field\r\n"
    "D,1002,2/11/2026,,Night,,,,1:30,20,N,,,\r\n"
    "D,7777,\"30 NOV 2026\",Westmoor,Day,08:00-18:00,90,900,,,,,900,0,\n";

// The Headers columns of a contractor, in the order they were stored (seq
// only keeps that order).
const char kHeaderRows[] = "SELECT DataSet, id, title, fname, sname, add1, add2, town, county, postcode, annuity,"
                           " email, nino, nhspsno, pct, paygross, nosolo FROM Headers ORDER BY seq";

QString q(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

class TestPaymentImport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void storesEveryRecord();
    void leadLines_data();
    void leadLines();
    void unreadableFileOrStore();
    void aAndBOnlyStoresEmptyDataSet();
    void overwrite_data();
    void overwrite();
    void stopInsideFileLeavesStoreAsItWas_data();
    void stopInsideFileLeavesStoreAsItWas();
    void dataSetWithoutContractorsIsFound();
    void failedDeletionSkipsTheRest();
    void failedFileNamesInsertIsIgnored();
    void tableThatCannotTakeShifts();
    void failedRecordNumberQueryGoesOn();
    void emptyLabelAndName_data();
    void emptyLabelAndName();
    void lastLineReadHasBlanksForEmptyFields();
    void progressEveryFewThousandRecords();
    void exampleFileImports();

private:
    ImportResult import(const QByteArray &file);
    QStringList rows(const QString &statement);
    // Makes the store refuse a row of table (event INSERT or DELETE) for
    // which condition holds, with the reason "refused": a real failure of
    // the import's statement, on either store.
    bool refuse(const QString &table, const QString &event, const QString &condition);
    QStringList wholeStore();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordingMessageService> m_messages;
    std::unique_ptr<PaymentStore> m_store;
    MainState m_state;
};

void TestPaymentImport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_messages = std::make_unique<RecordingMessageService>();
    m_store = std::make_unique<PaymentStore>(*m_messages);
    QString error;
    QVERIFY2(m_store->open(testStoreLocation(m_dir->filePath(QStringLiteral("VorPayments.db"))), &error),
             qPrintable(error));
    m_state = MainState();
    m_state.settings.DefaultSuperannuation = 9.345;
    m_state.CurrentDataSet = QStringLiteral("BEFORE");
    m_state.CurrentLabel = QStringLiteral("Before label");
}

void TestPaymentImport::cleanup()
{
    m_store.reset();
    m_messages.reset();
    m_dir.reset();
}

ImportResult TestPaymentImport::import(const QByteArray &file)
{
    static int counter = 0;
    const QString path = writeTestFile(*m_dir, QStringLiteral("f%1.pay").arg(++counter), file);
    return ImportPaymentFile(path, m_state, *m_store, *m_messages);
}

// Rows of a query, each as its values joined by "|".
QStringList TestPaymentImport::rows(const QString &statement)
{
    QStringList out;
    QSqlQuery query(m_store->database());
    if (!query.exec(statement))
        return {QStringLiteral("query failed: ") + statement};
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << query.value(i).toString();
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

bool TestPaymentImport::refuse(const QString &table, const QString &event, const QString &condition)
{
    static int count = 0;
    const QString name = QStringLiteral("refuse%1").arg(++count);
    if (!testStoreIsPostgres())
        return m_store->ExecuteStatement(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 WHEN %4"
                                                        " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                             .arg(name, event, table, condition));
    const QString row = event == QLatin1String("DELETE") ? QStringLiteral("OLD") : QStringLiteral("NEW");
    return m_store->ExecuteStatement(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$"
                                                    " BEGIN IF %2 THEN RAISE EXCEPTION 'refused'; END IF;"
                                                    " RETURN %3; END $$")
                                         .arg(name, QString(condition).replace(QLatin1String("NEW."), row + QLatin1Char('.')), row))
        && m_store->ExecuteStatement(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                                         .arg(name, event, table));
}

QStringList TestPaymentImport::wholeStore()
{
    // Rows in the order they were stored.
    return rows(QStringLiteral("SELECT 'H', * FROM Headers ORDER BY seq"))
        + rows(QStringLiteral("SELECT 'D', * FROM Details ORDER BY recno"))
        + rows(QStringLiteral("SELECT 'F', * FROM FileNames ORDER BY DataSet, Label"));
}

void TestPaymentImport::storesEveryRecord()
{
    // Another data set already holds recno 41: the new shifts follow it.
    StoreRows earlier(*m_store);
    QVERIFY2(earlier.shifts(QStringLiteral("OCT2026"), {"recno", "id"}, {{41, "1001"}}), qPrintable(earlier.error));

    const ImportResult result = import(kNovember);

    QVERIFY(result.stored);
    QCOMPARE(result.contractors, 2);
    QCOMPARE(result.shifts, 3);
    QCOMPARE(m_state.CurrentDataSet, q("NOV2026"));
    QCOMPARE(m_state.CurrentLabel, q("November 2026"));
    // The empty line is reported and skipped; nothing else is shown.
    QCOMPARE(m_messages->shown, QStringList{q("Corrupt import file\nline 6 is empty")});

    QCOMPARE(rows(QStringLiteral("SELECT * FROM FileNames")), QStringList{q("NOV2026|November 2026")});
    // Default rate for 999 rounded to pence; empty fields are one blank.
    QCOMPARE(rows(QString::fromLatin1(kHeaderRows)),
             QStringList({q("NOV2026|1001|Dr|Anna, Mae|O'Hara|1 Mill Lane| |Eastbrook|Wessex|EB1 2CD|9.35|"
                            "anna@example.org|AB123456C|123456|5QX|N|N"),
                          q("NOV2026|1002|Mr|Ben|Cole| | | | | |6.5| | | | |Y|Y")}));
    QCOMPARE(rows(QStringLiteral("SELECT * FROM Details WHERE DataSet = 'NOV2026' ORDER BY recno")),
             QStringList({q("42|NOV2026|1001|2026-11-01|Eastbrook|Evening|18:00-23:00|85|425|90|40|1|"
                            "Said \"thanks\", O'Hara's note|425|0"),
                          q("43|NOV2026|1002|2026-11-02| |Night| |0|0|1|20|-1| |0|0"),
                          // A shift without an H record is stored all the same;
                          // the trailing comma gives a last field of one blank.
                          q("44|NOV2026|7777|2026-11-30|Westmoor|Day|08:00-18:00|90|900|0|0|0| |900|0")}));
    // Amounts are real numbers, not texts, so sums work on them.
    if (testStoreIsPostgres())
        QCOMPARE(rows(QStringLiteral("SELECT pg_typeof(Total), pg_typeof(Shift_Date) FROM Details WHERE recno = 42")),
                 QStringList{q("double precision|date")});
    else
        QCOMPARE(rows(QStringLiteral("SELECT typeof(Total), typeof(Shift_Date) FROM Details WHERE recno = 42")),
                 QStringList{q("real|text")});
    QCOMPARE(result.ImportFields.first(), q("D"));   // the last line read
}

void TestPaymentImport::leadLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("messages");

    // The fixed first line, then where and what to do.
    const QString lead = q("\nThe file must start with an A line (its label) and a B line (its data set name).");
    const auto corrupt = [&lead](const char *where) { return QStringList{q("Corrupt import file\n") + q(where) + lead}; };
    QTest::newRow("empty file") << QByteArray() << corrupt("The file ends after line 0.");
    QTest::newRow("first line not A") << QByteArray("B,NOV2026\nA,Label\n") << corrupt("line 1: B,NOV2026");
    QTest::newRow("a lower case") << QByteArray("a,Label\nB,NOV2026\n") << corrupt("line 1: a,Label");
    QTest::newRow("second line not B") << QByteArray("A,Label\nH,1\n") << corrupt("line 2: H,1");
    QTest::newRow("A line only") << QByteArray("A,Label\n") << corrupt("The file ends after line 1.");
    // The empty line itself is reported, then the missing A.
    QTest::newRow("empty first line") << QByteArray("\nA,Label\nB,X\n")
                                      << (QStringList{q("Corrupt import file\nline 1 is empty")}
                                          + corrupt("line 1 is empty"));
    QTest::newRow("A without label") << QByteArray("A\nB,X\n")
                                     << QStringList{q("List index out of bounds (1)\nline 1: A\nThe line has too few fields.")};
    QTest::newRow("B without name") << QByteArray("A,L\nB\n")
                                    << QStringList{q("List index out of bounds (1)\nline 2: B\nThe line has too few fields.")};
}

void TestPaymentImport::leadLines()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, messages);
    const QStringList before = wholeStore();

    QVERIFY(!import(file).stored);
    QCOMPARE(m_messages->shown, messages);
    QCOMPARE(wholeStore(), before);
    QCOMPARE(m_state.CurrentDataSet, q("BEFORE"));
}

void TestPaymentImport::unreadableFileOrStore()
{
    // The system's reason follows the file's name.
    const QString missing = m_dir->filePath(QStringLiteral("missing.pay"));
    QVERIFY(!ImportPaymentFile(missing, m_state, *m_store, *m_messages).stored);
    QCOMPARE(m_messages->shown, QStringList{QStringLiteral("Error opening %1\nNo such file or directory").arg(missing)});
    m_messages->shown.clear();
    QVERIFY(!ImportPaymentFile(m_dir->path(), m_state, *m_store, *m_messages).stored);
    QCOMPARE(m_messages->shown,
             QStringList{QStringLiteral("Error opening %1\nIt is a folder, not a payment file.").arg(m_dir->path())});
    // The database itself, or its journal, by another spelling: never
    // opened by the reader, whose closing would drop the store's locks.
    if (!testStoreIsPostgres()) {
        for (const QString &own : {m_store->path(), m_dir->path() + QStringLiteral("/./VorPayments.db-wal")}) {
            m_messages->shown.clear();
            QVERIFY(!ImportPaymentFile(own, m_state, *m_store, *m_messages).stored);
            QCOMPARE(m_messages->shown,
                     QStringList{QStringLiteral("Error opening %1\nIt is the payments database, not a payment file.")
                                     .arg(own)});
        }
    }

    m_messages->shown.clear();
    m_store->close();
    QVERIFY(!import(kNovember).stored);
    QCOMPARE(m_messages->shown.size(), 1);
    QVERIFY2(m_messages->shown.first().startsWith(q("SQL Error: BEGIN IMMEDIATE")), qPrintable(m_messages->shown.first()));
    QCOMPARE(m_state.CurrentDataSet, q("BEFORE"));
}

void TestPaymentImport::aAndBOnlyStoresEmptyDataSet()
{
    const ImportResult result = import("A,\"Empty month\"\nB,EMPTY");
    QVERIFY(result.stored);
    QCOMPARE(result.contractors, 0);
    QCOMPARE(result.shifts, 0);
    QCOMPARE(m_state.CurrentDataSet, q("EMPTY"));
    QCOMPARE(wholeStore(), QStringList{q("F|EMPTY|Empty month")});
}

void TestPaymentImport::overwrite_data()
{
    QTest::addColumn<QByteArray>("secondName");
    QTest::addColumn<bool>("answer");

    QTest::newRow("same name, Yes") << QByteArray("NOV2026") << true;
    QTest::newRow("same name, No") << QByteArray("NOV2026") << false;
    QTest::newRow("other case, Yes") << QByteArray("nov2026") << true;
    QTest::newRow("other case, No") << QByteArray("Nov2026") << false;
}

void TestPaymentImport::overwrite()
{
    QFETCH(QByteArray, secondName);
    QFETCH(bool, answer);

    QVERIFY(import(kNovember).stored);
    const QStringList first = wholeStore();
    m_messages->shown.clear();
    m_messages->messages.clear();
    m_state.CurrentDataSet = q("BEFORE");

    QByteArray second = "A,Revised\nB," + secondName + "\n"
                        "H,2001,Dr,Cat,Dunn,,,,,,5,,,,,N,N\n"
                        "D,2001,3/11/2026,Eastbrook,Day,,70,700,0,0,,,700,0\n";
    m_messages->answers = {answer};
    const ImportResult result = import(second);

    const QString name = QString::fromLatin1(secondName);
    QCOMPARE(m_messages->questions, QStringList{name + q(" already exist - Overwrite?")});
    QCOMPARE(m_messages->messages, QStringList());
    QCOMPARE(result.stored, answer);
    if (!answer) {
        QCOMPARE(wholeStore(), first);
        QCOMPARE(m_state.CurrentDataSet, q("BEFORE"));
        return;
    }
    QCOMPARE(m_state.CurrentDataSet, name);
    QCOMPARE(m_state.CurrentLabel, q("Revised"));
    // The old rows are gone, whatever the letter case; the new shift gets a
    // number after every one stored before the import.
    QCOMPARE(rows(QStringLiteral("SELECT DataSet, id FROM Headers")), QStringList{name + q("|2001")});
    QCOMPARE(rows(QStringLiteral("SELECT recno, DataSet, id FROM Details")), QStringList{q("4|") + name + q("|2001")});
    QCOMPARE(rows(QStringLiteral("SELECT * FROM FileNames")), QStringList{name + q("|Revised")});
}

void TestPaymentImport::stopInsideFileLeavesStoreAsItWas_data()
{
    QTest::addColumn<QByteArray>("badLine");
    QTest::addColumn<QString>("message");

    // Each message: its fixed first line, the start of the bad line (line 5
    // of the file; 40 characters) and what is wrong with it.
    const auto row = [](const char *name, const QByteArray &line, const QString &first, const char *why) {
        const QString start = QString::fromLatin1(line.left(40)) + (line.size() > 40 ? q("...") : QString());
        QTest::newRow(name) << line << first + q("\nline 5: ") + start + q("\n") + q(why);
    };
    const QString details = q("SQL Error: ") + ImportInserts::detailsStatement();
    row("unreadable date", "D,1001,31/11/2026,E,Day,,1,1,0,0,,,1,0", details,
        "The shift date \"31/11/2026\" is not a date (day/month/year, e.g. 01/11/2026 or 1 Nov 2026).");
    row("day of eleven digits", "D,1001,99999999999/11/2026,E,Day,,1,1,0,0,,,1,0", details,
        "The shift date \"99999999999/11/2026\" is not a date (day/month/year, e.g. 01/11/2026 or 1 Nov 2026).");
    row("empty date", "D,1001,,E,Day,,1,1,0,0,,,1,0", details, "The shift date is missing.");
    row("D short of a field", "D,1001,1/11/2026,E,Day,,1,1,0,0,,,1", q("List index out of bounds (13)"),
        "The line has too few fields.");
    // Field 10 is read first for the default rate, then the rest in order.
    row("H short of fields", "H,1003,Dr,Eve", q("List index out of bounds (10)"), "The line has too few fields.");
    row("H up to field 9", "H,1003,Dr,Eve,Ode,,,,,", q("List index out of bounds (10)"),
        "The line has too few fields.");
    row("H up to field 10", "H,1003,Dr,Eve,Ode,,,,,,5", q("List index out of bounds (11)"),
        "The line has too few fields.");
    row("H short of nosolo", "H,1003,Dr,Eve,Ode,,,,,,5,,,,,N", q("List index out of bounds (16)"),
        "The line has too few fields.");
    // A trigger refuses this id: a real failure of the insert statement,
    // with the database's reason.
    row("insert refused", "D,BOOM,1/11/2026,E,Day,,1,1,0,0,,,1,0", details, "refused");
}

void TestPaymentImport::stopInsideFileLeavesStoreAsItWas()
{
    QFETCH(QByteArray, badLine);
    QFETCH(QString, message);

    QVERIFY(refuse(q("Details"), q("INSERT"), q("NEW.id = 'BOOM'")));
    QVERIFY(import(kNovember).stored);
    const QStringList stored = wholeStore();
    QCOMPARE(stored.size(), 6);
    m_messages->shown.clear();
    m_state.CurrentDataSet = q("BEFORE");
    m_state.CurrentLabel = q("Before label");

    // The same data set again, with one bad record between good ones.
    QByteArray file = "A,Replacement\nB,NOV2026\n"
                      "H,1001,Dr,Ann,Ode,,,,,,5,,,,,N,N\n"
                      "D,1001,1/11/2026,E,Day,,1,1,0,0,,,1,0\n"
                      + badLine + "\n"
                      "D,1001,2/11/2026,E,Day,,1,1,0,0,,,1,0\n";
    m_messages->answers = {true};
    QVERIFY(!import(file).stored);

    if (testStoreIsPostgres() && message.endsWith(QLatin1String("refused"))) {
        // The server takes the shifts in batches: its refusal comes with
        // the batch, after the line that caused it.
        QCOMPARE(m_messages->shown.size(), 2);
        QVERIFY2(m_messages->shown[1].startsWith(q("SQL Error: ") + ImportInserts::detailsStatement())
                     && m_messages->shown[1].endsWith(q("refused")),
                 qPrintable(m_messages->shown[1]));
    } else {
        QCOMPARE(m_messages->shown, QStringList({q("NOV2026 already exist - Overwrite?"), message}));
    }
    QCOMPARE(wholeStore(), stored);
    QCOMPARE(m_state.CurrentDataSet, q("BEFORE"));
    QCOMPARE(m_state.CurrentLabel, q("Before label"));

    // The store is usable afterwards: no transaction was left open.
    m_messages->answers = {true};
    QVERIFY(import(kNovember).stored);
}

void TestPaymentImport::dataSetWithoutContractorsIsFound()
{
    // A month stored with shifts but no H records: importing it again must
    // replace its shifts rather than add a second copy of each.
    const QByteArray file = "A,\"Shifts only\"\nB,SHIFTS\nD,1,1/11/2026,E,Day,,1,10,0,0,,,10,0\n";
    QVERIFY(import(file).stored);
    m_messages->answers = {true};
    QVERIFY(import(file).stored);
    QCOMPARE(m_messages->questions, QStringList{q("SHIFTS already exist - Overwrite?")});
    QCOMPARE(rows(QStringLiteral("SELECT recno, id, Total FROM Details")), QStringList{q("2|1|10")});
    QCOMPARE(rows(QStringLiteral("SELECT * FROM FileNames")), QStringList{q("SHIFTS|Shifts only")});
}

void TestPaymentImport::failedDeletionSkipsTheRest()
{
    QVERIFY(import(kNovember).stored);
    QVERIFY(refuse(q("Details"), q("DELETE"), q("1 = 1")));
    m_messages->shown.clear();
    m_messages->answers = {true};

    const ImportResult result = import("A,Again\nB,NOV2026\nH,2001,Dr,Cat,Dunn,,,,,,5,,,,,N,N\n");

    // Headers went; the failed Details deletion kept the shifts and the
    // FileNames row, and nothing was said about it. The data set's name stays
    // stored once: the new label cannot add a second row for it.
    QVERIFY(result.stored);
    QCOMPARE(m_messages->shown, QStringList{q("NOV2026 already exist - Overwrite?")});
    QCOMPARE(m_state.CurrentDataSet, q("NOV2026"));
    QCOMPARE(m_state.CurrentLabel, q("Again"));
    QCOMPARE(rows(QStringLiteral("SELECT id FROM Headers")), QStringList{q("2001")});
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM Details")), QStringList{q("3")});
    QCOMPARE(rows(QStringLiteral("SELECT Label FROM FileNames")), QStringList{q("November 2026")});
}

void TestPaymentImport::failedFileNamesInsertIsIgnored()
{
    QVERIFY(refuse(q("FileNames"), q("INSERT"), q("1 = 1")));

    const ImportResult result = import(kNovember);

    QVERIFY(result.stored);
    QCOMPARE(result.contractors, 2);
    QCOMPARE(result.shifts, 3);
    QCOMPARE(m_messages->shown, QStringList{q("Corrupt import file\nline 6 is empty")});   // the file's empty line only
    QCOMPARE(m_state.CurrentDataSet, q("NOV2026"));
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM FileNames")), QStringList{q("0")});
}

void TestPaymentImport::tableThatCannotTakeShifts()
{
    // A Details table without nonsuperfee: the shift insert cannot run, the
    // contractor insert can.
    if (testStoreIsPostgres())
        QSKIP("a table of an older SQLite store");
    QVERIFY(m_store->ExecuteStatement(QStringLiteral("DROP TABLE Details")));
    QVERIFY(m_store->ExecuteStatement(QStringLiteral(
        "CREATE TABLE Details (recno INTEGER, DataSet TEXT COLLATE NOCASE, id TEXT, Shift_Date DATE,"
        " Location TEXT, Shift TEXT, Times TEXT, Rate REAL, Total REAL, AdjustmentTime INTEGER,"
        " AdjustmentRate REAL, Extra INTEGER, Notes TEXT, superfee REAL DEFAULT 0)")));

    QVERIFY(import("A,Heads\nB,HEADS\nH,2001,Dr,Cat,Dunn,,,,,,5,,,,,N,N\n").stored);
    QCOMPARE(m_messages->shown, QStringList());
    QCOMPARE(rows(QStringLiteral("SELECT DataSet, id FROM Headers")), QStringList{q("HEADS|2001")});

    QVERIFY(!import("A,Shifts\nB,SHIFTS\nH,2002,Dr,Dee,Eady,,,,,,5,,,,,N,N\n"
                    "D,2002,1/11/2026,E,Day,,1,1,0,0,,,1,0\n").stored);
    QCOMPARE(m_messages->shown, QStringList{q("SQL Error: ") + ImportInserts::detailsStatement()
                                            + q("\nline 4: D,2002,1/11/2026,E,Day,,1,1,0,0,,,1,0\n"
                                                "table Details has no column named nonsuperfee")});
    QCOMPARE(m_state.CurrentDataSet, q("HEADS"));
    QCOMPARE(rows(QStringLiteral("SELECT DataSet, id FROM Headers")), QStringList{q("HEADS|2001")});
}

void TestPaymentImport::failedRecordNumberQueryGoesOn()
{
    // Without recno the highest record number cannot be read: that is
    // reported, and a file without shifts is stored all the same.
    QVERIFY(m_store->ExecuteStatement(QStringLiteral("DROP TABLE Details")));
    QVERIFY(m_store->ExecuteStatement(QStringLiteral("CREATE TABLE Details (DataSet TEXT, id TEXT)")));

    const ImportResult result = import("A,Heads\nB,HEADS\nH,2001,Dr,Cat,Dunn,,,,,,5,,,,,N,N\n");

    QVERIFY(result.stored);
    QCOMPARE(m_messages->shown, QStringList{q("Error in query: SELECT MAX(recno) as recno from Details")});
    QCOMPARE(m_state.CurrentDataSet, q("HEADS"));
    QCOMPARE(rows(QStringLiteral("SELECT DataSet, id FROM Headers")), QStringList{q("HEADS|2001")});
    QCOMPARE(rows(QStringLiteral("SELECT * FROM FileNames")), QStringList{q("HEADS|Heads")});
}

void TestPaymentImport::emptyLabelAndName_data()
{
    QTest::addColumn<QByteArray>("leadLines");
    QTest::newRow("trailing commas") << QByteArray("A,\nB,\n");
    QTest::newRow("empty quotes") << QByteArray("A,\"\"\nB,\"\"\n");
    QTest::newRow("two commas") << QByteArray("A,,x\nB,,x\n");
}

void TestPaymentImport::emptyLabelAndName()
{
    // An empty data-set name is still a name: it is listed, found again
    // and not stored twice.
    QFETCH(QByteArray, leadLines);
    const QByteArray file = leadLines + "H,1,Dr,Cat,Dunn,,,,,,5,,,,,N,N\nD,1,1/11/2026,E,Day,,1,10,0,0,,,10,0\n";
    QVERIFY(import(file).stored);
    QCOMPARE(m_messages->shown, QStringList());
    const QString quote = testStoreIsPostgres() ? q("quote_literal") : q("quote");
    QCOMPARE(rows(q("SELECT %1(DataSet), %1(Label) FROM FileNames").arg(quote)), QStringList{q("''|''")});
    QCOMPARE(rows(q("SELECT %1(DataSet) FROM Headers UNION ALL SELECT %1(DataSet) FROM Details").arg(quote)),
             QStringList({q("''"), q("''")}));
    const QStringList stored = wholeStore();

    m_messages->answers = {false};
    QVERIFY(!import(file).stored);
    QCOMPARE(m_messages->questions, QStringList{q(" already exist - Overwrite?")});
    QCOMPARE(wholeStore(), stored);
}

void TestPaymentImport::lastLineReadHasBlanksForEmptyFields()
{
    // Every line of the record loop has its empty fields made one blank,
    // whatever its kind.
    const ImportResult result = import("A,L\nB,LAST\nX,,a,\n");
    QVERIFY(result.stored);
    QCOMPARE(result.ImportFields, QStringList({q("X"), q(" "), q("a"), q(" ")}));
}

void TestPaymentImport::progressEveryFewThousandRecords()
{
    QByteArray file = "A,Big\nB,BIG\n";
    for (int i = 0; i < 10000; ++i)
        file += "D,1," + QByteArray::number(i % 28 + 1) + "/11/2026,E,Day,,1,1,0,0,,,1,0\n";
    QList<int> reports;
    const QString path = writeTestFile(*m_dir, QStringLiteral("big.pay"), file);
    const ImportResult result = ImportPaymentFile(path, m_state, *m_store, *m_messages,
                                                  [&reports](int records) { reports << records; });
    QVERIFY(result.stored);
    QCOMPARE(result.shifts, 10000);
    QCOMPARE(reports, QList<int>({4096, 8192}));
}

void TestPaymentImport::exampleFileImports()
{
    const QString path = QStringLiteral(VOR_SOURCE_DIR "/examples/november-2026.pay");
    const ImportResult result = ImportPaymentFile(path, m_state, *m_store, *m_messages);
    QCOMPARE(m_messages->shown, QStringList());
    QVERIFY(result.stored);
    QCOMPARE(result.contractors, 12);
    QCOMPARE(result.shifts, 194);
    QCOMPARE(m_state.CurrentLabel, q("November 2026"));
    // Every shift belongs to one of its contractors, and its superannuable
    // and non-superannuable parts add up to its fee with the adjustment.
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM Details d LEFT JOIN Headers h"
                                 " ON h.DataSet = d.DataSet AND h.id = d.id WHERE h.id IS NULL")),
             QStringList{q("0")});
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM Details WHERE abs(Total + Extra * AdjustmentRate"
                                 " * AdjustmentTime / 60.0 - superfee - nonsuperfee) > 0.001")),
             QStringList{q("0")});
}

VOR_TEST_GUILESS_MAIN_BOTH_STORES(TestPaymentImport)
#include "tst_paymentimport.moc"
