// The rules of the detail window and the shift editor, without a window:
// reading and checking the editor's boxes, the net preview, the key filter, the superfee
// rule of an edit, the totals panel in each mode, address lines, the grid's
// column widths, and what an edit stores.
#include "common/settings/PaymentSettings.h"
#include "payments/pay/CalculatePayment.h"
#include "payments/review/DetailRules.h"
#include "payments/review/ShiftEditing.h"
#include "payments/review/ShiftQueryModel.h"
#include "payments/store/PaymentStore.h"
#include "tests/review/ReviewFixture.h"
#include "tests/support/RecordingMessageService.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

// Checks the payment detail and shift editor rules as plain function calls, mostly table driven:
// each function ending in _data fills rows that the test of the same name fetches one at a time.
// Typed text goes through the mask and box readers into record values, and the other tests cover
// what is shown back. The tables hold no shared state, so they can run in any order. The last test
// joins the steps against a temporary database: load a row, edit its texts, read them, store them
// and query again.
class TestReviewRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs the two by name, so renaming one without the other leaves the test without its
    // rows.
    void readingTheBoxes_data();
    void readingTheBoxes();
    void amounts_data();
    void amounts();
    void adjustmentTimes_data();
    void adjustmentTimes();
    void refusedBoxes_data();
    void refusedBoxes();
    void netPreview_data();
    void netPreview();
    void loadingARow_data();
    void loadingARow();
    void keyFilter_data();
    void keyFilter();
    void superFeesAfterEdit_data();
    void superFeesAfterEdit();
    void totalsPanel_data();
    void totalsPanel();
    void addressLines_data();
    void addressLines();
    void columnWidths();
    void storedEdit();
};

// --- OKBtnClick's reading: the date rule and the adjustment minutes ---

void TestReviewRules::readingTheBoxes_data()
{
    QTest::addColumn<QString>("typed");       // the date box as the user left it (Qt's display text)
    QTest::addColumn<QString>("time");        // the time box's display text
    QTest::addColumn<QDate>("date");          // null: refused
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("minutes");

    // 2008 is a leap year, so the 29th stands, and 01:30 gives 1 * 60 + 30 = 90 minutes.
    QTest::newRow("leap day 2008") << "29/02/08" << "01:30" << QDate(2008, 2, 29) << QString() << 90;
    // The message shows the parts as plain numbers, so the year appears as 7, neither 07 nor 2007.
    QTest::newRow("no leap day 2007") << "29/02/07" << "01:30" << QDate() << "Invalid date: tmp: 29/02/07, day: 29, month: 2, year: 7" << 0;
    // Two-digit years are counted from 2000 right up to 99, with no pivot back into the 1900s.
    QTest::newRow("year 99 is 2099") << "31/12/99" << "00:00" << QDate(2099, 12, 31) << QString() << 0;
    // An unfilled place after a digit does not shift its value: "5_" is 5 and "3_" is 3, giving 5
    // March, and "1_:30" is still 90 minutes.
    QTest::newRow("one-digit day and month") << "5_/3_/08" << "1_:30" << QDate(2008, 3, 5) << QString() << 90;
    // The date is good here, but the time alone refuses the whole reading. The 75 minutes are not
    // carried over into 02:15.
    QTest::newRow("minutes above 59") << "01/11/26" << "01:75" << QDate()
                                      << "Adjustment time must be hours and minutes such as 01:30, at most 24:00,"
                                         " not \"01:75\"." << 0;
    // An untouched time box means no adjustment, unlike an untouched date box, which is refused
    // below.
    QTest::newRow("blank time is 0") << "01/11/26" << "__:__" << QDate(2026, 11, 1) << QString() << 0;
    QTest::newRow("month 13") << "01/13/26" << "00:00" << QDate() << "Invalid date: tmp: 01/13/26, day: 1, month: 13, year: 26" << 0;
    // The mask's underscores have become blanks by the time the message is built, and each blank
    // part reads as 0.
    QTest::newRow("empty date") << "__/__/__" << "00:00" << QDate() << "Invalid date: tmp:   /  /  , day: 0, month: 0, year: 0" << 0;
}

