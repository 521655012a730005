#include "payments/pay/Money.h"

#include <QTest>

class TestMoney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pence_data();
    void pence();
};

void TestMoney::pence_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("rounded");

    // Halves round by the binary value: 2.675 is stored just below, 0.005 and
    // 1.005 differ in direction.
    QTest::newRow("2.675 below half") << 2.675 << QStringLiteral("2.67") << 2.67;
    QTest::newRow("0.005 above half") << 0.005 << QStringLiteral("0.01") << 0.01;
    QTest::newRow("1.005 below half") << 1.005 << QStringLiteral("1.00") << 1.0;
    // Exact binary halves go away from zero (glibc's printf would give 0.12).
    QTest::newRow("0.125 exact half") << 0.125 << QStringLiteral("0.13") << 0.13;
    QTest::newRow("-0.125 exact half") << -0.125 << QStringLiteral("-0.13") << -0.13;
    QTest::newRow("whole pounds") << 195.0 << QStringLiteral("195.00") << 195.0;
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.00") << 0.0;
    QTest::newRow("negative") << -12.345 << QStringLiteral("-12.35") << -12.35;
    QTest::newRow("negative 2.675") << -2.675 << QStringLiteral("-2.67") << -2.67;
    // A tiny negative keeps its sign, as "%0.2f" writes it; it reads back as
    // -0.0, which equals 0.
    QTest::newRow("tiny negative") << -0.001 << QStringLiteral("-0.00") << 0.0;
    QTest::newRow("no separators") << 1234567.891 << QStringLiteral("1234567.89") << 1234567.89;
    // Sums of pence pick up binary noise; rounding removes it.
    QTest::newRow("0.1+0.2") << (0.1 + 0.2) << QStringLiteral("0.30") << 0.3;
}

void TestMoney::pence()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(double, rounded);

    QCOMPARE(formatMoney(value), text);
    const double back = roundToPence(value);
    QVERIFY2(back == rounded, qPrintable(QString::number(back, 'g', 17)));
    // A rounded value is its own rounding.
    QVERIFY(roundToPence(back) == back);
    // Writing the rounded value gives the same text, except that -0.001 reads
    // back as -0.0, which writes "0.00": a rounded amount never shows "-0.00".
    QCOMPARE(formatMoney(back), text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text);
}

QTEST_APPLESS_MAIN(TestMoney)
#include "tst_money.moc"
