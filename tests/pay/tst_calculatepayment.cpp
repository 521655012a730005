// The pay rules on their own: contractor values and shift amounts in, the
// seven figures and two flags out, compared as the "%0.2f" texts users see.
#include "payments/pay/CalculatePayment.h"
#include "payments/pay/Money.h"

#include <QTest>

using Shifts = QList<ShiftAmounts>;
Q_DECLARE_METATYPE(ShiftAmounts)
Q_DECLARE_METATYPE(PaymentRules)
Q_DECLARE_METATYPE(ContractorPayInputs)

namespace {

PaymentRules solo(bool part = false)
{
    PaymentRules r;
    r.soloMode = true;
    r.partSuperannuationMode = part;
    r.defaultSuperannuation = 6;
    r.defaultEmployerannuation = 14;
    return r;
}

PaymentRules standard(bool part = false)
{
    PaymentRules r;
    r.partSuperannuationMode = part;
    r.defaultSuperannuation = 6;   // plays no part in the standard mode
    r.defaultEmployerannuation = 14;
    return r;
}

ContractorPayInputs contractor(double annuity, const QString &nosolo = QString(),
                               const QString &paygross = QString())
{
    return {annuity, nosolo, paygross};
}

} // namespace

class TestCalculatePayment : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void figures_data();
    void figures();
    void contributionsUseUnroundedSuperannuablePay();
};

void TestCalculatePayment::figures_data()
{
    QTest::addColumn<PaymentRules>("rules");
    QTest::addColumn<ContractorPayInputs>("who");
    QTest::addColumn<Shifts>("shifts");
    // gross, superannuation, additional, net, employer, superannuable, nonsuperannuable
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("noSolo");
    QTest::addColumn<bool>("payGross");

    // Shift 2: Total 50 + 1 x 30.00 x 90 / 60 = 95.
    const Shifts example = {{100.0, 0, 0}, {95.0, 0, 0}};
    QTest::newRow("worked example, Solo") << solo() << contractor(2) << example
        << QStringList{"195.00", "11.70", "3.90", "179.40", "27.30", "195.00", "0.00"} << false << false;
    QTest::newRow("no shifts, Solo") << solo() << contractor(2) << Shifts{}
        << QStringList{"0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"} << false << false;
    QTest::newRow("no shifts, standard") << standard() << contractor(9) << Shifts{}
        << QStringList{"0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"} << false << false;

    // Standard mode: the contractor's own rate on gross; no additional or employer.
    QTest::newRow("standard, annuity 6.5") << standard() << contractor(6.5, QStringLiteral("Y"), QStringLiteral("Y"))
        << example << QStringList{"195.00", "12.68", "0.00", "182.32", "0.00", "195.00", "0.00"} << false << false;
    QTest::newRow("standard, annuity 0") << standard() << contractor(0) << example
        << QStringList{"195.00", "0.00", "0.00", "195.00", "0.00", "195.00", "0.00"} << false << false;

    // No-Solo contractor: nothing deducted whatever annuity holds.
    QTest::newRow("Solo, no-Solo contractor") << solo() << contractor(9, QStringLiteral("Y")) << example
        << QStringList{"195.00", "0.00", "0.00", "195.00", "0.00", "195.00", "0.00"} << true << false;
    // Only "Y" itself counts.
    QTest::newRow("Solo, nosolo y") << solo() << contractor(2, QStringLiteral("y"), QStringLiteral("y")) << example
        << QStringList{"195.00", "11.70", "3.90", "179.40", "27.30", "195.00", "0.00"} << false << false;
    QTest::newRow("Solo, nosolo 'Y '") << solo() << contractor(2, QStringLiteral("Y "), QStringLiteral(" Y")) << example
        << QStringList{"195.00", "11.70", "3.90", "179.40", "27.30", "195.00", "0.00"} << false << false;
    // Paid gross changes no amount, only the flag.
    QTest::newRow("Solo, paid gross") << solo() << contractor(2, QStringLiteral("N"), QStringLiteral("Y")) << example
        << QStringList{"195.00", "11.70", "3.90", "179.40", "27.30", "195.00", "0.00"} << false << true;

    // Part superannuation in Solo mode: contributions on superfee only, gross
    // on every net fee; the shift with superfee 0 adds to no contribution.
    const Shifts part = {{100.0, 100.0, 0.0}, {95.0, 0.0, 95.0}, {40.0, 25.0, 15.0}};
    QTest::newRow("Solo, part superannuation") << solo(true) << contractor(2) << part
        << QStringList{"235.00", "7.50", "2.50", "225.00", "17.50", "125.00", "110.00"} << false << false;
    // With the setting off the stored parts are ignored.
    QTest::newRow("Solo, part off ignores superfee") << solo(false) << contractor(2) << part
        << QStringList{"235.00", "14.10", "4.70", "216.20", "32.90", "235.00", "0.00"} << false << false;
    // Standard mode with part superannuation: gross is every net fee, the
    // deduction the contractor's rate on it.
    QTest::newRow("standard, part superannuation") << standard(true) << contractor(10) << part
        << QStringList{"235.00", "23.50", "0.00", "211.50", "0.00", "125.00", "110.00"} << false << false;

    // Rounding by the binary value: 2.675 is stored just below 2.675.
    QTest::newRow("gross 2.675 -> 2.67") << standard() << contractor(0) << Shifts{{2.675, 0, 0}}
        << QStringList{"2.67", "0.00", "0.00", "2.67", "0.00", "2.67", "0.00"} << false << false;
    // Sums are not rounded until the end: three shifts of 0.1 + 0.2 noise.
    QTest::newRow("sum then round") << solo() << contractor(0) << Shifts{{0.1, 0, 0}, {0.2, 0, 0}, {33.333, 0, 0}}
        << QStringList{"33.63", "2.02", "0.00", "31.61", "4.71", "33.63", "0.00"} << false << false;
    // A deduction (Extra -1) larger than the fee gives negative pay, kept as is.
    QTest::newRow("negative net fee") << standard() << contractor(10) << Shifts{{-20.0, 0, 0}}
        << QStringList{"-20.00", "-2.00", "0.00", "-18.00", "0.00", "-20.00", "0.00"} << false << false;
}