void TestReviewRules::readingTheBoxes()
{
    QFETCH(QString, typed);
    QFETCH(QString, time);
    QFETCH(QDate, date);
    QFETCH(QString, message);
    QFETCH(int, minutes);

    ShiftEditorTexts texts;
    // The reader expects the text at fixed width with blanks in the unfilled places, so the
    // display text is converted first, as for the time below.
    texts.dt = fixedWidthMaskText(typed, QLatin1Char('_'), QLatin1Char('/'));
    texts.edAdjTime = fixedWidthMaskText(time, QLatin1Char('_'), QLatin1Char(':'));
    // The amounts are all acceptable, so a refusal can come only from the date or the time.
    texts.rate = QStringLiteral("0.00");
    texts.total = QStringLiteral("100.00");
    texts.edAdjRate = QStringLiteral("0.00");
    texts.notes = QStringLiteral("O'Brien's cover");
    ShiftRecordValues values;
    QString invalid;
    const bool ok = readEditorTexts(texts, &values, &invalid);
    // An empty expected message stands for success, so the table needs no separate column for it.
    QCOMPARE(ok, message.isEmpty());
    QCOMPARE(invalid, message);
    // After a refusal the values carry no result, so they are compared only when the reading
    // succeeded.
    if (ok) {
        QCOMPARE(values.date, date);
        QCOMPARE(values.adjustmentTime, minutes);
        QCOMPARE(values.notes, QStringLiteral("O'Brien's cover"));
    }
}

// --- The checks of the amounts and the adjustment time ---

void TestReviewRules::amounts_data()
{
    // The first block lists accepted forms and the second refused ones, where the value column is
    // not looked at.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");

    QTest::newRow("pounds and pence") << "12.50" << true << 12.5;
    QTest::newRow("blanks around") << "  7 " << true << 7.0;
    QTest::newRow("negative") << "-3.5" << true << -3.5;
    QTest::newRow("plus sign") << "+2" << true << 2.0;
    QTest::newRow("no whole part") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "12." << true << 12.0;
    QTest::newRow("leading zeros") << "007" << true << 7.0;
    QTest::newRow("more than pence") << "12.345" << true << 12.345;   // OK rounds it
    // Both limits belong to the range; a penny beyond either one is refused further down.
    QTest::newRow("upper limit") << "1000000" << true << 1000000.0;
    QTest::newRow("lower limit") << "-1000000.00" << true << -1000000.0;

    // An empty box is not taken as 0: the user has to type the zero.
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blanks") << "   " << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    // Reading must not stop at the comma and quietly take 12, and no locale may turn it into a
    // decimal point.
    QTest::newRow("decimal comma") << "12,50" << false << 0.0;
    QTest::newRow("text after the number") << "12.50abc" << false << 0.0;
    QTest::newRow("blank inside") << "1 000" << false << 0.0;
    QTest::newRow("two points") << "12.5.1" << false << 0.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    QTest::newRow("sign alone") << "-" << false << 0.0;
    QTest::newRow("two signs") << "--1" << false << 0.0;
    // Every ordered comparison with NaN is false, so a check that only asks "below or above the
    // limits?" would let it through.
    QTest::newRow("NaN") << "NaN" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("-infinity") << "-infinity" << false << 0.0;
    // 1e3 would be 1000 and well within range, so it is the written form that is refused here, not
    // the size.
    QTest::newRow("exponent") << "1e3" << false << 0.0;
    QTest::newRow("overflow") << "1e400" << false << 0.0;
    QTest::newRow("huge") << "1e308" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    QTest::newRow("above the limit") << "1000000.01" << false << 0.0;
    QTest::newRow("below the limit") << "-1000000.01" << false << 0.0;
    // Plain digits pass any check of the form, but the number is beyond the largest double (about
    // 1.8e308), so it must fail on its size or on conversion.
    QTest::newRow("309 digits") << QString(309, QLatin1Char('9')) << false << 0.0;
    // This is a Unicode digit three, which a general "is it a digit" test would accept; only 0 to
    // 9 count.
    QTest::newRow("other script's digits") << QString::fromUtf8("\u0663") << false << 0.0;
}

