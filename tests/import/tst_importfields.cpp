// Field splitting, line reading and value conversions of the payment file.

#include "common/settings/PaymentSettings.h"
#include "payments/import/ImportConversions.h"
#include "payments/import/PaymentFileReader.h"
#include "payments/pay/Money.h"
#include "tests/support/RecordingMessageService.h"

#include <QBuffer>
#include <QLocale>
#include <QTest>

// Checks how the bytes of a payment file become values. The tests follow an import:
// PaymentFileReader cuts the bytes into lines, splitImportLine cuts a line into fields,
// ReadImportLine gives the fields and kind of the next line, fillEmptyFields puts a blank into
// empty fields, and the remaining functions turn one field into a number, an amount, minutes or a
// date. A slot with a _data twin runs once for each row of that table. The slots share no state,
// so any of them can run alone. The rows pin down lenient reading of numbers, which take what they
// can from the start of a text, and strict reading of dates.
class TestImportFields : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void splitLine_data();
    void splitLine();
    void readLines_data();
    void readLines();
    void readImportLineKinds();
    void number_data();
    void number();
    void amountsAgreeWithFullRounding();
    void minutesAndExtra_data();
    void minutesAndExtra();
    void annuity_data();
    void annuity();
    void date_data();
    void date();
    void emptyFieldsBecomeOneBlank();
};

void TestImportFields::splitLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("fields");

    // Goes through Latin-1, so a byte of 0x80 or more becomes the character of the same code, as
    // the splitter is expected to do with file bytes.
    const auto L = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *s : list)
            out << QString::fromLatin1(s);
        return out;
    };
    QTest::newRow("plain") << QByteArray("D,101,x") << L({"D", "101", "x"});
    QTest::newRow("quoted with comma") << QByteArray("H,\"Smith, Jr\",x") << L({"H", "Smith, Jr", "x"});
    QTest::newRow("doubled quote") << QByteArray("H,\"say \"\"hi\"\"\",x") << L({"H", "say \"hi\"", "x"});
    // Four quotes: the first opens the field, the next two stand for one quote in it, the last
    // closes it.
    QTest::newRow("only a doubled quote") << QByteArray("H,\"\"\"\"") << L({"H", "\""});
    QTest::newRow("empty quoted") << QByteArray("H,\"\",x") << L({"H", "", "x"});
    QTest::newRow("quoted blanks kept") << QByteArray("D,\" 1 Nov 2026 \"") << L({"D", " 1 Nov 2026 "});
    // Outside quotes a blank separates fields just as a comma does, so a text with blanks stays
    // whole only when the file quotes it.
    QTest::newRow("blank ends unquoted") << QByteArray("H,Dr John,x") << L({"H", "Dr", "John", "x"});
    QTest::newRow("tab ends unquoted") << QByteArray("H,a\tb,c") << L({"H", "a", "b", "c"});
    QTest::newRow("blanks around fields") << QByteArray("  H ,\t a , b  ") << L({"H", "a", "b"});
    // A blank ends a field but does not make an empty one; a comma straight after another comma
    // does, with or without blanks between them.
    QTest::newRow("two commas") << QByteArray("H,,x") << L({"H", "", "x"});
    QTest::newRow("blank between commas") << QByteArray("H, ,x") << L({"H", "", "x"});
    QTest::newRow("trailing comma") << QByteArray("H,a,") << L({"H", "a", ""});
    // Differs from the row above: after the last comma a blank is left to read, and then no empty
    // field is added. The line gives two fields, not three.
    QTest::newRow("comma then blank at end") << QByteArray("H,a, ") << L({"H", "a"});
    QTest::newRow("leading comma") << QByteArray(",H,a") << L({"", "H", "a"});
    QTest::newRow("unclosed quote") << QByteArray("H,\"abc, def") << L({"H", "abc, def"});
    // The closing quote ends the field even without a comma, and what follows starts a new one.
    QTest::newRow("text after closing quote") << QByteArray("H,\"ab\"cd,e") << L({"H", "ab", "cd", "e"});
    QTest::newRow("apostrophe is data") << QByteArray("D,O'Neil's") << L({"D", "O'Neil's"});
    QTest::newRow("latin-1 byte") << QByteArray("H,Ren\xe9") << (QStringList() << QStringLiteral("H")
                                                                 << QString::fromLatin1("Ren\xe9"));
    // Codes below 32 separate like blanks. The literal is broken after \x1f because a "b" straight
    // behind it would be read as one more hex digit.
    QTest::newRow("control characters are blanks") << QByteArray("\x01H,a\x1f""b,\x02\x1f c")
                                                   << L({"H", "a", "b", "c"});
    // 0xa0 is the no-break space in Latin-1, which a Unicode test for spaces would take for a
    // blank. Here it must stay data, even as a whole field.
    QTest::newRow("code 127 and high bytes are data") << QByteArray("H,a\x7f\xa0z,\xa0")
                                                      << (QStringList() << QStringLiteral("H")
                                                                        << QString::fromLatin1("a\x7f\xa0z")
                                                                        << QString::fromLatin1("\xa0"));
    QTest::newRow("blanks only") << QByteArray(" \t ") << QStringList();
    QTest::newRow("empty") << QByteArray() << QStringList();
    // The length 7 is given because the constructor would otherwise stop at the NUL itself, and
    // the splitter would never meet it.
    QTest::newRow("NUL ends the line") << QByteArray("H,a\0b,c", 7) << L({"H", "a"});
}

