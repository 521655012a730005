/*
 * Checks how a contractor, a set of amounts and the program state become the named texts of a GP
 * Solo form, before a page is laid out. The filling tests take their input from contractor() and
 * state(), change the value they are about, call fillSoloFields and read the texts back by field
 * name. The rate given to state() decides the form, and with it the prefix of the membership
 * number. A slot ending in _data supplies the rows for the slot of the same name and is run by Qt
 * Test before it.
 */
#include "payments/documents/solo/SoloFields.h"
#include "payments/state/MainState.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QtTest>

// What the GP Solo form says for a contractor: which form, and every filled
// field's text.
class SoloFieldsTest : public QObject
{
    Q_OBJECT

private:
    // The label, authority and code set here come back word for word in textFieldsInFillingOrder,
    // so a change to one of them has to be made there too.
    static MainState state(double employerRate)
    {
        MainState s;
        s.CurrentLabel = QStringLiteral("October 2026");
        s.settings.DefaultEmployerannuation = employerRate;
        s.settings.SoloAuthority = QStringLiteral("VOR OUT OF HOURS LTD");
        s.settings.SoloEACode = QStringLiteral("W301");
        return s;
    }
    // Filled by position, in the order fname, sname, nino, nhspsno, pct. All five are strings, so
    // two swapped texts would still compile and show up as wrong fields.
    static SoloContractor contractor()
    {
        return {QStringLiteral("John"), QStringLiteral("Smith"), QStringLiteral("AB123456C"),
                QStringLiteral("1234567"), QStringLiteral("Vor PCT")};
    }

private Q_SLOTS:
    void formChosenByEmployerRate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("nhsForm");
        QTest::addColumn<QString>("membership");
        QTest::newRow("14: NHS Pension Scheme") << 14.0 << true << QStringLiteral("SD  /  1234567");
        // This row and the next pin the limit: the NHS form needs a rate above 10, so 10.01 gets
        // it and 10 itself does not.
        QTest::newRow("10.01: NHS Pension Scheme") << 10.01 << true << QStringLiteral("SD  /  1234567");
        QTest::newRow("exactly 10: HPSS") << 10.0 << false << QStringLiteral("SB  /  1234567");
        QTest::newRow("7: HPSS") << 7.0 << false << QStringLiteral("SB  /  1234567");
        QTest::newRow("0 (not a number in the settings): HPSS") << 0.0 << false << QStringLiteral("SB  /  1234567");
    }
    void formChosenByEmployerRate()
    {
        QFETCH(double, rate);
        QFETCH(bool, nhsForm);
        QFETCH(QString, membership);
        QCOMPARE(soloFormFor(rate) == SoloFormKind::NhsPensionScheme, nhsForm);
        const SoloFormFields form = fillSoloFields(contractor(), {}, state(rate));
        // The filled form must carry the same kind as soloFormFor gives for the rate, so that the
        // two do not drift apart.
        QCOMPARE(form.kind, soloFormFor(rate));
        QCOMPARE(form.value(QStringLiteral("qrNHSPS_No")), membership);
    }

    void emptyMembershipNumberLeavesThePrefixAlone()
    {
        SoloContractor c = contractor();
        c.nhspsno.clear();
        // The comparison is exact, including the two spaces after the slash, so trimming the text
        // would fail here.
        QCOMPARE(fillSoloFields(c, {}, state(14)).value(QStringLiteral("qrNHSPS_No")), QStringLiteral("SD  /  "));
        QCOMPARE(fillSoloFields(c, {}, state(7)).value(QStringLiteral("qrNHSPS_No")), QStringLiteral("SB  /  "));
    }

    void ninoOneCharacterPerSquare_data()
    {
        QTest::addColumn<QString>("nino");
        QTest::addColumn<QString>("squares"); // the nine squares, blank as space
        QTest::newRow("nine characters") << QStringLiteral("AB123456C") << QStringLiteral("AB123456C");
        QTest::newRow("four characters") << QStringLiteral("AB12") << QStringLiteral("AB12     ");
        // Spaces count as characters: the ninth square gets the space after 12345, and 6C falls
        // off the end.
        QTest::newRow("eleven characters, cut") << QStringLiteral("AB 12345 6C") << QStringLiteral("AB 12345 ");
        QTest::newRow("empty") << QString() << QStringLiteral("         ");
    }
    void ninoOneCharacterPerSquare()
    {
        QFETCH(QString, nino);
        QFETCH(QString, squares);
        SoloContractor c = contractor();
        c.nino = nino;
        const SoloFormFields form = fillSoloFields(c, {}, state(14));
        QString printed;
        for (int i = 1; i <= 9; ++i) {
            const QString square = form.value(QStringLiteral("qrNHS%1").arg(i));
            // Checked square by square, because one empty square next to one with two characters
            // could still join up to the right text.
            QCOMPARE(square.size(), 1);
            printed += square;
        }
        QCOMPARE(printed, squares);
        // QString treats null and empty as equal, so this accepts a missing field as well as a
        // blank one; the name list in textFieldsInFillingOrder settles that there is no tenth.
        QCOMPARE(form.value(QStringLiteral("qrNHS10")), QString()); // there are only nine
    }

    void boxesAtoG_data()
    {
        QTest::addColumn<double>("pay");
        QTest::addColumn<double>("superannuation");
        QTest::addColumn<double>("additional");
        QTest::addColumn<double>("employer");
        QTest::addColumn<QStringList>("aToG");
        // The pay rules' worked example: 195.00 at 6 %, 2 % and 14 %.
        QTest::newRow("worked example") << 195.0 << 11.70 << 3.90 << 27.30
                                        << QStringList{"195.00", "NIL", "195.00", "11.70", "3.90", "27.30", "42.90"};
        // Unrounded superannuable pay: A and C round alike.
        QTest::newRow("unrounded pay") << 1234.5649 << 74.07 << 0.0 << 172.84
                                       << QStringList{"1234.56", "NIL", "1234.56", "74.07", "0.00", "172.84", "246.91"};
        // Each of D, E, F prints as 1.00 (1.005 is stored below the half):
        // G is the sum of what is printed, not 3.015 rounded.
        QTest::newRow("G adds up as printed") << 100.0 << 1.005 << 1.005 << 1.005
                                              << QStringList{"100.00", "NIL", "100.00", "1.00", "1.00", "1.00", "3.00"};
        QTest::newRow("no-Solo contractor") << 195.0 << 0.0 << 0.0 << 0.0
                                            << QStringList{"195.00", "NIL", "195.00", "0.00", "0.00", "0.00", "0.00"};
        QTest::newRow("no shifts") << 0.0 << 0.0 << 0.0 << 0.0
                                   << QStringList{"0.00", "NIL", "0.00", "0.00", "0.00", "0.00", "0.00"};
    }
    void boxesAtoG()
    {
        QFETCH(double, pay);
        QFETCH(double, superannuation);
        QFETCH(double, additional);
        QFETCH(double, employer);
        QFETCH(QStringList, aToG);
        SoloAmounts amounts;
        amounts.pay = pay;
        amounts.superannuation = superannuation;
        amounts.additional = additional;
        amounts.net = 999999.99; // carried, never printed
        amounts.employer = employer;
        // The amounts must not depend on the form. At rate 7 the worked example still prints 27.30
        // in F, because the employer amount is taken as given and not worked out again from the
        // rate.
        for (double rate : {14.0, 7.0}) {
            const SoloFormFields form = fillSoloFields(contractor(), amounts, state(rate));
            QStringList printed;
            for (char box = 'A'; box <= 'G'; ++box)
                printed << form.value(QStringLiteral("qrVal") + QLatin1Char(box));
            QCOMPARE(printed, aToG);
            for (const auto &field : form.values)
                QVERIFY2(!field.second.contains(QLatin1String("999999")), qPrintable(field.first));
        }
    }

    void textFieldsInFillingOrder()
    {
        const SoloFormFields form = fillSoloFields(contractor(), {}, state(14));
        QStringList names;
        for (const auto &field : form.values)
            names << field.first;
        // Names and order are compared together, so adding, dropping or moving a field in
        // fillSoloFields means changing this list.
        QCOMPARE(names, (QStringList{"qrName", "qrNHS1", "qrNHS2", "qrNHS3", "qrNHS4", "qrNHS5", "qrNHS6", "qrNHS7",
                                     "qrNHS8", "qrNHS9", "qrNHSPS_No", "qrHostPCT", "qrMonthName", "qrValA", "qrValB",
                                     "qrValC", "qrValD", "qrValE", "qrValF", "qrValG", "qrAuthority", "qrEACode"}));
        QCOMPARE(form.value(QStringLiteral("qrName")), QStringLiteral("John Smith"));
        QCOMPARE(form.value(QStringLiteral("qrHostPCT")), QStringLiteral("Vor PCT"));
        QCOMPARE(form.value(QStringLiteral("qrMonthName")), QStringLiteral("October 2026"));
        QCOMPARE(form.value(QStringLiteral("qrAuthority")), QStringLiteral("VOR OUT OF HOURS LTD"));
        QCOMPARE(form.value(QStringLiteral("qrEACode")), QStringLiteral("W301"));
    }

    void contractorFromHeaderRow()
    {
        QSqlRecord row;
        // DataSet and id stand ahead of the wanted columns, so reading by position instead of by
        // name would give the wrong texts.
        for (const char *name : {"DataSet", "id", "fname", "sname", "nino", "nhspsno", "pct"})
            row.append(QSqlField(QString::fromLatin1(name), QMetaType(QMetaType::QString)));
        row.setValue(QStringLiteral("fname"), QStringLiteral("Amy"));
        row.setValue(QStringLiteral("sname"), QStringLiteral("Adams"));
        row.setValue(QStringLiteral("nino"), QStringLiteral("ZX987654A"));
        row.setValue(QStringLiteral("nhspsno"), QStringLiteral("42"));
        row.setValue(QStringLiteral("pct"), QStringLiteral("North"));
        SoloContractor c;
        QString error;
        QVERIFY(soloContractorFrom(row, &c, &error));
        QCOMPARE(c.fname + c.sname + c.nino + c.nhspsno + c.pct, QStringLiteral("AmyAdamsZX987654A42North"));

        // The same row without one column must be refused, and the error has to name the column
        // that is missing.
        row.remove(row.indexOf(QStringLiteral("nhspsno")));
        QVERIFY(!soloContractorFrom(row, &c, &error));
        QVERIFY2(error.contains(QLatin1String("nhspsno")), qPrintable(error));
    }
};

// Filling texts needs no fonts or windows, so a plain core application is enough.
QTEST_GUILESS_MAIN(SoloFieldsTest)
#include "tst_solofields.moc"