void TestReviewRules::amounts()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(double, value);
    const std::optional<double> checked = checkedAmount(typed);
    // The value is read only for accepted rows, since dereferencing an empty optional is
    // undefined.
    QCOMPARE(checked.has_value(), accepted);
    if (accepted)
        QCOMPARE(*checked, value);
}

void TestReviewRules::adjustmentTimes_data()
{
    QTest::addColumn<QString>("typed");   // as the box gives it, or as given to vorpay
    QTest::addColumn<int>("minutes");     // -1: refused

    QTest::newRow("01:30") << "01:30" << 90;
    QTest::newRow("one-digit hour") << " 1:30" << 90;
    // Each side of the colon may have a blank in its first place, so " 0: 5" is five minutes.
    QTest::newRow("one-digit minutes") << " 0: 5" << 5;
    QTest::newRow("cleared box") << "  :  " << 0;
    QTest::newRow("colon alone") << ":" << 0;
    QTest::newRow("last minute of an hour") << "00:59" << 59;
    QTest::newRow("23:59") << "23:59" << 1439;
    // 24 * 60 = 1440 is the largest result. 24:01 below is refused although its hours and minutes
    // are each acceptable alone.
    QTest::newRow("a whole day") << "24:00" << 1440;

    QTest::newRow("25:99") << "25:99" << -1;
    QTest::newRow("99:99") << "99:99" << -1;
    QTest::newRow("minutes 60") << "00:60" << -1;
    QTest::newRow("minutes 75") << "01:75" << -1;
    QTest::newRow("past a day") << "24:01" << -1;
    QTest::newRow("25 hours") << "25:00" << -1;
    QTest::newRow("three-digit hours") << "100:00" << -1;
    QTest::newRow("seconds") << "1:30:00" << -1;
    QTest::newRow("no colon") << "130" << -1;
    // The colon is required: a cleared box still has it and gives 0, while text with no colon at
    // all is refused.
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("negative") << "-1:30" << -1;
    QTest::newRow("letters") << "ab:cd" << -1;
}

void TestReviewRules::adjustmentTimes()
{
    QFETCH(QString, typed);
    QFETCH(int, minutes);
    const std::optional<int> checked = checkedAdjustmentMinutes(typed);
    // Refusal is folded into -1, which cannot be mistaken for a result because negative times are
    // themselves refused.
    QCOMPARE(checked.value_or(-1), minutes);
}

// OK's reading names the first refused box, in tab order, and writes nothing.
void TestReviewRules::refusedBoxes_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("adjustmentRate");
    // The box is carried as a plain int, so the test casts the enum on both sides before
    // comparing.
    QTest::addColumn<int>("box");   // ShiftEditorBox
    QTest::addColumn<QString>("message");

    QTest::newRow("rate") << "abc" << "10" << "01:30" << "40" << int(ShiftEditorBox::Rate)
                          << "Rate must be a number such as 12.50, between -1000000 and 1000000, not \"abc\".";
    QTest::newRow("total") << "10" << "12,50" << "01:30" << "40" << int(ShiftEditorBox::Total)
                           << "Total must be a number such as 12.50, between -1000000 and 1000000, not \"12,50\".";
    QTest::newRow("time") << "10" << "10" << "25:99" << "40" << int(ShiftEditorBox::AdjustmentTime)
                          << "Adjustment time must be hours and minutes such as 01:30, at most 24:00, not \"25:99\".";
    QTest::newRow("adjustment rate")
        << "10" << "10" << "01:30" << "1e308" << int(ShiftEditorBox::AdjustmentRate)
        << "Adjustment rate must be a number such as 12.50, between -1000000 and 1000000, not \"1e308\".";
    // Total and adjustment rate are both unusable here, and only Total is reported because it is
    // checked earlier.
    QTest::newRow("the first of two") << "10" << "inf" << "01:30" << "NaN" << int(ShiftEditorBox::Total)
                                      << "Total must be a number such as 12.50, between -1000000 and 1000000, not \"inf\".";
}