void TestImportFields::splitLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, fields);
    QCOMPARE(splitImportLine(line), fields);
}

void TestImportFields::readLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("lengths");     // length of each line read
    QTest::addColumn<QByteArray>("lastLine");

    QTest::newRow("LF") << QByteArray("A,x\nB,y\n") << QList<int>{3, 3} << QByteArray("B,y");
    QTest::newRow("CR LF") << QByteArray("A,x\r\nB,y\r\n") << QList<int>{3, 3} << QByteArray("B,y");
    QTest::newRow("no line end at the end") << QByteArray("A,x\r\nB,yz") << QList<int>{3, 4}
                                             << QByteArray("B,yz");
    QTest::newRow("empty line") << QByteArray("A\n\nB\n") << QList<int>{1, 0, 1} << QByteArray("B");
    // A CR is dropped only as part of a CR LF; this one counts towards the length of 3.
    QTest::newRow("lone CR inside kept") << QByteArray("A\rB\n") << QList<int>{3} << QByteArray("A\rB");

    // A line holds at most 1023 bytes of data. The rows below step over that edge with each kind
    // of line end.
    const QByteArray d1022(1022, 'd');
    const QByteArray d1023(1023, 'd');
    QTest::newRow("1022 + LF fits") << (d1022 + "\nB") << QList<int>{1022, 1} << QByteArray("B");
    QTest::newRow("1022 + CR LF fits") << (d1022 + "\r\nB") << QList<int>{1022, 1} << QByteArray("B");
    // The data fills the whole line, so its LF is left for the next read and comes out as an empty
    // line: lengths 1023, 0 and 1.
    QTest::newRow("1023 + LF: LF alone") << (d1023 + "\nB") << QList<int>{1023, 0, 1} << QByteArray("B");
    QTest::newRow("1023 + CR LF: line end alone") << (d1023 + "\r\nB") << QList<int>{1023, 0, 1} << QByteArray("B");
    QTest::newRow("1023 at the end, no line end") << d1023 << QList<int>{1023} << d1023;
    // An overlong line is neither dropped nor refused: its rest comes as a further line, 2000 -
    // 1023 = 977 bytes.
    QTest::newRow("2000 cut at 1023") << (QByteArray(2000, 'x') + "\n") << QList<int>{1023, 977}
                                       << QByteArray(977, 'x');
}

void TestImportFields::readLines()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, lengths);
    QFETCH(QByteArray, lastLine);

    // The buffer works on this array in place, so it must outlive the reader.
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    PaymentFileReader reader(buffer);
    QList<int> got;
    QByteArray line;
    QByteArray last;
    while (reader.nextLine(&line)) {
        got << int(line.size());
        // Makes a copy of its own, so the last line survives whatever a later nextLine call,
        // including the one that returns false, does to line.
        last = QByteArray(line.constData(), line.size());
    }
    QCOMPARE(got, lengths);
    QCOMPARE(last, lastLine);
    // The count is of lines as handed out, so the 2000-byte row counts 2 although the file has one
    // line end.
    QCOMPARE(reader.linesRead(), qint64(lengths.size()));
}

