// The shift query and the pay worked out from the store: per-shift formulas
// in the database, the pay of one contractor through the shift query, and the
// data-set pass agreeing with it for every contractor.
#include "tests/support/RecordingMessageService.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestStores.h"
#include "payments/pay/DataSetPay.h"
#include "payments/pay/Money.h"
#include "payments/pay/PayFromQuery.h"
#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/ShiftQuery.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Shift
{
    QString id;
    QVariant total, adjustmentTime, adjustmentRate, extra;
    QVariant superfee = 0.0;
    QVariant nonsuperfee = 0.0;
    QVariant rate = 10.0;
};

// Where two figures differ bit for bit (QCOMPARE of doubles would allow a
// difference in the last digits); empty when they are the same.
QString differences(const PaymentFigures &g, const PaymentFigures &f)
{
    QStringList found;
    const auto same = [&found](const char *name, double a, double b) {
        if (!(a == b))
            found << QStringLiteral("%1 %2 against %3").arg(QLatin1String(name)).arg(a, 0, 'g', 17).arg(b, 0, 'g', 17);
    };
    same("gross", g.gross, f.gross);
    same("superannuation", g.superannuation, f.superannuation);
    same("additional", g.additional, f.additional);
    same("net", g.net, f.net);
    same("employer", g.employer, f.employer);
    same("superannuable", g.superannuable, f.superannuable);
    same("nonSuperannuable", g.nonSuperannuable, f.nonSuperannuable);
    return found.join(QStringLiteral("; "));
}

} // namespace

Q_DECLARE_METATYPE(Shift)

class TestShiftQuery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void columns();
    void perShiftFormulas_data();
    void perShiftFormulas();
    void workedExampleThroughTheStore();
    void boundValuesAndCase();
    void missingColumnIsAnError();
    void emptyAmountsReadAsZero_data();
    void emptyAmountsReadAsZero();
    void olderTableWithDecimalColumns();
    void dataSetPassAgreesWithShiftQuery_data();
    void dataSetPassAgreesWithShiftQuery();
    void dataSetPassWithoutIds();
    void largeMonthAddsUpInParts_data();
    void largeMonthAddsUpInParts();
    void dataSetPassAddsInRecordOrder_data();
    void dataSetPassAddsInRecordOrder();
    void headersReadAsQtReadsThem();

private:
    void addHeader(const QString &dataSet, const QString &id, const QString &sname, const QVariant &annuity,
                   const QString &nosolo = QStringLiteral(" "), const QString &paygross = QStringLiteral(" "));
    int addShift(const QString &dataSet, const Shift &s);
    QSqlRecord headerOf(const QString &dataSet, const QString &id);

    QTemporaryDir *m_dir = nullptr;
    RecordingMessageService m_messages;
    PaymentStore *m_store = nullptr;
    int m_recno = 0;
};

void TestShiftQuery::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_store = new PaymentStore(m_messages);
    QString error;
    QVERIFY2(m_store->open(testStoreLocation(m_dir->filePath(QStringLiteral("VorPayments.db"))), &error), qPrintable(error));
    m_recno = 0;
}

void TestShiftQuery::cleanup()
{
    delete m_store;
    m_store = nullptr;
    delete m_dir;
    m_dir = nullptr;
    QVERIFY(m_messages.shown.isEmpty());
}

void TestShiftQuery::addHeader(const QString &dataSet, const QString &id, const QString &sname,
                               const QVariant &annuity, const QString &nosolo, const QString &paygross)
{
    StoreRows rows(*m_store);
    QVERIFY2(rows.contractors(dataSet, {"id", "title", "fname", "sname", "annuity", "nosolo", "paygross"},
                              {{id, "Dr", "Ann", sname, annuity, nosolo, paygross}}),
             qPrintable(rows.error));
}

int TestShiftQuery::addShift(const QString &dataSet, const Shift &s)
{
    const int recno = ++m_recno;
    StoreRows rows(*m_store);
    const bool written = rows.shifts(dataSet,
                                     {"recno", "id", "Shift_Date", "Location", "Shift", "Times", "Rate", "Total",
                                      "AdjustmentTime", "AdjustmentRate", "Extra", "Notes", "superfee", "nonsuperfee"},
                                     {{recno, s.id, "2008-03-05", "Base", "Night", "18:00-23:00", s.rate, s.total,
                                       s.adjustmentTime, s.adjustmentRate, s.extra, "note", s.superfee, s.nonsuperfee}});
    return written ? recno : -1;
}