void TestReviewRules::refusedBoxes()
{
    QFETCH(QString, rate);
    QFETCH(QString, total);
    QFETCH(QString, time);
    QFETCH(QString, adjustmentRate);
    QFETCH(int, box);
    QFETCH(QString, message);
    ShiftEditorTexts texts;
    // A good date keeps the date rule from refusing first and hiding the box under test.
    texts.dt = QStringLiteral("01/11/26");
    texts.rate = rate;
    texts.total = total;
    texts.edAdjTime = time;
    texts.edAdjRate = adjustmentRate;
    ShiftRecordValues values;
    // The editor's own notes are left empty, so if a refused reading copied anything into the
    // notes, this marker would be lost.
    values.notes = QStringLiteral("untouched");
    QString refused;
    ShiftEditorBox where = ShiftEditorBox::None;
    QVERIFY(!readEditorTexts(texts, &values, &refused, &where));
    QCOMPARE(refused, message);
    QCOMPARE(int(where), box);
    QCOMPARE(values.notes, QStringLiteral("untouched"));
}

// --- totalChange ---

void TestReviewRules::netPreview_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("extra");
    QTest::addColumn<QString>("preview");

    // 90 minutes are 1.5 hours, so 100 + 1.5 * 40 = 160. The deduction below takes the same 60
    // away and leaves 40.
    QTest::newRow("extra payment 01:30 at 40") << "100.00" << "01:30" << "40.00" << 1 << "Net Payment: 160.00";
    QTest::newRow("deduction") << "100.00" << "01:30" << "40.00" << -1 << "Net Payment: 40.00";
    QTest::newRow("time cleared") << "100.00" << "  :  " << "40.00" << 1 << "Net Payment: 100.00";
    // The factor 0 cancels the adjustment even though a time and a rate are still in the boxes.
    QTest::newRow("no choice ignores the time") << "100.00" << "01:30" << "40.00" << 0 << "Net Payment: 100.00";
    // The preview is looser than the reading done on OK: 01:75 counts as 135 minutes, and at 60 an
    // hour that is 135.00, while OK refuses the same text.
    QTest::newRow("minutes above 59") << "0" << "01:75" << "60" << 1 << "Net Payment: 135.00";
    // The leading 12.5 is used and the rate "x" counts as 0, so the preview still shows a figure
    // while the user is halfway through typing.
    QTest::newRow("text after the number") << "12.5abc" << "00:30" << "x" << 1 << "Net Payment: 12.50";
    QTest::newRow("nothing typed") << "" << "  :  " << "" << 1 << "Net Payment: 0.00";
}

void TestReviewRules::netPreview()
{
    QFETCH(QString, total);
    QFETCH(QString, time);
    QFETCH(QString, rate);
    QFETCH(int, extra);
    QFETCH(QString, preview);
    ShiftEditorTexts texts;
    texts.total = total;
    texts.edAdjTime = time;
    texts.edAdjRate = rate;
    texts.extra = extra;
    texts.rate = QStringLiteral("999");   // the shift's rate plays no part
    QCOMPARE(netPreviewText(texts), preview);
}

// --- FormShow ---

void TestReviewRules::loadingARow_data()
{
    QTest::addColumn<int>("extra");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("time");

    QTest::newRow("extra payment") << 1 << 90 << 1 << "01:30";
    QTest::newRow("deduction") << -1 << 5 << -1 << "00:05";
    QTest::newRow("none") << 0 << 0 << 0 << "00:00";
    // Only 1 and -1 select a choice. The stored 600 minutes are still shown as 10:00, so the time
    // does not depend on the choice.
    QTest::newRow("any other value is no choice") << 2 << 600 << 0 << "10:00";
}