// Walks one five-line file to its end, so the calls must stay in this order. The three outcomes to
// keep apart are a kind such as "A", a kind that is present but empty, and no value at all, which
// means the end of the file.
void TestImportFields::readImportLineKinds()
{
    // An empty line and a blank one give "E" with the message; a leading
    // comma gives an empty kind, which is not the end of the file.
    QByteArray file("A,Label\n\n   \n,H,1\nh,2\n");
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    PaymentFileReader reader(buffer);
    RecordingMessageService messages;
    QStringList fields;

    QCOMPARE(ReadImportLine(reader, &fields, messages), std::optional<QString>(QStringLiteral("A")));
    QCOMPARE(fields, QStringList({QStringLiteral("A"), QStringLiteral("Label")}));
    QCOMPARE(ReadImportLine(reader, &fields, messages), std::optional<QString>(QStringLiteral("E")));
    // The fields of the line before must not linger when a line is empty.
    QVERIFY(fields.isEmpty());
    QCOMPARE(ReadImportLine(reader, &fields, messages), std::optional<QString>(QStringLiteral("E")));
    const auto leadingComma = ReadImportLine(reader, &fields, messages);
    QVERIFY(leadingComma.has_value());
    QVERIFY(leadingComma->isEmpty());
    // The kind comes back in the case the file has; it is not raised to "H".
    QCOMPARE(ReadImportLine(reader, &fields, messages), std::optional<QString>(QStringLiteral("h")));
    QVERIFY(!ReadImportLine(reader, &fields, messages).has_value());
    // Compared once at the end, which also shows that the leading comma and the end of the file
    // gave no message. Lines are counted from 1.
    QCOMPARE(messages.messages, QStringList({QStringLiteral("Corrupt import file\nline 2 is empty"),
                                             QStringLiteral("Corrupt import file\nline 3 is empty")}));
}

// Each text is read twice, by importNumber as it stands and by importAmount to two decimals.
// Reading stops at the first character that cannot continue the number; with no digits before that
// point the result is 0.
void TestImportFields::number_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");      // as read
    QTest::addColumn<double>("amount");     // rounded to pence

    QTest::newRow("whole") << QStringLiteral("85") << 85.0 << 85.0;
    QTest::newRow("pence") << QStringLiteral("72.50") << 72.5 << 72.5;
    QTest::newRow("three decimals") << QStringLiteral("12.345") << 12.345 << 12.35;   // 12.3450000000000006
    // The nearest double to 2.675 lies just below it, so it rounds down to 2.67. The row above is
    // the opposite case: its double lies just above the half.
    QTest::newRow("binary half below") << QStringLiteral("2.675") << 2.675 << 2.67;
    QTest::newRow("negative") << QStringLiteral("-15.256") << -15.256 << -15.26;
    QTest::newRow("plus sign") << QStringLiteral("+3") << 3.0 << 3.0;
    QTest::newRow("leading blanks") << QStringLiteral("  7.1") << 7.1 << 7.1;
    QTest::newRow("trailing text") << QStringLiteral("12.5abc") << 12.5 << 12.5;
    QTest::newRow("money sign first") << QStringLiteral("\u00a312.50") << 0.0 << 0.0;
    QTest::newRow("fraction only") << QStringLiteral(".5") << 0.5 << 0.5;
    QTest::newRow("point without fraction") << QStringLiteral("5.") << 5.0 << 5.0;
    QTest::newRow("lone point") << QStringLiteral(".") << 0.0 << 0.0;
    QTest::newRow("exponent") << QStringLiteral("1.5e2") << 150.0 << 150.0;
    // An "e" without digits after it belongs to the trailing text, and the 7 before it still
    // counts.
    QTest::newRow("e without digits") << QStringLiteral("7e") << 7.0 << 7.0;
    QTest::newRow("e sign without digits") << QStringLiteral("7e+x") << 7.0 << 7.0;
    QTest::newRow("two points") << QStringLiteral("1.2.3") << 1.2 << 1.2;
    QTest::newRow("comma decimal") << QStringLiteral("1,5") << 1.0 << 1.0;
    QTest::newRow("one blank (empty field)") << QStringLiteral(" ") << 0.0 << 0.0;
    QTest::newRow("sign only") << QStringLiteral("-") << 0.0 << 0.0;
    // Too large for a double gives 0, not infinity, so no infinite amount reaches the sums.
    QTest::newRow("out of range") << QStringLiteral("1e999") << 0.0 << 0.0;
    QTest::newRow("minutes text") << QStringLiteral("1:30") << 1.0 << 1.0;
}

