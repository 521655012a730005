// vorpay pay against a small store: the columns, the figures of each mode,
// CSV quoting, JSON, and the failures.
#include "payments/store/PaymentStore.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestStores.h"
#include "tests/support/Vorpay.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// Runs the vorpay command end to end. initTestCase fills one store with four contractors and five
// shifts, and the other tests only run `pay` against it, so they share those rows and don't depend
// on each other's order. A changed amount, name or flag there has to be followed through the
// expected lines in csv_data and the values json picks out.
class TestPayCommand : public QObject
{
    Q_OBJECT

    using Run = VorpayRun;
    // The ini file is named per run because it selects the pay mode, while the store is the same
    // pay.db each time.
    Run vorpay(const QString &ini, const QStringList &args)
    {
        return runVorpay(args, m_dir.filePath(ini), testStoreAddress(m_dir.filePath(QStringLiteral("pay.db"))));
    }

private Q_SLOTS:
    void initTestCase();
    void csv_data();
    void csv();
    void json();
    void failures_data();
    void failures();

private:
    // QTemporaryDir deletes the directory with the test object, so the ini files and anything else
    // kept there last for the whole run.
    QTemporaryDir m_dir;
};

void TestPayCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The two files differ only in the Solo key, so any difference between the two sets of
    // expected figures comes from the mode and not from the rates.
    writeTestFile(m_dir, QStringLiteral("solo.ini"), "[DEFAULTS]\r\nSolo=1\r\nSuperannuation=6\r\nEmployerannuation=14\r\n");
    writeTestFile(m_dir, QStringLiteral("standard.ini"), "[DEFAULTS]\r\nSuperannuation=6\r\nEmployerannuation=14\r\n");

    RecordingMessageService messages;
    PaymentStore store(messages);
    QVERIFY(store.open(testStoreLocation(m_dir.filePath(QStringLiteral("pay.db"))), nullptr));
    StoreRows rows(store);
    // Surnames out of order; one name with a comma and a quote; one
    // contractor without shifts.
    QVERIFY2(rows.contractors("NOV", {"id", "fname", "sname", "annuity", "paygross", "nosolo"},
                              {{"2", "Ben", "Cole", 6.5, "Y", "N"},
                               {"1", "Ann", "Adams", 2, "N", "N"},
                               {"3", "Pat \"PJ\"", "O'Hara, Jr", 4, " ", "Y"},
                               {"4", "Dee", "Eve", 3, " ", " "}}),
             qPrintable(rows.error));
    // Fees after adjustment: shift 2 is 50 + 90 x 30 / 60 = 95, shift 3 is 212.35 - 25 x 36 / 60 =
    // 197.35 and shift 5 is 300 + 45 x 40 / 60 = 330. Contractor 4 gets no shift on purpose and
    // must still appear, with zero figures.
    QVERIFY2(rows.shifts("NOV", {"recno", "id", "Total", "AdjustmentTime", "AdjustmentRate", "Extra", "superfee", "nonsuperfee"},
                         {{1, "1", 100, 0, 0, 0, 100, 0},
                          {2, "1", 50, 90, 30, 1, 95, 0},
                          {3, "2", 212.35, 25, 36, -1, 197.35, 0},
                          {4, "2", 88.88, 0, 0, 0, 88.88, 0},
                          {5, "3", 300, 45, 40, 1, 330, 0}}),
             qPrintable(rows.error));
}