void TestCalculatePayment::figures()
{
    QFETCH(PaymentRules, rules);
    QFETCH(ContractorPayInputs, who);
    QFETCH(Shifts, shifts);
    QFETCH(QStringList, expected);
    QFETCH(bool, noSolo);
    QFETCH(bool, payGross);

    const PaymentFigures f = CalculatePayment(who, shifts, rules);
    const QStringList actual = {formatMoney(f.gross),  formatMoney(f.superannuation), formatMoney(f.additional),
                                formatMoney(f.net),    formatMoney(f.employer),       formatMoney(f.superannuable),
                                formatMoney(f.nonSuperannuable)};
    QCOMPARE(actual, expected);
    QCOMPARE(f.noSolo, noSolo);
    QCOMPARE(f.payGross, payGross);
    // Gross and the deductions are whole pence: rounding them again changes nothing.
    for (double amount : {f.gross, f.superannuation, f.additional, f.employer})
        QCOMPARE(roundToPence(amount), amount);
}

void TestCalculatePayment::contributionsUseUnroundedSuperannuablePay()
{
    // 0.035 rounds to a gross of 0.04; 14 % of 0.035 is 0.0049 (0.00), while
    // 14 % of the rounded 0.04 would be 0.0056 (0.01).
    const PaymentFigures f = CalculatePayment(contractor(0), Shifts{{0.035, 0, 0}}, solo());
    QCOMPARE(formatMoney(f.gross), QStringLiteral("0.04"));
    QCOMPARE(formatMoney(f.employer), QStringLiteral("0.00"));
    QCOMPARE(f.superannuable, 0.035); // returned unrounded
    QCOMPARE(formatMoney(f.net), QStringLiteral("0.04"));
}

QTEST_APPLESS_MAIN(TestCalculatePayment)
#include "tst_calculatepayment.moc"