void TestReviewRules::loadingARow()
{
    QFETCH(int, extra);
    QFETCH(int, minutes);
    QFETCH(int, choice);
    QFETCH(QString, time);
    QSqlRecord row;
    // Builds the row in memory, taking each field's type from its value, so no database is needed
    // to test the loading.
    const auto add = [&row](const char *name, const QVariant &value) {
        QSqlField field(QLatin1String(name), value.metaType());
        field.setValue(value);
        row.append(field);
    };
    // The record holds the date year first, and the box needs day/month/two-digit year, the order
    // that the reading on OK expects back.
    add("Shift_Date", QStringLiteral("2008-02-29"));
    add("Location", QStringLiteral("Base"));
    add("Rate", 85.0);
    add("Total", 382.5);
    add("AdjustmentTime", minutes);
    // A whole number on purpose: the box must still show it with two decimals, as 40.00.
    add("AdjustmentRate", 40);
    add("Extra", extra);
    add("Notes", QStringLiteral("x"));
    const ShiftEditorTexts texts = editorTextsOf(row);
    QCOMPARE(texts.dt, QStringLiteral("29/02/08"));
    QCOMPARE(texts.rate, QStringLiteral("85.00"));
    QCOMPARE(texts.total, QStringLiteral("382.50"));
    QCOMPARE(texts.edAdjRate, QStringLiteral("40.00"));
    QCOMPARE(texts.edAdjTime, time);
    QCOMPARE(texts.extra, choice);
}

// --- rateKeyPress ---

void TestReviewRules::keyFilter_data()
{
    QTest::addColumn<QChar>("typed");
    QTest::addColumn<bool>("accepted");
    // Looping over a QByteArray leaves out the terminating null that looping over the bare literal
    // would include.
    for (char c : QByteArray("0123456789.-"))
        QTest::addRow("'%c'", c) << QChar::fromLatin1(c) << true;
    // Control characters arrive through the same filter as digits, so refusing them would disable
    // erasing and pasting.
    QTest::newRow("backspace") << QChar(u'\b') << true;
    QTest::newRow("paste shortcut") << QChar(0x16) << true;
    // The filter is narrower than the check on OK: "+2" is accepted there, but the plus sign
    // cannot be typed here.
    for (char c : QByteArray("aZ,+e /"))
        QTest::addRow("'%c'", c) << QChar::fromLatin1(c) << false;
    QTest::newRow("pound sign") << QChar(0xa3) << false;
    QTest::newRow("arabic-indic digit") << QChar(0x0663) << false;
}

void TestReviewRules::keyFilter()
{
    QFETCH(QChar, typed);
    QFETCH(bool, accepted);
    QCOMPARE(numberKeyAccepted(typed), accepted);
}

// --- superfee and nonsuperfee after an edit ---

void TestReviewRules::superFeesAfterEdit_data()
{
    QTest::addColumn<double>("oldNet");
    QTest::addColumn<double>("superfee");
    QTest::addColumn<double>("nonsuperfee");
    QTest::addColumn<double>("newNet");
    QTest::addColumn<double>("newSuper");
    QTest::addColumn<double>("newNonSuper");

    QTest::newRow("all superannuable, fee raised") << 100.0 << 100.0 << 0.0 << 150.0 << 150.0 << 0.0;
    // The old parts add up to 100 and the new net is 200, so both are doubled: 75 to 150 and 25 to
    // 50.
    QTest::newRow("split kept in proportion") << 100.0 << 75.0 << 25.0 << 200.0 << 150.0 << 50.0;
    QTest::newRow("all non-superannuable stays so") << 40.0 << 0.0 << 40.0 << 60.0 << 0.0 << 60.0;
    // With both parts 0 there is no proportion to keep and nothing to divide by, so the whole net
    // becomes superfee.
    QTest::newRow("blank row of + takes the net") << 0.0 << 0.0 << 0.0 << 95.0 << 95.0 << 0.0;
    QTest::newRow("net to 0") << 100.0 << 60.0 << 40.0 << 0.0 << 0.0 << 0.0;
    // The parts add up to 90, not 100, yet an unchanged net must leave them alone rather than
    // correct them.
    QTest::newRow("same net keeps stored values") << 100.0 << 90.0 << 0.0 << 100.0 << 90.0 << 0.0;
    // The factor is 180 / 90 = 2, giving 180. Dividing by the old net of 100 would give 162, and
    // the parts would no longer add up to the new net.
    QTest::newRow("scaled by the sum, not the old net") << 100.0 << 90.0 << 0.0 << 180.0 << 180.0 << 0.0;
}

