#include "payments/pay/Money.h"

#include <QRandomGenerator>
#include <QTest>

#include <bit>
#include <cmath>
#include <limits>

class TestMoney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pence_data();
    void pence();
    void sameAsPrintf();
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

// Both functions take a short way where it is exact; every figure must still
// be the one "%0.2f" writes and reads back, to the last bit and the sign of
// a zero.
void TestMoney::sameAsPrintf()
{
    QList<double> values = {0.0, -0.0, 0.005, -0.005, 0.015, 2.675, 1.005, 0.125, -0.125, 0.375, 1e-300,
                            -1e-300, 4.9e-324, 0.004999999999999999, 0.0050000000000000001, 1e13 + 0.125,
                            -1e13 - 0.375, 22517998136852.48, 45035996273704.96, 9e15, -9e15, 1e300,
                            std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    QRandomGenerator random(20261214);
    for (int i = 0; i < 200000; ++i) {
        const double sign = random.bounded(2) ? -1.0 : 1.0;
        const qint64 whole = qint64(random.generate64() >> random.bounded(10, 64));
        switch (i % 5) {
        case 0: values << sign * double(whole) / 100.0; break;            // pence, as stored
        case 1: values << sign * (double(whole) + 0.5) / 100.0; break;    // near half a penny
        case 2: values << sign * double(whole) / 8.0; break;              // exact binary halves
        case 3: values << sign * double(whole) / 1000.0; break;           // a percentage of pence
        default: values << sign * random.generateDouble() * std::pow(10.0, random.bounded(-6, 16)); break;
        }
    }
    QString line;   // appendMoney adds each figure after the others
    QString expected;
    for (const double value : values) {
        const QString printed = QString::asprintf("%0.2f", value);
        QCOMPARE(formatMoney(value), printed);
        appendMoney(line, value);
        expected += printed;
        const double readBack = std::isfinite(value) ? printed.toDouble() : value;
        const double rounded = roundToPence(value);
        if (std::isnan(value))
            QVERIFY(std::isnan(rounded));
        else
            QVERIFY2(std::bit_cast<quint64>(rounded) == std::bit_cast<quint64>(readBack),
                     qPrintable(QStringLiteral("%1: %2, not %3")
                                    .arg(value, 0, 'g', 17)
                                    .arg(rounded, 0, 'g', 17)
                                    .arg(readBack, 0, 'g', 17)));
    }
    QVERIFY(line == expected);
}

QTEST_APPLESS_MAIN(TestMoney)
#include "tst_money.moc"