void TestImportFields::number()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(double, amount);
    // QCOMPARE lets doubles differ by about one part in 10^12. A wrong penny shows in these rows;
    // agreement to the last bit is checked in amountsAgreeWithFullRounding.
    QCOMPARE(importNumber(text), value);
    QCOMPARE(importAmount(text), amount);
}

void TestImportFields::amountsAgreeWithFullRounding()
{
    // Texts read without the "%0.2f" round trip must give what it gives.
    int checked = 0;
    // Steps of 7 share no factor with 100, so every ending from 00 to 99 comes up without trying
    // each number.
    for (int i = -200000; i <= 200000; i += 7) {
        const QString cents = QString::number(i / 100) + QLatin1Char('.')
            + QString::number(std::abs(i % 100)).rightJustified(2, QLatin1Char('0'));
        // Four shapes of text for each i. For -199993 they are "-1999.93", "-1999.9", "-199993"
        // and "-199993.993"; the last has a third decimal and so needs real rounding.
        for (const QString &text : {cents, cents.left(cents.size() - 1), QString::number(i),
                                    QStringLiteral("%1.%2").arg(i).arg(std::abs(i) % 1000, 3, 10, QLatin1Char('0'))}) {
            const double expected = roundToPence(QLocale::c().toDouble(text));
            // Exact comparison on purpose. The sign is compared as well because 0.0 and -0.0 count
            // as equal; "0.0" comes up here, cut from "0.04".
            if (importAmount(text) != expected || std::signbit(importAmount(text)) != std::signbit(expected))
                QFAIL(qPrintable(text));
            ++checked;
        }
    }
    // Guards against a loop that hardly ran: 57143 values of i with four texts each make 228572
    // checks.
    QVERIFY(checked > 200000);
    QCOMPARE(importAmount(QStringLiteral("123456789012.34")), 123456789012.34);
    QCOMPARE(importAmount(QStringLiteral("-0.00")), 0.0);
}

// Both functions read every text, so a row also shows that "Y" gives no minutes and that a number
// gives no extra.
void TestImportFields::minutesAndExtra_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("extra");

    QTest::newRow("90") << QStringLiteral("90") << 90 << 0;
    // Minutes are one plain number, not hours and minutes: reading stops at the colon and leaves
    // 1, not 90.
    QTest::newRow("1:30") << QStringLiteral("1:30") << 1 << 0;
    QTest::newRow("negative") << QStringLiteral("-45") << -45 << 0;
    QTest::newRow("decimal cut") << QStringLiteral("30.9") << 30 << 0;
    QTest::newRow("blank") << QStringLiteral(" ") << 0 << 0;
    // 1 for "Y", -1 for "N" and 0 for anything else. The match is on the exact text, so "y" and
    // "Yes" in the rows below give 0.
    QTest::newRow("Y") << QStringLiteral("Y") << 0 << 1;
    QTest::newRow("N") << QStringLiteral("N") << 0 << -1;
    QTest::newRow("y lower case") << QStringLiteral("y") << 0 << 0;
    QTest::newRow("Yes") << QStringLiteral("Yes") << 0 << 0;
    // Held at the largest int instead of wrapping round to some other number.
    QTest::newRow("huge stays whole") << QStringLiteral("99999999999999") << 2147483647 << 0;
}

void TestImportFields::minutesAndExtra()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    QFETCH(int, extra);
    QCOMPARE(importMinutes(text), minutes);
    QCOMPARE(importExtra(text), extra);
}

void TestImportFields::annuity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("soloMode");
    QTest::addColumn<double>("annuity");

    // DefaultSuperannuation is 9.345 in every row.
    QTest::newRow("999 standard") << QStringLiteral("999") << false << 9.35;
    // The text "999" stands for the default rate, rounded to 9.35 in the row above; in solo mode
    // it gives 0 instead.
    QTest::newRow("999 solo") << QStringLiteral("999") << true << 0.0;
    // The special case is matched as text, before any conversion. "999.0" has the same value but
    // is taken as a plain rate, in both modes.
    QTest::newRow("999.0 is a number") << QStringLiteral("999.0") << false << 999.0;
    QTest::newRow("999.0 in solo") << QStringLiteral("999.0") << true << 999.0;
    QTest::newRow("9990") << QStringLiteral("9990") << false << 9990.0;
    QTest::newRow("rate") << QStringLiteral("6.5") << true << 6.5;
    QTest::newRow("empty field") << QStringLiteral(" ") << false << 0.0;
}