void TestReviewRules::superFeesAfterEdit()
{
    QFETCH(double, oldNet);
    QFETCH(double, superfee);
    QFETCH(double, nonsuperfee);
    QFETCH(double, newNet);
    QFETCH(double, newSuper);
    QFETCH(double, newNonSuper);
    // The leading :: is needed because the test slot of the same name hides the free function
    // inside the class.
    const SuperFees fees = ::superFeesAfterEdit(oldNet, superfee, nonsuperfee, newNet);
    QCOMPARE(fees.superfee, newSuper);
    QCOMPARE(fees.nonsuperfee, newNonSuper);
}

// --- RefreshTotals ---

void TestReviewRules::totalsPanel_data()
{
    // Words looked up by containment, so several can be combined, as in "solo noSuper".
    QTest::addColumn<QByteArray>("mode");   // solo, part, noSuper
    QTest::addColumn<bool>("noSolo");
    QTest::addColumn<bool>("payGross");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("standard") << QByteArray("") << false << false
                              << QStringList{"Total:=10162.50", "Superannuation @ 9.80%=995.93", "Payment:=9166.57"};
    // Part mode changes only the Total row, which shows the superannuable and non-superannuable
    // amounts instead of the gross.
    QTest::newRow("standard, part superannuation") << QByteArray("part") << false << false
                                                   << QStringList{"Total:=812.50 / 40.00", "Superannuation @ 9.80%=995.93",
                                                                  "Payment:=9166.57"};
    QTest::newRow("no superannuation") << QByteArray("noSuper") << false << false << QStringList{"Total:=10162.50"};
    // In solo mode the percentage moves from the superannuation caption to the additional
    // contribution.
    QTest::newRow("solo") << QByteArray("solo") << false << false
                          << QStringList{"Total:=10162.50", "Superannuation:=995.93",
                                         "Additional Contribution @ 9.80%=12.34", "Net:=9166.57"};
    // Being paid gross changes the last row's caption and its figure; the rows above it stay the
    // same.
    QTest::newRow("solo, paid gross") << QByteArray("solo") << false << true
                                      << QStringList{"Total:=10162.50", "Superannuation:=995.93",
                                                     "Additional Contribution @ 9.80%=12.34", "GROSS:=10162.50"};
    // The superannuation and net rows both go, but the additional contribution stays. Having no
    // superannuation gives the same rows below by another route.
    QTest::newRow("solo, no-Solo contractor") << QByteArray("solo") << true << false
                                              << QStringList{"Total:=10162.50", "Additional Contribution @ 9.80%=12.34"};
    QTest::newRow("solo without superannuation") << QByteArray("solo noSuper") << false << false
                                                 << QStringList{"Total:=10162.50", "Additional Contribution @ 9.80%=12.34"};
}