// Rows are expected in surname order, not in the order stored. A blank flag prints as N, and a
// stored Y prints as Y in both modes, even though CalculatePayment leaves its own flags unset
// outside Solo mode.
void TestPayCommand::csv_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("lines");
    const QString header = QStringLiteral(
        "id,sname,fname,gross,superannuation,additional,net,employer,superannuable,nonsuperannuable,nosolo,paygross");
    // Cole has 197.35 + 88.88 = 286.23 gross. 6 % gives 17.17, the 6.5 % annuity 18.60 and the
    // employer's 14 % 40.07, so net is 286.23 - 17.17 - 18.60 = 250.46. O'Hara's nosolo Y leaves
    // the full 330.00.
    QTest::newRow("Solo") << "solo.ini"
        << QStringList{header,
                       "1,Adams,Ann,195.00,11.70,3.90,179.40,27.30,195.00,0.00,N,N",
                       "2,Cole,Ben,286.23,17.17,18.60,250.46,40.07,286.23,0.00,N,Y",
                       "4,Eve,Dee,0.00,0.00,0.00,0.00,0.00,0.00,0.00,N,N",
                       "3,\"O'Hara, Jr\",\"Pat \"\"PJ\"\"\",330.00,0.00,0.00,330.00,0.00,330.00,0.00,Y,N"};
    // The standard mode works out no additional or employer contribution.
    QTest::newRow("standard") << "standard.ini"
        << QStringList{header,
                       "1,Adams,Ann,195.00,3.90,,191.10,,195.00,0.00,N,N",
                       "2,Cole,Ben,286.23,18.60,,267.63,,286.23,0.00,N,Y",
                       "4,Eve,Dee,0.00,0.00,,0.00,,0.00,0.00,N,N",
                       "3,\"O'Hara, Jr\",\"Pat \"\"PJ\"\"\",330.00,13.20,,316.80,,330.00,0.00,Y,N"};
}

void TestPayCommand::csv()
{
    QFETCH(QString, ini);
    QFETCH(QStringList, lines);
    // The data set is stored as NOV, so asking for "nov" also checks that its case is ignored.
    const Run run = vorpay(ini, {QStringLiteral("pay"), QStringLiteral("nov")});
    QCOMPARE(run.status, 0);
    // The whole output is compared, including the newline after the last row.
    QCOMPARE(run.out, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void TestPayCommand::json()
{
    // Here the option comes before the data set name; failures_data puts its option after it.
    const Run run = vorpay(QStringLiteral("standard.ini"), {QStringLiteral("pay"), QStringLiteral("--json"),
                                                            QStringLiteral("NOV")});
    QCOMPARE(run.status, 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray rows = doc.array();
    QCOMPARE(rows.size(), 4);
    // Index 1 is Cole and index 3 O'Hara because the array follows surname order as the CSV does.
    const QJsonObject cole = rows.at(1).toObject();
    QCOMPARE(cole.keys().size(), 12);
    QCOMPARE(cole.value(QStringLiteral("sname")).toString(), QStringLiteral("Cole"));
    QCOMPARE(cole.value(QStringLiteral("net")).toString(), QStringLiteral("267.63"));
    // toString falls back to "missing" when the key is absent or its value is not a string, so
    // this passes only for a present, empty string: a figure the standard mode doesn't work out is
    // neither null nor left out.
    QCOMPARE(cole.value(QStringLiteral("additional")).toString(QStringLiteral("missing")), QString());
    QCOMPARE(cole.value(QStringLiteral("employer")).toString(QStringLiteral("missing")), QString());
    QCOMPARE(cole.value(QStringLiteral("paygross")).toString(), QStringLiteral("Y"));
    QCOMPARE(rows.at(3).toObject().value(QStringLiteral("fname")).toString(), QStringLiteral("Pat \"PJ\""));
}

void TestPayCommand::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Status 1 is for a well-formed command whose data set has no contractors; status 2 goes with
    // the usage text when the arguments themselves are wrong.
    QTest::newRow("unknown data set") << QStringList{"pay", "DEC"} << 1 << "data set DEC has no contractors";
    QTest::newRow("no data set") << QStringList{"pay"} << 2 << "Usage: vorpay pay DATASET [--json]";
    QTest::newRow("two data sets") << QStringList{"pay", "NOV", "DEC"} << 2 << "Usage: vorpay pay DATASET [--json]";
    QTest::newRow("unknown option") << QStringList{"pay", "NOV", "--xml"} << 2 << "Usage: vorpay pay DATASET [--json]";
}

void TestPayCommand::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    const Run run = vorpay(QStringLiteral("solo.ini"), args);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // A failed run must leave standard output empty, so that a script reading it never takes an
    // error message for pay rows.
    QVERIFY(run.out.isEmpty());
}

VOR_TEST_GUILESS_MAIN_BOTH_STORES(TestPayCommand)
#include "tst_paycommand.moc"
