// The report engine: band order, page breaks, item places, callbacks and the
// file outputs, on small hand-made reports.

#include "payments/documents/report/LayoutTable.h"
#include "payments/documents/report/ReportOutput.h"
#include "payments/state/ReportClock.h"
#include "tests/support/PdfWords.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace {

// A6 portrait with 10 mm margins: 85 x 128 mm printable. Bands: page
// header 10, title 20, column header 8, detail 10, summary 15, footer 10.
struct SmallReport
{
    Report report;
    int rows = 0;
    // Counts the calls of needData in the current run, so while a row is being printed it holds
    // that row's number, starting at 1.
    int served = 0;

    // The callbacks below capture this, so a SmallReport has to stay where it was built: a copy's
    // callbacks would still count in the first object. The tests keep it as a local and change
    // rows or needData in place.
    explicit SmallReport(int rowCount) : rows(rowCount)
    {
        report.pageSize = QPageSize::A6;
        report.marginLeft = report.marginTop = report.marginRight = report.marginBottom = 10.0;
        report.setBand(BandKind::PageHeader, 10.0, {makeItem({"head", ItemKind::Label, 1.0, 0.0, ItemAlign::Center, {}, "Heading", true})});
        report.setBand(BandKind::Title, 20.0, {makeItem({"title", ItemKind::Label, 0.0, 0.0, ItemAlign::Left, {}, "Title"})});
        report.setBand(BandKind::ColumnHeader, 8.0, {makeItem({"col", ItemKind::Label, 0.0, 0.0, ItemAlign::Left, {}, "Column"})});
        ReportItem value = makeItem({"value", ItemKind::DataText, 2.0, 60.0, ItemAlign::Right, {}, nullptr});
        value.field = QStringLiteral("n");
        report.setBand(BandKind::Detail, 10.0, {value});
        report.setBand(BandKind::Summary, 15.0, {makeItem({"sum", ItemKind::Label, 0.0, 0.0, ItemAlign::Left, {}, "End"})});
        report.setBand(BandKind::PageFooter, 10.0,
                       {makeItem({"date", ItemKind::SystemDate, 2.0, 0.0, ItemAlign::Left, {}, "On "}),
                        makeItem({"page", ItemKind::PageNumber, 2.0, 85.0, ItemAlign::Right, {}, "Page "})});
        // Without this reset a second layout of the same report would go on from the old count.
        // The tests that run one report twice, after an empty or a failed run, depend on it.
        report.beforePrint = [this] { served = 0; };
        // With rows 3 the calls give true, true, true, false. The increment comes with the
        // comparison, so fieldText sees 1 for the first row and prints "n1".
        report.needData = [this] { return served++ < rows; };
        report.fieldText = [this](const QString &field) { return field + QString::number(served); };
    }
};

QList<BandKind> kindsOn(const PlacedPage &page)
{
    QList<BandKind> kinds;
    for (const PlacedBand &b : page.bands)
        kinds << b.kind;
    return kinds;
}

} // namespace

class TestReportEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after every test function and data row, also when a check has returned
    // early, so a date pinned in one test does not reach the next.
    void cleanup() { ReportClock::setNow(QDateTime()); }

    // The length of detailsPerPage is also the expected page count, and a 0 in it stands for a
    // page that prints without details. summaryPage counts from 0.
    void bandsStandInOrderAndDetailsBreakPages_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("detailsPerPage");
        QTest::addColumn<int>("summaryPage");
        // Page 1 holds 8 details below 38 mm of headings (footer top 118),
        // later pages 10 below 18 mm.
        QTest::newRow("one page") << 3 << QList<int>{3} << 0;
        // Eight details end at 38 + 8 x 10 = 118, right at the footer, so the 15 mm summary has no
        // room. It takes a second page, with its headings but with no detail.
        QTest::newRow("exactly full first page, summary moves on") << 8 << QList<int>{8, 0} << 1;
        // A ninth detail would end at 128 on page 1. On page 2 it stands from 18 to 28 and the
        // summary follows to 43.
        QTest::newRow("detail 9 starts page 2") << 9 << QList<int>{8, 1} << 1;
        QTest::newRow("three pages") << 20 << QList<int>{8, 10, 2} << 2;
        QTest::newRow("empty report still prints") << 0 << QList<int>{0} << 0;
    }

    void bandsStandInOrderAndDetailsBreakPages()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, detailsPerPage);
        QFETCH(int, summaryPage);
        SmallReport small(rows);
        const ReportLayout layout = layoutReport(small.report);
        QVERIFY(layout.ok());
        // Has to come before the loop, which uses the page number as an index into detailsPerPage.
        // A failed QCOMPARE leaves the function, so the index stays in range.
        QCOMPARE(layout.pages.size(), detailsPerPage.size());
        for (int p = 0; p < layout.pages.size(); ++p) {
            const PlacedPage &page = layout.pages[p];
            const QList<BandKind> kinds = kindsOn(page);
            QCOMPARE(page.bandsOf(BandKind::Detail).size(), detailsPerPage[p]);
            // Page header first on every page, title only on the first,
            // column header next, page footer last at the foot.
            QCOMPARE(kinds.first(), BandKind::PageHeader);
            QCOMPARE(page.bandsOf(BandKind::Title).size(), p == 0 ? 1 : 0);
            QCOMPARE(kinds.value(p == 0 ? 2 : 1), BandKind::ColumnHeader);
            QCOMPARE(kinds.last(), BandKind::PageFooter);
            // Tops are measured from the upper margin, not from the paper's edge: 128 printable
            // less the 10 mm footer is 118, on a part-filled page too.
            QCOMPARE(page.bands.last().top, 128.0 - 10.0);
            QCOMPARE(page.bandsOf(BandKind::Summary).size(), p == summaryPage ? 1 : 0);
            // A band may end exactly at 118. The small allowance is for tops that are sums of
            // doubles, and the footer is let through because it starts there.
            for (const PlacedBand &b : page.bands)
                QVERIFY(b.kind == BandKind::PageFooter || b.top + b.height <= 118.0 + 1e-9);
            QCOMPARE(page.bands.last().item(QStringLiteral("page"))->text, QStringLiteral("Page %1").arg(p + 1));
        }
        // Details in order across pages, each with its own row's text.
        int index = 0;
        // The index runs on over the page break. detailIndex counts from 0 and the text from 1, so
        // once index++ has been compared the same variable gives the row number: detail 8, first
        // on page 2, reads "n9".
        for (const PlacedPage &page : layout.pages)
            for (const PlacedBand *b : page.bandsOf(BandKind::Detail)) {
                QCOMPARE(b->detailIndex, index++);
                QCOMPARE(b->item(QStringLiteral("value"))->text, QStringLiteral("n%1").arg(index));
            }
        QCOMPARE(index, rows);
    }

    // The height has to be read after each needData call and not once for the run. The four rows
    // get 5, 25, 5 and 25 mm and end at 38 + 60 = 98, so they stay on one page.
    void bandHeightSetByNeedDataIsUsed()
    {
        SmallReport small(4);
        small.report.needData = [&small] {
            // served still holds the number of rows already given, since it is raised only in the
            // return below: the first row gets 5 mm, the second 25.
            small.report.band(BandKind::Detail).height = small.served % 2 ? 25.0 : 5.0;
            return small.served++ < small.rows;
        };
        const ReportLayout layout = layoutReport(small.report);
        const QList<const PlacedBand *> details = layout.pages[0].bandsOf(BandKind::Detail);
        QCOMPARE(details.size(), 4);
        QCOMPARE(details[0]->height, 5.0);
        QCOMPARE(details[1]->height, 25.0);
        QCOMPARE(details[1]->top, details[0]->top + 5.0);
        QCOMPARE(details[2]->top, details[1]->top + 25.0);
    }

    // In these makeItem lists the number after the kind is the top and the next one the anchor.
    // The anchor is the left edge for Left and the right edge for Right, so "Right edge" ends at
    // 120 and starts at 120 less its own width.
    void itemsArePlacedByTheirAnchor()
    {
        ReportFont bold{QStringLiteral("Arial"), 12.0, true};
        Report report;
        ReportItem fixed;
        fixed.name = QStringLiteral("fixed");
        fixed.left = 5.0;
        fixed.top = 1.0;
        fixed.width = 30.0;
        fixed.height = 12.0;
        fixed.autoSize = false;
        fixed.wordWrap = true;
        fixed.text = QStringLiteral("a long text that wraps inside its box");
        ReportItem hidden = makeItem({"hidden", ItemKind::Label, 0.0, 0.0, ItemAlign::Left, {}, "not printed"});
        hidden.enabled = false;
        ReportItem replaced = makeItem({"replaced", ItemKind::Label, 0.0, 100.0, ItemAlign::Left, {}, "before"});
        replaced.onPrint = [](QString &text) { text = QStringLiteral("after"); };
        ReportItem rule;
        rule.kind = ItemKind::HRule;
        rule.name = QStringLiteral("rule");
        rule.top = 9.0;
        rule.alignToBand = true;
        report.setBand(BandKind::Title, 30.0,
                       {makeItem({"right", ItemKind::Label, 2.0, 120.0, ItemAlign::Right, bold, "Right edge"}),
                        makeItem({"left", ItemKind::Label, 2.0, 40.0, ItemAlign::Left, bold, "Left edge"}),
                        makeItem({"centre", ItemKind::Label, 2.0, 0.0, ItemAlign::Center, bold, "Centred", true}),
                        fixed, hidden, replaced, rule});
        const ReportLayout layout = layoutReport(report);
        const PlacedBand *title = layout.pages[0].bandsOf(BandKind::Title).value(0);
        QVERIFY(title);
        const double width = measureText(QStringLiteral("Right edge"), bold).width();
        QVERIFY(width > 10.0);
        QCOMPARE(title->item(QStringLiteral("right"))->rect.right(), 120.0);
        QCOMPARE(title->item(QStringLiteral("right"))->rect.width(), width);
        QCOMPARE(title->item(QStringLiteral("left"))->rect.left(), 40.0);
        QCOMPARE(title->item(QStringLiteral("left"))->rect.top(), 2.0);
        // The height is taken from the result itself, so this checks left, top and width alone.
        // 184.6 is the full band width of a Report left at its default page and margins, and the
        // rule below spans it too.
        QCOMPARE(title->item(QStringLiteral("centre"))->rect, QRectF(0.0, 2.0, 184.6, title->item(QStringLiteral("centre"))->rect.height()));
        QCOMPARE(title->item(QStringLiteral("centre"))->align, ItemAlign::Center);
        QCOMPARE(title->item(QStringLiteral("fixed"))->rect, QRectF(5.0, 1.0, 30.0, 12.0));
        QVERIFY(!title->item(QStringLiteral("hidden")));
        QCOMPARE(title->item(QStringLiteral("replaced"))->text, QStringLiteral("after"));
        QCOMPARE(title->item(QStringLiteral("rule"))->rect.width(), 184.6);
        // Wrapping makes a text taller, not wider.
        const QSizeF wrapped = measureText(fixed.text, ReportFont{}, 30.0);
        QVERIFY(wrapped.width() <= 30.0);
        QVERIFY(wrapped.height() > 2 * measureText(QStringLiteral("x"), ReportFont{}).height());
    }

    // Figures are measured by adding up their characters' advances where
    // the font allows it; every width must still be the one a full layout
    // of the text gives (measureText), in a font that kerns figures too.
    void figuresTakeTheWidthOfTheirLaidOutText_data()
    {
        QTest::addColumn<ReportFont>("font");
        QTest::newRow("Arial") << ReportFonts::Plain;
        QTest::newRow("Arial bold 8") << ReportFont{QStringLiteral("Arial"), 8.0, true};
        QTest::newRow("Arial italic 12") << ReportFont{QStringLiteral("Arial"), 12.0, false, true};
        QTest::newRow("Times New Roman (kerns 11)") << ReportFont{QStringLiteral("Times New Roman"), 10.0};
    }

    void figuresTakeTheWidthOfTheirLaidOutText()
    {
        QFETCH(ReportFont, font);
        QStringList texts{QStringLiteral("0.00"), QStringLiteral("-0.00"), QStringLiteral("11"),
                          QStringLiteral("111.11"), QStringLiteral("7"), QStringLiteral("-1,234,567.89"),
                          QStringLiteral("1-1"), QStringLiteral(",.9"), QStringLiteral("Page 12"),
                          QStringLiteral("1 1"), QStringLiteral("\u00bd1"), QStringLiteral("12a3")};
        std::mt19937 random(15);
        for (int i = 0; i < 300; ++i)
            texts << QString::asprintf("%0.2f", std::uniform_real_distribution<double>(-5000.0, 99999.0)(random));
        Report report;
        ReportItem value = makeItem({"value", ItemKind::DataText, 0.0, 150.0, ItemAlign::Right, font, nullptr});
        report.setBand(BandKind::Detail, 8.0, {value});
        // Starts at -1 because needData raises it before comparing, which leaves it at the index
        // of the current row when fieldText reads it. Nothing sets it back, so this report can be
        // laid out only once.
        qsizetype served = -1;
        report.needData = [&] { return ++served < texts.size(); };
        report.fieldText = [&](const QString &) { return texts.at(served); };

        const ReportLayout layout = layoutReport(report);
        qsizetype checked = 0;
        for (const PlacedPage &page : layout.pages) {
            for (const PlacedBand *band : page.bandsOf(BandKind::Detail)) {
                const PlacedItem *item = band->item(QStringLiteral("value"));
                QVERIFY(item);
                const QSizeF laidOut = measureText(item->text, font);
                QVERIFY2(item->rect.size() == laidOut,
                         qPrintable(QStringLiteral("%1: %2 x %3 against %4 x %5")
                                        .arg(item->text)
                                        .arg(item->rect.width(), 0, 'g', 17)
                                        .arg(item->rect.height(), 0, 'g', 17)
                                        .arg(laidOut.width(), 0, 'g', 17)
                                        .arg(laidOut.height(), 0, 'g', 17)));
                QCOMPARE(item->rect.right(), 150.0);
                ++checked;
            }
        }
        // Without this count the test would pass on a layout that placed no details.
        QCOMPARE(checked, texts.size());
    }

    // A long text stops at the next column, whether it is sized to itself
    // (cut where the next one begins) or a fixed box of one line (cut at the
    // box's edge rather than wrapped below it): the next column's text is
    // printed clear of it, and an amount keeps its room.
    void textsStayInTheirColumns()
    {
        Report report;
        report.pageSize = QPageSize::A4;
        // The box is one line high and 18.2 mm wide, and the next column starts at 18.5. wordWrap
        // is on, so a second line would have to go below the box.
        ReportItem fixed;
        fixed.name = QStringLiteral("fixedLocation");
        fixed.left = 0.0;
        fixed.top = 10.0;
        fixed.width = 18.2;
        fixed.height = 4.0;
        fixed.autoSize = false;
        fixed.wordWrap = true;
        fixed.text = QStringLiteral("Kelsbury Base Ambulance Station");
        report.setBand(BandKind::Title, 20.0,
                       {makeItem({"location", ItemKind::Label, 2.0, 40.0, ItemAlign::Left, {}, "Kelsbury Base Ambulance"}),
                        makeItem({"shift", ItemKind::Label, 2.0, 60.0, ItemAlign::Left, {}, "Overnight"}),
                        makeItem({"note", ItemKind::Label, 2.0, 90.0, ItemAlign::Left, {}, "A long note on the shift"}),
                        makeItem({"amount", ItemKind::Label, 2.0, 120.0, ItemAlign::Right, {}, "1234.50"}),
                        fixed,
                        makeItem({"fixedShift", ItemKind::Label, 10.0, 18.5, ItemAlign::Left, {}, "Evening"})});
        const ReportLayout layout = layoutReport(report);
        const PlacedBand *title = layout.pages[0].bandsOf(BandKind::Title).value(0);
        QVERIFY(title);
        const PlacedItem *location = title->item(QStringLiteral("location"));
        QVERIFY(location->cut);
        QCOMPARE(location->rect.right(), 59.0);
        QCOMPARE(location->text, QStringLiteral("Kelsbury Base Ambulance"));   // CSV keeps it whole
        QVERIFY(!title->item(QStringLiteral("shift"))->cut);
        // The amount is anchored on its right edge, so its left edge depends on its width. The
        // note, starting at 90, has to give way to it and not the other way round.
        const PlacedItem *amount = title->item(QStringLiteral("amount"));
        QVERIFY(!amount->cut);
        QCOMPARE(amount->rect.right(), 120.0);
        QVERIFY(title->item(QStringLiteral("note"))->cut);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("columns.pdf"));
        QString error;
        QVERIFY2(writeLayoutPdf(layout, pdf, &error), qPrintable(error));
        QList<PdfWord> words;
        if (!pdfWords(pdf, &words, nullptr, &error)) {
            // Where CI is "true" an unreadable PDF fails the test, so the checks on the drawn
            // words cannot drop out unnoticed; elsewhere they are skipped.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL(qPrintable(error));
            QSKIP(qPrintable(error));
        }
        // Gives the first word with that exact text. If there is none, the default PdfWord comes
        // back, whose page 0 means not found, as found words have pages from 1.
        const auto word = [&words](const QString &text) {
            for (const PdfWord &w : std::as_const(words))
                if (w.text == text)
                    return w;
            return PdfWord{};
        };
        // Word positions are measured from the edge of the paper and item positions from the
        // margin, so the margin is added before the two are compared.
        const double margin = report.marginLeft;
        const PdfWord overnight = word(QStringLiteral("Overnight"));
        const PdfWord evening = word(QStringLiteral("Evening"));
        const PdfWord amountWord = word(QStringLiteral("1234.50"));
        QVERIFY(overnight.page == 1 && evening.page == 1 && amountWord.page == 1);
        // Words are sorted into rows by their top. The two rows of text stand 8 mm apart, so 4 mm
        // below "Overnight" separates them, and a wrapped second line would show as a top away
        // from "Evening".
        for (const PdfWord &w : std::as_const(words)) {
            const bool firstLine = qAbs(w.top - overnight.top) < 1.0;
            if (firstLine && w.left < overnight.left)
                QVERIFY2(w.right <= overnight.left, qPrintable(w.text));
            if (firstLine && w.left < amountWord.left && w.left > overnight.left)
                QVERIFY2(w.right <= amountWord.left, qPrintable(w.text));
            // The fixed box: on its one line, and clear of the next column.
            if (w.left < evening.left && w.top > overnight.top + 4.0) {
                QVERIFY2(w.right <= margin + 18.2 + 0.5, qPrintable(w.text));
                QVERIFY2(qAbs(w.top - evening.top) < 1.0, qPrintable(w.text));
            }
        }
        QVERIFY(word(QStringLiteral("Ambulance")).page == 0);   // cut, with an ellipsis
    }

    // One text in boxes of other widths and fonts, on one thread: each box
    // shows what it holds (the whole text, or cut), whichever came first,
    // and a second document drawn after it shows the same words.
    void sameTextInOtherBoxesKeepsItsOwnCut()
    {
        Report report;
        report.pageSize = QPageSize::A4;
        const auto box = [](const char *name, double top, double width, bool bold) {
            ReportItem item;
            item.name = QLatin1String(name);
            item.top = top;
            item.width = width;
            item.height = 5.0;
            item.autoSize = false;
            item.hasFont = bold;
            item.font.bold = bold;
            item.text = QStringLiteral("Kelsbury Base Ambulance Station");
            return item;
        };
        // The narrow box stands between two wide ones, so a cut remembered by the text alone would
        // show in the wrong box. The bold boxes ask the same of the font.
        report.setBand(BandKind::Title, 60.0,
                       {box("wide", 0.0, 150.0, false), box("narrow", 10.0, 30.0, false),
                        box("wideAgain", 20.0, 150.0, false), box("wideBold", 30.0, 150.0, true),
                        box("narrowBold", 40.0, 30.0, true)});
        const ReportLayout layout = layoutReport(report);
        QTemporaryDir dir;
        QString error;
        QList<PdfWord> drawn[2];
        for (int pass = 0; pass < 2; ++pass) {
            const QString pdf = dir.filePath(QStringLiteral("boxes%1.pdf").arg(pass));
            QVERIFY2(writeLayoutPdf(layout, pdf, &error), qPrintable(error));
            if (!pdfWords(pdf, &drawn[pass], nullptr, &error)) {
                if (qEnvironmentVariable("CI") == QLatin1String("true"))
                    QFAIL(qPrintable(error));
                QSKIP(qPrintable(error));
            }
        }
        // The words of each line, top to bottom.
        QMap<int, QStringList> lines;
        // Rounding the top to whole millimetres brings the words of one line under one key, and
        // QMap keeps its keys sorted, so the lines come out in the order the boxes were given.
        for (const PdfWord &w : std::as_const(drawn[0]))
            lines[qRound(w.top)] << w.text;
        QCOMPARE(lines.size(), 5);
        const QStringList whole{QStringLiteral("Kelsbury"), QStringLiteral("Base"), QStringLiteral("Ambulance"),
                                QStringLiteral("Station")};
        const QList<QStringList> byLine = lines.values();
        for (int line : {0, 2, 3})
            QCOMPARE(byLine[line], whole);
        for (int line : {1, 4}) {
            QCOMPARE(byLine[line].first(), QStringLiteral("Kelsbury"));
            QVERIFY2(!byLine[line].contains(QStringLiteral("Station")), qPrintable(byLine[line].join(u' ')));
        }
        QCOMPARE(drawn[1].size(), drawn[0].size());
        for (qsizetype i = 0; i < drawn[0].size(); ++i)
            QCOMPARE(drawn[1][i].text, drawn[0][i].text);
    }

    void printIfEmptyOffGivesNoPages()
    {
        SmallReport small(0);
        small.report.printIfEmpty = false;
        QCOMPARE(layoutReport(small.report).pages.size(), 0);
        // The same report is used again. The empty run has already raised served, and without the
        // reset in beforePrint the one row would not be given.
        small.rows = 1;
        QCOMPARE(layoutReport(small.report).pages.size(), 1);
    }

    void systemDateComesFromTheReportClock()
    {
        // Set before the layout, which is when the date text is made. With day 5 and month 3 a
        // swapped order would read 03/05/2008.
        ReportClock::setNow(QDateTime(QDate(2008, 3, 5), QTime(12, 0)));
        SmallReport small(1);
        const ReportLayout layout = layoutReport(small.report);
        QCOMPARE(layout.pages[0].bands.last().item(QStringLiteral("date"))->text, QStringLiteral("On 05/03/2008"));
    }

    void failingCallbackStopsTheRunAndNoFileIsLeft()
    {
        QTemporaryDir dir;
        SmallReport small(5);
        // The third call reports the failure, with two rows already given. The count alone would
        // still answer true there, 2 < 5, so it is fail that has to end the run.
        small.report.needData = [&small] {
            if (small.served == 2)
                small.report.fail(QStringLiteral("Error in query: SELECT 1"));
            return small.served++ < small.rows;
        };
        const QString path = dir.filePath(QStringLiteral("r.pdf"));
        QString error;
        QVERIFY(!exportReportPdf(small.report, path, &error));
        QCOMPARE(error, QStringLiteral("Error in query: SELECT 1"));
        QVERIFY(!QFile::exists(path));
        // The next run starts clean.
        small.report.needData = [&small] { return small.served++ < small.rows; };
        QVERIFY2(exportReportPdf(small.report, path, &error), qPrintable(error));
    }

    void pdfReplacesAnOlderFileAndReportsAnUnwritablePath()
    {
        QTemporaryDir dir;
        // 100000 bytes of x would leave a long run behind if the new PDF were written over the
        // start of the file; the check for ten of them below looks for that.
        const QString path = writeTestFile(dir, QStringLiteral("old.pdf"), QByteArray(100000, 'x'));
        SmallReport small(12);
        QString error;
        QVERIFY2(exportReportPdf(small.report, path, &error), qPrintable(error));
        const QByteArray bytes = readTestFile(path);
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
        QVERIFY(!bytes.contains("xxxxxxxxxx"));

        QVERIFY(!exportReportPdf(small.report, dir.filePath(QStringLiteral("missing/dir/r.pdf")), &error));
        QVERIFY(error.contains(QStringLiteral("missing/dir/r.pdf")));
    }

    void csvQuotesAndGuardsCells()
    {
        Report report;
        int served = 0;
        const QStringList names = {QStringLiteral("Smith, J"), QStringLiteral("O\"Neil"), QStringLiteral("=SUM(A1)"),
                                   QStringLiteral("-12.50")};
        report.setBand(BandKind::Detail, 5.0,
                       {makeItem({"a", ItemKind::Label, 0.0, 0.0, ItemAlign::Left, {}, nullptr}),
                        makeItem({"b", ItemKind::Label, 0.0, 80.0, ItemAlign::Right, {}, "1.00"})});
        report.setBand(BandKind::ColumnHeader, 5.0, {makeItem({"h", ItemKind::Label, 0.0, 0.0, ItemAlign::Left, {}, "Name"})});
        // The label's text is changed before each true, so it has to be read row by row after the
        // call. served is a local that is not reset, which allows one layout.
        report.needData = [&] {
            if (served >= names.size())
                return false;
            report.item(QStringLiteral("a"))->text = names[served++];
            return true;
        };
        // A comma puts a cell in quotes and a quote inside it is doubled. A leading = gets an
        // apostrophe before it, which keeps a spreadsheet from taking it as a formula, while a
        // negative amount stays as it is. The column header does not appear.
        QCOMPARE(layoutCsv(layoutReport(report)),
                 QByteArray("\"Smith, J\",1.00\r\n\"O\"\"Neil\",1.00\r\n'=SUM(A1),1.00\r\n-12.50,1.00\r\n"));
    }

    void odfAndCsvFilesAreWritten()
    {
        QTemporaryDir dir;
        // Twelve details take two pages, 8 and 4. The headings and footers, though printed on
        // both, add no line to the CSV.
        SmallReport small(12);
        const ReportLayout layout = layoutReport(small.report);
        QString error;
        QVERIFY2(writeLayoutOdf(layout, dir.filePath(QStringLiteral("r.odt")), &error), qPrintable(error));
        const QByteArray odt = readTestFile(dir.filePath(QStringLiteral("r.odt")));
        QVERIFY(odt.startsWith("PK"));
        // The type can be found in the raw bytes because an OpenDocument file stores its mimetype
        // entry uncompressed, near the start of the zip.
        QVERIFY(odt.contains("application/vnd.oasis.opendocument.text"));
        QVERIFY(writeLayoutCsv(layout, dir.filePath(QStringLiteral("r.csv")), &error));
        // Twelve detail lines and the summary line.
        QCOMPARE(readTestFile(dir.filePath(QStringLiteral("r.csv"))).count("\r\n"), 13);
    }
};

QTEST_MAIN(TestReportEngine)
#include "tst_report_engine.moc"