void TestReviewRules::totalsPanel()
{
    QFETCH(QByteArray, mode);
    QFETCH(bool, noSolo);
    QFETCH(bool, payGross);
    QFETCH(QStringList, shown);
    PaymentSettings settings;
    settings.SoloMode = mode.contains("solo");
    settings.PartSuperannuationMode = mode.contains("part");
    // A default of 0 is what switches superannuation off. The 6.5 never appears in the captions,
    // which use the 9.8 passed to the panel.
    settings.DefaultSuperannuation = mode.contains("noSuper") ? 0.0 : 6.5;
    // The amounts all differ, so a row that picks up the wrong figure fails the comparison.
    PaymentFigures f;
    f.gross = 10162.50;
    f.superannuation = 995.93;
    f.additional = 12.34;
    f.net = 9166.57;
    f.superannuable = 812.5;
    f.nonSuperannuable = 40.0;
    f.noSolo = noSolo;
    f.payGross = payGross;
    QStringList got;
    for (const TotalsRow &row : ::totalsPanel(f, settings, 9.8).rows())
        if (row.visible)
            got << row.caption + QLatin1Char('=') + row.value;
    // Comparing whole lists also checks the order of the rows and that no extra row is visible.
    QCOMPARE(got, shown);
}

// --- the address ---

void TestReviewRules::addressLines_data()
{
    QTest::addColumn<QString>("add2");
    QTest::addColumn<QString>("lines");
    // Exactly one blank is the special case that removes the line; an empty text and two blanks
    // each keep theirs, as the next rows show.
    QTest::newRow("single blank drops out") << " " << "1 High St\nWrenford\nEastmarch\nXK4 7QT";
    QTest::newRow("empty leaves an empty line") << "" << "1 High St\n\nWrenford\nEastmarch\nXK4 7QT";
    QTest::newRow("two blanks stay") << "  " << "1 High St\n  \nWrenford\nEastmarch\nXK4 7QT";
}

void TestReviewRules::addressLines()
{
    QFETCH(QString, add2);
    QFETCH(QString, lines);
    QSqlRecord header;
    // std::pair turns the names into const char pointers, so literals of different lengths still
    // give one element type for the list.
    for (const auto &[name, value] : {std::pair{"add1", QStringLiteral("1 High St")}, std::pair{"add2", add2},
                                      std::pair{"town", QStringLiteral("Wrenford")},
                                      std::pair{"county", QStringLiteral("Eastmarch")},
                                      std::pair{"postcode", QStringLiteral("XK4 7QT")}}) {
        QSqlField field{QLatin1String(name), QMetaType(QMetaType::QString)};
        field.setValue(value);
        header.append(field);
    }
    QCOMPARE(::addressLines(header), lines);
}

// --- the grid's column widths ---

void TestReviewRules::columnWidths()
{
    // Fifteen columns: the thirteen shown and two repeated stored ones.
    QStandardItemModel model(2, 15);
    // Column n gets n + 1 letters in the first row and two in the second, so from the third column
    // on the first row is the wider. The model takes ownership of the items.
    for (int column = 0; column < 15; ++column) {
        model.setItem(0, column, new QStandardItem(QString(column + 1, QLatin1Char('x'))));
        model.setItem(1, column, new QStandardItem(QStringLiteral("ab")));
    }
    // Five units per letter replace real font measuring, so the expected widths can be worked out
    // by hand: four letters give 4 * 5 + 20 = 40. Shift_Date would come to 15 + 20, but its
    // minimum of 50 applies before the 20 is added.
    const QList<int> widths = shiftGridColumnWidths(model, [](const QString &text) { return int(text.size()) * 5; });
    const QList<int> expected = {0, 0, 50 + 20, 4 * 5 + 20, 5 * 5 + 20, 6 * 5 + 20, 60, 60, 60, 60, 60, 60,
                                 13 * 5 + 20, 0, 0};
    QCOMPARE(widths, expected);

    // No rows: the minimum of Shift_Date and the fixed and hidden columns still hold.
    QStandardItemModel empty(0, 15);
    // The 999 must not show up anywhere: with no rows there is no text to measure, and Location
    // falls back to its bare margin of 20.
    const QList<int> bare = shiftGridColumnWidths(empty, [](const QString &) { return 999; });
    QCOMPARE(bare.at(ColShiftDate), 70);
    QCOMPARE(bare.at(ColLocation), 20);
    QCOMPARE(bare.at(ColNet), 60);
    QCOMPARE(bare.at(ColRecno), 0);
    QCOMPARE(bare.at(14), 0);
}