QSqlRecord TestShiftQuery::headerOf(const QString &dataSet, const QString &id)
{
    QSqlQuery q(m_store->database());
    q.prepare(QStringLiteral("SELECT * FROM Headers WHERE DataSet = ? AND id = ?"));
    q.addBindValue(dataSet);
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return QSqlRecord();
    return q.record();
}

void TestShiftQuery::columns()
{
    QVERIFY(addShift(QStringLiteral("M1"), {QStringLiteral("7"), 100.0, 0, 0.0, 0, 100.0, 0.0}) > 0);
    QString error;
    QSqlQuery q = shiftQuery(*m_store, QStringLiteral("M1"), QStringLiteral("7"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QSqlRecord r = q.record();
    QStringList names;
    // The server gives every name in lower case; the grid shows them as
    // the statement spells them.
    for (int i = 0; i < r.count(); ++i)
        names << shiftQueryColumnName(r.fieldName(i));
    const QStringList expected = {
        "recno", "DataSet", "Shift_Date", "Location", "Shift", "Times", "Rate", "Total", "Adj_Time",
        "AdjustmentRate", "Adjustment", "Net", "Notes",
        // then every column of Details
        "recno", "DataSet", "id", "Shift_Date", "Location", "Shift", "Times", "Rate", "Total", "AdjustmentTime",
        "AdjustmentRate", "Extra", "Notes", "superfee", "nonsuperfee"};
    QCOMPARE(names, expected);
}

void TestShiftQuery::perShiftFormulas_data()
{
    QTest::addColumn<Shift>("shift");
    QTest::addColumn<double>("adjTime");
    QTest::addColumn<QString>("adjustment");
    QTest::addColumn<QString>("net");

    const QString id = QStringLiteral("1");
    // Real division: 90 minutes are 1.5 hours, not 1.
    QTest::newRow("extra time") << Shift{id, 50.0, 90, 20.0, 1} << 1.5 << "30.00" << "80.00";
    QTest::newRow("time deducted") << Shift{id, 50.0, 90, 20.0, -1} << 1.5 << "-30.00" << "20.00";
    QTest::newRow("no adjustment") << Shift{id, 50.0, 90, 20.0, 0} << 1.5 << "0.00" << "50.00";
    // Not rounded per shift: 7 minutes at 0.30 an hour is 0.035.
    QTest::newRow("fractional pence") << Shift{id, 0.0, 7, 0.30, 1} << 7 / 60.0 << "0.04" << "0.04";
    QTest::newRow("whole-number amounts") << Shift{id, 100, 25, 20, 1} << 25 / 60.0 << "8.33" << "108.33";
    // An empty field of the payment file is stored as a single space and a
    // rate may not be a number: arithmetic reads them as 0.
    QTest::newRow("blank adjustment rate") << Shift{id, 50.0, 90, QStringLiteral(" "), 1} << 1.5 << "0.00" << "50.00";
    QTest::newRow("non-numeric rate") << Shift{id, 50.0, 30, 20.0, 1, 0, 0, QStringLiteral("n/a")} << 0.5 << "10.00"
                                      << "60.00";
}

void TestShiftQuery::perShiftFormulas()
{
    QFETCH(Shift, shift);
    QFETCH(double, adjTime);
    QFETCH(QString, adjustment);
    QFETCH(QString, net);
    if (testStoreIsPostgres() && QByteArray(QTest::currentDataTag()).contains("rate"))
        QSKIP("a SQLite column holding text in place of a number");

    QVERIFY(addShift(QStringLiteral("M1"), shift) > 0);
    QString error;
    QSqlQuery q = shiftQuery(*m_store, QStringLiteral("M1"), shift.id, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(q.next());
    QCOMPARE(q.value(QStringLiteral("Adj_Time")).toDouble(), adjTime);
    QCOMPARE(formatMoney(payNumber(q.value(QStringLiteral("Adjustment")))), adjustment);
    QCOMPARE(formatMoney(payNumber(q.value(QStringLiteral("Net")))), net);
    QVERIFY(!q.next());
}

void TestShiftQuery::workedExampleThroughTheStore()
{
    const QString ds = QStringLiteral("March");
    addHeader(ds, QStringLiteral("42"), QStringLiteral("Smith"), 2.0, QStringLiteral("N"), QStringLiteral("Y"));
    QVERIFY(addShift(ds, {QStringLiteral("42"), 100.0, 0, 0.0, 0, 0.0, 0.0}) > 0);
    QVERIFY(addShift(ds, {QStringLiteral("42"), 50.0, 90, 30.0, 1, 0.0, 0.0}) > 0);

    MainState state;
    state.settings.SoloMode = true;
    state.settings.DefaultSuperannuation = 6;
    state.settings.DefaultEmployerannuation = 14;

    QString error;
    QSqlQuery shifts = shiftQuery(*m_store, ds, QStringLiteral("42"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const PaymentFigures f =
        CalculatePayment(headerOf(ds, QStringLiteral("42")), shifts, PaymentRules::fromSettings(state.settings), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QStringList actual = {formatMoney(f.gross), formatMoney(f.superannuation), formatMoney(f.additional),
                                formatMoney(f.net), formatMoney(f.employer), formatMoney(f.superannuable),
                                formatMoney(f.nonSuperannuable)};
    QCOMPARE(actual, (QStringList{"195.00", "11.70", "3.90", "179.40", "27.30", "195.00", "0.00"}));
    // The grid is left on the first shift.
    QCOMPARE(shifts.at(), 0);
    QCOMPARE(shifts.value(QStringLiteral("Total")).toDouble(), 100.0);

    // The contractor's flags come with the figures, read from the row.
    QVERIFY(!f.noSolo);
    QVERIFY(f.payGross);

    // Outside Solo mode the flags are never set.
    QSqlQuery again = shiftQuery(*m_store, ds, QStringLiteral("42"), &error);
    const PaymentFigures standard =
        CalculatePayment(headerOf(ds, QStringLiteral("42")), again, PaymentRules(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!standard.payGross);
}

void TestShiftQuery::boundValuesAndCase()
{
    addShift(QStringLiteral("March"), {QStringLiteral("ab1"), 10.0, 0, 0.0, 0});
    addShift(QStringLiteral("March"), {QStringLiteral("AB1"), 20.0, 0, 0.0, 0});
    addShift(QStringLiteral("March"), {QStringLiteral("zz"), 40.0, 0, 0.0, 0});
    addShift(QStringLiteral("April"), {QStringLiteral("ab1"), 80.0, 0, 0.0, 0});

    const auto totalOf = [this](const QString &ds, const QString &id) {
        QString error;
        QSqlQuery q = shiftQuery(*m_store, ds, id, &error, true);
        ShiftSums sums;
        if (!error.isEmpty() || !sumShiftQuery(q, &sums, &error))
            return -1.0;
        return sums.net;
    };
    // Data set and id compare without regard to case; rows keep storage order.
    QCOMPARE(totalOf(QStringLiteral("march"), QStringLiteral("Ab1")), 30.0);
    QCOMPARE(totalOf(QStringLiteral("April"), QStringLiteral("ab1")), 80.0);
    // Quotes and SQL in a value are only ever a value.
    QCOMPARE(totalOf(QStringLiteral("March"), QStringLiteral("x' OR '1'='1")), 0.0);
    QCOMPARE(totalOf(QStringLiteral("March' --"), QStringLiteral("zz")), 0.0);
}

void TestShiftQuery::missingColumnIsAnError()
{
    addHeader(QStringLiteral("M"), QStringLiteral("1"), QStringLiteral("Smith"), 0.0);
    addShift(QStringLiteral("M"), {QStringLiteral("1"), 10.0, 0, 0.0, 0});
    QSqlQuery q(m_store->database());
    QVERIFY(q.exec(QStringLiteral("SELECT Total AS Net, superfee FROM Details")));
    QString error;
    const PaymentFigures f = CalculatePayment(headerOf(QStringLiteral("M"), QStringLiteral("1")), q, PaymentRules(),
                                              &error);
    QVERIFY(error.contains(QLatin1String("nonsuperfee")));
    QCOMPARE(f.gross, 0.0);

    QSqlQuery closed(m_store->database());
    ShiftSums sums;
    QVERIFY(!sumShiftQuery(closed, &sums, &error));
    QVERIFY(!error.isEmpty());
}

void TestShiftQuery::emptyAmountsReadAsZero_data()
{
    QTest::addColumn<QVariant>("empty");
    QTest::newRow("NULL") << QVariant(QMetaType(QMetaType::Double));
    QTest::newRow("empty text") << QVariant(QString(""));
    QTest::newRow("single blank") << QVariant(QStringLiteral(" "));
}

void TestShiftQuery::emptyAmountsReadAsZero()
{
    QFETCH(QVariant, empty);
    if (testStoreIsPostgres() && empty.typeId() == QMetaType::QString)
        QSKIP("a SQLite column holding text in place of a number");
    // Part superannuation on, so superfee and nonsuperfee are read as stored:
    // an empty one counts 0 and the other shifts still add up.
    const QString ds = QStringLiteral("M");
    addHeader(ds, QStringLiteral("1"), QStringLiteral("Smith"), 2.0);
    QVERIFY(addShift(ds, {QStringLiteral("1"), 100.0, 0, 0.0, 0, 80.0, 20.0}) > 0);
    QVERIFY(addShift(ds, {QStringLiteral("1"), 50.0, 0, 0.0, 0, empty, empty}) > 0);
    QVERIFY(addShift(ds, {QStringLiteral("1"), empty, 0, 0.0, 0, 10.0, 5.0}) > 0);

    PaymentRules rules;
    rules.soloMode = true;
    rules.partSuperannuationMode = true;
    rules.defaultSuperannuation = 6;
    rules.defaultEmployerannuation = 14;
    QString error;
    QSqlQuery shifts = shiftQuery(*m_store, ds, QStringLiteral("1"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const PaymentFigures f = CalculatePayment(headerOf(ds, QStringLiteral("1")), shifts, rules, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QStringList actual = {formatMoney(f.gross), formatMoney(f.superannuation), formatMoney(f.additional),
                                formatMoney(f.net), formatMoney(f.employer), formatMoney(f.superannuable),
                                formatMoney(f.nonSuperannuable)};
    // 6 %, 2 % and 14 % of 90.00.
    QCOMPARE(actual, (QStringList{"150.00", "5.40", "1.80", "142.80", "12.60", "90.00", "25.00"}));

    QList<ContractorPay> rows;
    QVERIFY2(payOfDataSet(*m_store, ds, rules, &rows, &error), qPrintable(error));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().figures.gross, f.gross);
    QCOMPARE(rows.first().figures.superannuable, f.superannuable);

    // A caller that asks for a few columns (vorpay pay) still gets the
    // columns the rules read, and so the same figures (the 2 % additional
    // rate included).
    QList<ContractorPay> few;
    QVERIFY2(payOfDataSet(*m_store, ds, rules, &few, &error, {QStringLiteral("sname")}), qPrintable(error));
    QCOMPARE(few.size(), 1);
    const PaymentFigures g = few.first().figures;
    QCOMPARE((QList<double>{g.gross, g.superannuation, g.additional, g.net, g.employer, g.superannuable,
                            g.nonSuperannuable}),
             (QList<double>{f.gross, f.superannuation, f.additional, f.net, f.employer, f.superannuable,
                            f.nonSuperannuable}));
    QCOMPARE(few.first().header.count(), 5);   // sname, id, annuity, nosolo, paygross
    QCOMPARE(few.first().header.value(QStringLiteral("sname")).toString(), QStringLiteral("Smith"));

    // Values alone: those asked for in the order asked, null for a column
    // Headers does not have, and the same figures.
    QList<ContractorPayValues> values;
    QVERIFY2(payOfDataSet(*m_store, ds, rules, {QStringLiteral("sname"), QStringLiteral("nosuch"), QStringLiteral("ID")},
                          &values, &error),
             qPrintable(error));
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.first().values.size(), 3);
    QCOMPARE(values.first().values.at(0).toString(), QStringLiteral("Smith"));
    QVERIFY(values.first().values.at(1).isNull());
    QCOMPARE(values.first().values.at(2).toString(), QStringLiteral("1"));
    const PaymentFigures v = values.first().figures;
    QCOMPARE((QList<double>{v.gross, v.superannuation, v.additional, v.net, v.employer, v.superannuable,
                            v.nonSuperannuable}),
             (QList<double>{f.gross, f.superannuation, f.additional, f.net, f.employer, f.superannuable,
                            f.nonSuperannuable}));
}

void TestShiftQuery::olderTableWithDecimalColumns()
{
    // A store made by an older release declares money decimal(10,2), which
    // SQLite keeps as integers when whole: the adjustment must still divide
    // as a real (20 x 25 / 60 is 8.33, not 8).
    if (testStoreIsPostgres())
        QSKIP("a table of an older SQLite store");
    delete m_store;
    m_store = nullptr;
    const QString path = m_dir->filePath(QStringLiteral("older.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE Headers (DataSet text, id text, sname text, annuity decimal(10,2),"
                                      " paygross text, nosolo text)")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE Details (recno integer, DataSet text, id text, Shift_Date date,"
                                      " Location text, Shift text, Times text, Rate decimal(10,2),"
                                      " Total decimal(10,2), AdjustmentTime integer, AdjustmentRate decimal(10,2),"
                                      " Extra integer, Notes text)")));
        StoreRows rows(db);
        QVERIFY2(rows.shifts(QStringLiteral("M"),
                             {"recno", "id", "Shift_Date", "Location", "Shift", "Times", "Rate", "Total",
                              "AdjustmentTime", "AdjustmentRate", "Extra", "Notes"},
                             {{1, "1", QVariant(), "", "", "", 80, 100, 25, 20, 1, ""}}),
                 qPrintable(rows.error));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    m_store = new PaymentStore(m_messages);
    QString error;
    QVERIFY2(m_store->open(path, &error), qPrintable(error));
    m_store->UpgradeSchema();

    QSqlQuery shifts = shiftQuery(*m_store, QStringLiteral("M"), QStringLiteral("1"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(shifts.next());
    QCOMPARE(formatMoney(payNumber(shifts.value(QStringLiteral("Adjustment")))), QStringLiteral("8.33"));
    QCOMPARE(formatMoney(payNumber(shifts.value(QStringLiteral("Net")))), QStringLiteral("108.33"));
    ShiftSums sums;
    QVERIFY2(sumShiftQuery(shifts, &sums, &error), qPrintable(error));
    QCOMPARE(formatMoney(sums.superfee), QStringLiteral("108.33"));
}

void TestShiftQuery::dataSetPassAgreesWithShiftQuery_data()
{
    QTest::addColumn<bool>("solo");
    QTest::addColumn<bool>("part");
    // Without the index that gives each contractor's shifts in record order,
    // the pass reads every shift rather than sums made by the database.
    QTest::addColumn<bool>("amountsIndex");
    QTest::newRow("standard") << false << false << true;
    QTest::newRow("standard, part") << false << true << true;
    QTest::newRow("Solo") << true << false << true;
    QTest::newRow("Solo, part") << true << true << true;
    QTest::newRow("standard, no amounts index") << false << false << false;
    QTest::newRow("Solo, part, no amounts index") << true << true << false;
}

void TestShiftQuery::dataSetPassAgreesWithShiftQuery()
{
    QFETCH(bool, solo);
    QFETCH(bool, part);
    QFETCH(bool, amountsIndex);
    if (!amountsIndex)
        QVERIFY(QSqlQuery(m_store->database()).exec(QStringLiteral("DROP INDEX DetailsAmounts")));

    // Contractors with awkward amounts (sums near half a penny), ids that
    // differ only in case, one without shifts, and shifts of another data set.
    const QString ds = QStringLiteral("Run");
    addHeader(ds, QStringLiteral("c1"), QStringLiteral("Young"), 6.5);
    addHeader(ds, QStringLiteral("c2"), QStringLiteral("adams"), 0.0, QStringLiteral("Y"));
    addHeader(ds, QStringLiteral("C3"), QStringLiteral("Brown"), 2.0, QStringLiteral("y"), QStringLiteral("Y"));
    addHeader(ds, QStringLiteral("c4"), QStringLiteral("Clark"), QStringLiteral("3.5"));
    addHeader(QStringLiteral("Other"), QStringLiteral("c1"), QStringLiteral("Young"), 6.5);
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringList{"c1", "c2", "c3", "c2"}.at(i % 4);
        const Shift s{i % 8 == 2 ? id.toUpper() : id, 12.5 + i * 0.335, (i * 7) % 95, 0.3 + i, (i % 3) - 1,
                      i % 5 ? 10.005 * i : 0.0, i % 5 ? 0.0 : 1.115 * i};
        QVERIFY(addShift(ds, s) > 0);
        QVERIFY(addShift(QStringLiteral("Other"), s) > 0);
    }

    PaymentRules rules;
    rules.soloMode = solo;
    rules.partSuperannuationMode = part;
    rules.defaultSuperannuation = 6;
    rules.defaultEmployerannuation = 14;

    QList<ContractorPay> rows;
    QString error;
    QVERIFY2(payOfDataSet(*m_store, ds, rules, &rows, &error), qPrintable(error));
    QStringList order;
    for (const ContractorPay &row : rows)
        order << row.header.value(QStringLiteral("sname")).toString();
    QCOMPARE(order, (QStringList{"adams", "Brown", "Clark", "Young"})); // surname order, case ignored

    for (const ContractorPay &row : rows) {
        const QString id = row.header.value(QStringLiteral("id")).toString();
        QSqlQuery shifts = shiftQuery(*m_store, ds, id, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const PaymentFigures f = CalculatePayment(row.header, shifts, rules, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Bit for bit the same doubles, not only the same texts.
        const PaymentFigures &g = row.figures;
        const QString difference = differences(g, f);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(g.noSolo, f.noSolo);
        QCOMPARE(g.payGross, f.payGross);
        if (id == QLatin1String("c4"))
            QCOMPARE(g.gross, 0.0);
        else
            QVERIFY(g.gross != 0.0);
    }
}

void TestShiftQuery::dataSetPassAddsInRecordOrder_data()
{
    QTest::addColumn<bool>("amountsIndex");
    QTest::newRow("sums made by the database") << true;
    QTest::newRow("every shift read, no amounts index") << false;
}

void TestShiftQuery::dataSetPassAddsInRecordOrder()
{
    QFETCH(bool, amountsIndex);
    if (!amountsIndex)
        QVERIFY(QSqlQuery(m_store->database()).exec(QStringLiteral("DROP INDEX DetailsAmounts")));
    // Amounts whose sum depends on the order they are added in: 1e16 + 1 is
    // 1e16 again. In record order the month adds up to 1.00; in the order
    // the rows were stored (backwards) it would be 0.00. Ids that differ only
    // in case are one contractor.
    const QString ds = QStringLiteral("Order");
    addHeader(ds, QStringLiteral("A1"), QStringLiteral("Ames"), 0.0);
    const QList<QPair<QString, double>> byRecno = {
        {QStringLiteral("A1"), 1e16}, {QStringLiteral("a1"), 1.0}, {QStringLiteral("A1"), -1e16}, {QStringLiteral("a1"), 1.0}};
    for (qsizetype i = byRecno.size(); i > 0; --i) {
        m_recno = int(i) - 1;
        const auto &[id, amount] = byRecno[i - 1];
        QCOMPARE(addShift(ds, {id, amount, 0, 0.0, 0, amount, 0.0}), int(i));
    }
    PaymentRules rules;
    rules.defaultSuperannuation = 6;
    QList<ContractorPay> rows;
    QString error;
    QVERIFY2(payOfDataSet(*m_store, ds, rules, &rows, &error), qPrintable(error));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(formatMoney(rows[0].figures.gross), QStringLiteral("1.00"));
    QCOMPARE(formatMoney(rows[0].figures.superannuable), QStringLiteral("1.00"));
    QSqlQuery shifts = shiftQuery(*m_store, ds, QStringLiteral("A1"), &error);
    const PaymentFigures f = CalculatePayment(rows[0].header, shifts, rules, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(formatMoney(f.gross), QStringLiteral("1.00"));
}

void TestShiftQuery::dataSetPassWithoutIds()
{
    // A contractor whose id is NULL: the shift query binds NULL, which
    // equals nothing, so it has no shifts; the data-set pass must not give
    // it the shifts stored without an id, nor those with an empty id.
    const QString ds = QStringLiteral("Run");
    addHeader(ds, QString(), QStringLiteral("Nobody"), 0.0);
    QVERIFY(addShift(ds, {QString(), 100.0, 0, 0.0, 0}) > 0);
    QVERIFY(addShift(ds, {QStringLiteral(""), 7.5, 0, 0.0, 0}) > 0);
    {
        QSqlQuery q(m_store->database());
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM Details WHERE id IS NULL")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    const PaymentRules rules;
    QList<ContractorPay> rows;
    QString error;
    QVERIFY2(payOfDataSet(*m_store, ds, rules, &rows, &error), qPrintable(error));
    QCOMPARE(rows.size(), 1);
    const QString id = rows.first().header.value(QStringLiteral("id")).toString();
    QSqlQuery shifts = shiftQuery(*m_store, ds, id, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const PaymentFigures f = CalculatePayment(rows.first().header, shifts, rules, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(formatMoney(f.gross), QStringLiteral("0.00"));
    QCOMPARE(formatMoney(rows.first().figures.gross), formatMoney(f.gross));
}

// The data-set pass reads Headers itself on SQLite; its records must be the
// ones Qt SQL gives for the same statement: the same fields and every value
// with the same type, for each kind of value a store may hold.
void TestShiftQuery::headersReadAsQtReadsThem()
{
    const QString ds = QStringLiteral("H1");
    addHeader(ds, QStringLiteral("1"), QStringLiteral("\u00c1bel"), 9.5);
    addHeader(ds, QStringLiteral("2"), QStringLiteral("Brown"), QVariant());
    addHeader(ds, QStringLiteral("3"), QStringLiteral("Cole, \"Jr\""), QStringLiteral("12"));
    addHeader(QStringLiteral("other"), QStringLiteral("4"), QStringLiteral("Ames"), 1.0);
    if (!m_store->isPostgres()) {
        // What only SQLite can hold: text in a number column, a blob in a
        // text column, text that is not UTF-8, a whole number in a text
        // column of a hand-made row.
        QSqlQuery raw(m_store->database());
        for (const char *row : {"INSERT INTO Headers (DataSet, id, sname, annuity, email) VALUES"
                                " ('h1', '5', 'Dunn', 'n/a', X'00FF41')",
                                "INSERT INTO Headers (DataSet, id, sname, annuity) VALUES"
                                " ('H1', 6, CAST(X'45C3' AS TEXT), 3)",
                                "INSERT INTO Headers (DataSet, id, sname, fname) VALUES"
                                " ('H1', '7', 'Eve', CAST(X'41004200' AS TEXT))",
                                "INSERT INTO Headers (DataSet, id, sname, fname) VALUES"
                                " ('H1', '8', CAST(X'418042' AS TEXT), CAST(X'C080' AS TEXT))"})
            QVERIFY2(raw.exec(QLatin1String(row)), qPrintable(raw.lastError().text()));
    }

    QList<QSqlRecord> theirs;
    QString error;
    QSqlQuery q(m_store->database());
    q.setForwardOnly(true);   // as the pass read them before
    QVERIFY2(openHeadersBySurname(q, ds, &error), qPrintable(error));
    while (q.next())
        theirs << q.record();
    QList<QSqlRecord> ours;
    QVERIFY2(readHeadersBySurname(*m_store, ds, &ours, &error), qPrintable(error));
    QCOMPARE(ours.size(), m_store->isPostgres() ? 3 : 7);
    QCOMPARE(ours.size(), theirs.size());
    for (qsizetype r = 0; r < ours.size(); ++r) {
        QCOMPARE(ours[r].count(), theirs[r].count());
        for (int c = 0; c < ours[r].count(); ++c) {
            const QSqlField mine = ours[r].field(c), qt = theirs[r].field(c);
            const QByteArray where = QByteArray::number(r) + ' ' + mine.name().toUtf8();
            QVERIFY2(mine.name() == qt.name() && mine.tableName() == qt.tableName(), where);
            QVERIFY2(mine.metaType() == qt.metaType() && mine.typeID() == qt.typeID(), where);
            QVERIFY2(mine.value().metaType() == qt.value().metaType(), where);
            QVERIFY2(mine.value().isNull() == qt.value().isNull(), where);
            QVERIFY2(mine.value() == qt.value(), where);
        }
        QVERIFY(ours[r] == theirs[r]);
    }
    const auto sname = [&ours](const QString &id) {
        for (const QSqlRecord &row : std::as_const(ours))
            if (row.value(QStringLiteral("id")).toString() == id)
                return row.value(QStringLiteral("sname")).toString();
        return QString();
    };
    QCOMPARE(sname(QStringLiteral("1")), QStringLiteral("\u00c1bel"));
    QCOMPARE(sname(QStringLiteral("3")), QStringLiteral("Cole, \"Jr\""));

    // Only the asked-for columns that the table has, in the order asked and
    // named as the table names them; the rows in the same order. None of
    // them at all reads every column, as SELECT * would.
    QList<QSqlRecord> some;
    QVERIFY2(readHeadersBySurname(*m_store, ds, &some, &error,
                                  {QStringLiteral("SNAME"), QStringLiteral("nosuch"), QStringLiteral("id")}),
             qPrintable(error));
    QCOMPARE(some.size(), theirs.size());
    for (qsizetype r = 0; r < some.size(); ++r) {
        QCOMPARE(some[r].count(), 2);
        for (int c = 0; c < 2; ++c) {
            const QSqlField mine = some[r].field(c);
            const QSqlField qt = theirs[r].field(theirs[r].indexOf(c ? QStringLiteral("id") : QStringLiteral("sname")));
            const QByteArray where = QByteArray::number(r) + ' ' + mine.name().toUtf8();
            QVERIFY2(mine.name() == qt.name(), where);
            QVERIFY2(mine.value().metaType() == qt.value().metaType() && mine.value() == qt.value(), where);
        }
    }
    QVERIFY2(readHeadersBySurname(*m_store, ds, &some, &error, {QStringLiteral("nosuch")}), qPrintable(error));
    QCOMPARE(some.size(), theirs.size());
    QVERIFY(some.first() == theirs.first());

    QVERIFY2(readHeadersBySurname(*m_store, QStringLiteral("none"), &ours, &error), qPrintable(error));
    QVERIFY(ours.isEmpty());
    QSqlQuery drop(m_store->database());
    QVERIFY(drop.exec(QStringLiteral("DROP TABLE Headers")));
    QVERIFY(!readHeadersBySurname(*m_store, ds, &ours, &error));
    QVERIFY(!error.isEmpty());
}

void TestShiftQuery::largeMonthAddsUpInParts_data()
{
    QTest::addColumn<bool>("textAmount");
    QTest::newRow("sums read in parts") << false;
    QTest::newRow("a text amount: every shift read") << true;
}

// A month large enough to be added up in parts of the contractors at once,
// each part on a connection of its own: every figure is bit for bit the
// one a single pass gives (inside a transaction the month is read in one),
// with ids in either case, shifts under ids no contractor has (before,
// among and after the contractors' own) and shifts without an id.
void TestShiftQuery::largeMonthAddsUpInParts()
{
    QFETCH(bool, textAmount);
    const QString ds = QStringLiteral("Big");
    const int contractors = 150;
    const auto idOf = [](int k) { return QStringLiteral("c%1").arg(k, 3, 10, QLatin1Char('0')); };
    {
        QList<QVariantList> headers;
        for (int k = 0; k < contractors; ++k)
            headers.append({idOf(k), "Dr", "Ann", QStringLiteral("S%1").arg(k), 6.5, " ", " "});
        StoreRows rows(*m_store);
        QVERIFY2(rows.contractors(ds, {"id", "title", "fname", "sname", "annuity", "nosolo", "paygross"}, headers),
                 qPrintable(rows.error));
    }
    const QStringList strays{QStringLiteral("0"), QStringLiteral("c0745x"), QStringLiteral("zz")};
    QList<QVariantList> shifts;
    for (int n = 0; n < 21000; ++n) {
        QVariant id = idOf((n * 7) % contractors);
        if (n % 9 == 0)
            id = id.toString().toUpper();
        if (n % 97 == 0)
            id = strays.at(n % 3);
        if (n % 101 == 0)
            id = QVariant(QMetaType::fromType<QString>());
        const bool superannuable = n % 5 != 0;
        // A text among the fees: that contractor's shifts, and so the whole
        // month, are read one by one. (A PostgreSQL column of numbers holds
        // no text.)
        QVariant superfee = superannuable ? 10.005 * (n % 13) : 0.0;
        if (textAmount && n == 777 && !m_store->isPostgres())
            superfee = QStringLiteral("n/a");
        shifts.append({n + 1, id, "2008-03-05", "Base", "Night", "18:00-23:00", 10.0, 12.5 + (n % 37) * 0.335,
                       (n % 7) * 0.3, (n % 3) - 1, n % 4, "note", superfee, superannuable ? 0.0 : 1.115 * (n % 7)});
    }
    {
        // One write: a commit a row would wait for the disk 21,000 times.
        QString reason;
        QVERIFY2(m_store->beginWrite(&reason), qPrintable(reason));
        StoreRows rows(*m_store);
        QVERIFY2(rows.shifts(ds,
                             {"recno", "id", "Shift_Date", "Location", "Shift", "Times", "Rate", "Total",
                              "AdjustmentTime", "AdjustmentRate", "Extra", "Notes", "superfee", "nonsuperfee"},
                             shifts),
                 qPrintable(rows.error));
        QVERIFY2(m_store->commitWrite(&reason), qPrintable(reason));
    }

    PaymentRules rules;
    rules.defaultSuperannuation = 6;
    rules.defaultEmployerannuation = 14;
    QList<ContractorPay> parts, single;
    QString error;
    QVERIFY2(payOfDataSet(*m_store, ds, rules, &parts, &error), qPrintable(error));
    QVERIFY(m_store->database().transaction());
    QVERIFY2(payOfDataSet(*m_store, ds, rules, &single, &error), qPrintable(error));
    m_store->database().rollback();

    QCOMPARE(parts.size(), contractors);
    QCOMPARE(single.size(), contractors);
    for (int k = 0; k < contractors; ++k) {
        const QString id = parts[k].header.value(QStringLiteral("id")).toString();
        QCOMPARE(id, single[k].header.value(QStringLiteral("id")).toString());
        const QString difference = differences(parts[k].figures, single[k].figures);
        QVERIFY2(difference.isEmpty(), qPrintable(id + QStringLiteral(": ") + difference));
        QVERIFY(parts[k].figures.gross > 0);
    }
    // And as the contractor's own shift query adds them up, for the first,
    // one among them and the last.
    for (const int k : {0, contractors / 2, contractors - 1}) {
        QSqlQuery query = shiftQuery(*m_store, ds, parts[k].header.value(QStringLiteral("id")).toString(), &error);
        const PaymentFigures f = CalculatePayment(parts[k].header, query, rules, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString difference = differences(parts[k].figures, f);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

VOR_TEST_GUILESS_MAIN_BOTH_STORES(TestShiftQuery)
#include "tst_shiftquery.moc"