void TestImportFields::annuity()
{
    QFETCH(QString, text);
    QFETCH(bool, soloMode);
    QFETCH(double, annuity);
    // New settings for each row, so no mode carries over from the row before.
    PaymentSettings settings;
    settings.DefaultSuperannuation = 9.345;   // 9.3450000000000006: rounds up
    settings.SoloMode = soloMode;
    QCOMPARE(importAnnuity(text, settings), annuity);
}

// QDate() is the invalid date, and two invalid dates compare equal, so a refused text is checked
// like any other value.
void TestImportFields::date_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");

    QTest::newRow("dd mmm yyyy") << QStringLiteral("01 Nov 2026") << QDate(2026, 11, 1);
    QTest::newRow("d mmm yyyy") << QStringLiteral("7 Nov 2026") << QDate(2026, 11, 7);
    QTest::newRow("upper case month") << QStringLiteral("30 NOV 2026") << QDate(2026, 11, 30);
    // Quoted fields keep their blanks when a line is split, so the date reader has to take them
    // off itself.
    QTest::newRow("surrounding blanks") << QStringLiteral(" 2 Dec 2026 ") << QDate(2026, 12, 2);
    QTest::newRow("dd/mm/yyyy") << QStringLiteral("03/11/2026") << QDate(2026, 11, 3);
    // The day comes first: this is 5 January, not 1 May.
    QTest::newRow("d/m/yyyy day first") << QStringLiteral("5/1/2027") << QDate(2027, 1, 5);
    QTest::newRow("leap day") << QStringLiteral("29/02/2028") << QDate(2028, 2, 29);
    QTest::newRow("no such day") << QStringLiteral("31/11/2026") << QDate();
    QTest::newRow("no such day, words") << QStringLiteral("29 Feb 2027") << QDate();
    QTest::newRow("month 13") << QStringLiteral("01/13/2026") << QDate();
    // A short year is refused; no century is guessed for it.
    QTest::newRow("two-digit year") << QStringLiteral("01/11/26") << QDate();
    QTest::newRow("ISO") << QStringLiteral("2026-11-01") << QDate();
    QTest::newRow("full month name") << QStringLiteral("1 November 2026") << QDate();
    QTest::newRow("unknown month") << QStringLiteral("1 Nox 2026") << QDate();
    QTest::newRow("day of three digits") << QStringLiteral("001/11/2026") << QDate();
    // Qt's own number reading accepts a leading plus, so digits have to be checked for separately.
    QTest::newRow("sign in day") << QStringLiteral("+1/11/2026") << QDate();
    QTest::newRow("blank (empty field)") << QStringLiteral(" ") << QDate();
    // Runs of digits too long for any int: invalid, never an overflow.
    QTest::newRow("day of eleven digits") << QStringLiteral("99999999999/11/2026") << QDate();
    // Twenty nines pass even the 64-bit range, so reading into a wider integer would not be
    // enough.
    QTest::newRow("month of twenty digits") << QStringLiteral("01/99999999999999999999/2026") << QDate();
    QTest::newRow("year of eleven digits") << QStringLiteral("01/11/99999999999") << QDate();
}

void TestImportFields::date()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(importDate(text), date);
}

// Takes the three ways a field can be empty: between two commas, as a pair of quotes, and after a
// trailing comma. Each becomes one blank, the text that the number, annuity and date rows call an
// empty field.
void TestImportFields::emptyFieldsBecomeOneBlank()
{
    QStringList fields = splitImportLine("D,,x,\"\",");
    fillEmptyFields(&fields);
    QCOMPARE(fields, QStringList({QStringLiteral("D"), QStringLiteral(" "), QStringLiteral("x"),
                                  QStringLiteral(" "), QStringLiteral(" ")}));
}

// Nothing here needs a window, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestImportFields)
#include "tst_importfields.moc"