// --- storeShiftEdit through the store and the shift query model ---

void TestReviewRules::storedEdit()
{
    // Declared before the store so that it is destroyed after it, and the directory is removed
    // only once the store is gone.
    QTemporaryDir dir;
    RecordingMessageService messages;
    PaymentStore store(messages);
    QVERIFY(store.open(dir.filePath(QStringLiteral("t.db")), nullptr));
    QVERIFY(addContractor(store, QStringLiteral("NOV"), {QStringLiteral("7"), QStringLiteral("Smith")}));
    // A total of 100 split 75 to 25, so that the edit has a proportion to keep. The second shift
    // is there to show that only one row changes.
    const int split = addShift(store, QStringLiteral("NOV"), {QStringLiteral("7"), 100.0, 0, 0, 0, 75.0, 25.0});
    const int other = addShift(store, QStringLiteral("NOV"), {QStringLiteral("7"), 50.0, 0, 0, 0, 50.0, 0.0});

    ShiftQueryModel model(store);
    QString error;
    // The contractor and shifts were added under "NOV", so finding both rows also shows that the
    // case of the name does not matter here.
    QVERIFY(model.reopen(QStringLiteral("nov"), QStringLiteral("7"), &error));
    QCOMPARE(model.rowCount(), 2);
    // The edit below starts from row 0, so that row has to be the split shift.
    QCOMPARE(model.recnoAt(0), split);

    // Starting from the loaded texts leaves the date and rate boxes as the window would fill them,
    // so the reading also proves that loaded texts are accepted back.
    ShiftEditorTexts texts = editorTextsOf(model.record(0));
    texts.total = QStringLiteral("150");
    texts.edAdjTime = QStringLiteral(" 1:30");
    texts.edAdjRate = QStringLiteral("40.004");
    texts.extra = 1;
    // The quotes and SQL words must be stored as ordinary text and come back unchanged.
    texts.notes = QStringLiteral("O'Brien's \"cover\"; DROP TABLE Details");
    ShiftRecordValues values;
    QVERIFY(readEditorTexts(texts, &values, &error));
    QVERIFY2(storeShiftEdit(store, QStringLiteral("NOV"), split, values, &error), qPrintable(error));

    // The model is queried again so that the checks see what was stored, not the rows fetched
    // before the edit.
    QVERIFY(model.reopen(&error));
    const QSqlRecord row = model.record(0);
    QCOMPARE(row.value(QStringLiteral("Notes")).toString(), texts.notes);
    QCOMPARE(row.value(QStringLiteral("AdjustmentRate")).toDouble(), 40.0);   // rounded to pence
    QCOMPARE(row.value(QStringLiteral("AdjustmentTime")).toInt(), 90);
    // 150 + 1.5 * 40.00 = 210.00. With the unrounded 40.004 it would be 210.006 and show as
    // 210.01.
    QCOMPARE(shiftColumnText(row, ColNet), QStringLiteral("210.00"));
    // 75 / 25 of the old net, kept in step with the new one.
    QCOMPARE(storedValue(store, split, QStringLiteral("superfee")).toDouble(), 157.5);
    // A quarter of 210; with the 157.5 above, the two parts again add up to the net.
    QCOMPARE(storedValue(store, split, QStringLiteral("nonsuperfee")).toDouble(), 52.5);
    // The other shift is untouched.
    QCOMPARE(storedValue(store, other, QStringLiteral("Total")).toDouble(), 50.0);
    // The edit changes the row in place, so the count stays at two.
    QCOMPARE(shiftCount(store), 2);

    // No such row: an error, nothing written.
    QVERIFY(!storeShiftEdit(store, QStringLiteral("NOV"), 999, values, &error));
    // The error must name the record number, so the message tells which shift could not be stored.
    QVERIFY(error.contains(QStringLiteral("999")));
}

// Runs without a GUI application, which works because the rules take texts, records and a
// measuring function instead of widgets.
QTEST_GUILESS_MAIN(TestReviewRules)
#include "tst_reviewrules.moc"
