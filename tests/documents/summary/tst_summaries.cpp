// The payments summary and the Solo summary: figures, ordering, grouping,
// blank annuity rules, reruns, and where the PDF puts headings and amounts.

#include "payments/documents/report/ReportOutput.h"
#include "payments/documents/summary/PaymentsSummary.h"
#include "payments/documents/summary/SoloSummary.h"
#include "payments/pay/DataSetPay.h"
#include "payments/pay/Money.h"
#include "payments/state/MainState.h"
#include "payments/state/ReportClock.h"
#include "tests/documents/summary/SummaryFixture.h"
#include "tests/support/PdfWords.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestStores.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Checks the payments and Solo summaries end to end: rows go into a fresh store through
// SummaryFixture, prepare() takes the data set, label and settings from m_state, and
// layoutReport() runs the report and places its bands. Most checks then read the laid-out texts
// back through lines(), while others look at item positions, page breaks or the words of an
// exported PDF. init() has to run first, since it opens the store and sets the clock and settings
// the expected figures rest on. Tests that need other settings change m_state before they call
// prepare().
class TestSummaries : public QObject
{
    Q_OBJECT

private:
    // Declared before the store, so it is destroyed after it: members go in reverse order, and the
    // database file lies in this directory.
    QTemporaryDir m_dir;
    // The store is constructed with this service, so it too has to be declared ahead of m_store
    // and outlive it.
    RecordingMessageService m_messages;
    std::unique_ptr<PaymentStore> m_store;
    MainState m_state;

    // The fixture holds a reference to the store, not a share in it, so it is valid only between
    // init() and cleanup(). Its data set defaults to 03_2006, the one init() makes current.
    SummaryFixture fixture() { return SummaryFixture{*m_store}; }

    // Gives one list of cell texts per printed line of the given band kind. A blank cell stays in
    // the list as an empty string, so column numbers hold even when the annuity is not printed. A
    // Solo detail band that carries a subtotal gives two lines, the contractor's and the
    // subtotal's.
    static QList<QStringList> lines(const ReportLayout &layout, BandKind kind)
    {
        return reportTextLines(layout, {kind});
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and, for tests with a _data function, before
    // each row, so a data row never sees the shifts written by the row before it.
    void init()
    {
        // The page footers print this date as 05/04/2006, so it has to be fixed for the
        // comparisons to hold on any day.
        ReportClock::setNow(QDateTime(QDate(2006, 4, 5), QTime(9, 30)));
        m_store = std::make_unique<PaymentStore>(m_messages);
        QString error;
        // Static, so the count runs on through the whole program and each call opens a store under
        // a new file name. emptyDataSetPrintsHeadingsAndZeroTotals depends on finding no rows from
        // earlier tests.
        static int count = 0;
        QVERIFY2(m_store->open(testStoreLocation(m_dir.filePath(QStringLiteral("store%1.db").arg(++count))), &error), qPrintable(error));
        // Start again from default settings, because some tests change the superannuation rate,
        // the part superannuation mode or the Solo mode.
        m_state = MainState{};
        m_state.CurrentDataSet = QStringLiteral("03_2006");
        m_state.CurrentLabel = QStringLiteral("March 2006");
        m_state.settings.LayoutName = QStringLiteral("Vor Out of Hours");
        m_state.settings.LayoutAddress = QStringLiteral("1 High Street, Townley");
        // Both rates are percentages: on net fees of 1000.00 they give 60.00 for the contractor
        // and 140.00 for the employer.
        m_state.settings.DefaultSuperannuation = 6.0;
        m_state.settings.DefaultEmployerannuation = 14.0;
    }

    // Runs after a failed test as well. The store goes while its directory still exists, and a
    // null time takes the place of the fixed one.
    void cleanup()
    {
        m_store.reset();
        ReportClock::setNow(QDateTime());
    }

    // Smith is written first but Brown is printed first, so the lines follow the name and not the
    // order of insertion. Smith's two shifts make 1000.00, less 6 % is 940.00; Brown has an
    // annuity of 0 and keeps the whole 205.75. The 500.00 of Z999 appears neither as a line nor in
    // the total, which stays at 1100.00.
    void paymentsSummaryLinesAndTotals()
    {
        SummaryFixture f = fixture();
        f.label(QStringLiteral("March 2006"));
        f.contractor(QStringLiteral("A001"), QStringLiteral("Smith"), QStringLiteral("John"), 6.0);
        f.contractor(QStringLiteral("A002"), QStringLiteral("Brown"), QStringLiteral("Ann"), 0.0);
        f.shift(QStringLiteral("A001"), 600.0);
        f.shift(QStringLiteral("A001"), 400.0);
        // 90 minutes at 70.50 an hour: 105.75, not the 105 of integer division.
        f.shift(QStringLiteral("A002"), 100.0, 1, 90, 70.5);
        // A shift without a contractor, and a contractor of another data set.
        f.shift(QStringLiteral("Z999"), 500.0);
        // The same contractor id in another data set. If shifts were matched by id alone, Smith's
        // fees would come to 1999.00 instead of 1000.00.
        SummaryFixture other{*m_store, QStringLiteral("04_2006")};
        other.contractor(QStringLiteral("A001"), QStringLiteral("Smith"), QStringLiteral("John"), 6.0);
        other.shift(QStringLiteral("A001"), 999.0);

        TSummary summary(*m_store);
        summary.prepare(m_state);
        const ReportLayout layout = layoutReport(summary.report);
        QVERIFY2(layout.ok(), qPrintable(layout.failure));
        QCOMPARE(layout.pages.size(), 1);

        QCOMPARE(lines(layout, BandKind::PageHeader), (QList<QStringList>{{QStringLiteral("Payment's Summary for March 2006")}}));
        QCOMPARE(lines(layout, BandKind::Title),
                 (QList<QStringList>{{QStringLiteral("Vor Out of Hours")}, {QStringLiteral("1 High Street, Townley")}}));
        QCOMPARE(lines(layout, BandKind::Detail),
                 (QList<QStringList>{
                     {QStringLiteral("Brown, A"), QStringLiteral("100.00"), QStringLiteral("105.75"),
                      QStringLiteral("205.75"), QStringLiteral("0.00"), QStringLiteral("205.75")},
                     {QStringLiteral("Smith, J"), QStringLiteral("1000.00"), QStringLiteral("0.00"),
                      QStringLiteral("1000.00"), QStringLiteral("60.00"), QStringLiteral("940.00")},
                 }));
        QCOMPARE(lines(layout, BandKind::Summary),
                 (QList<QStringList>{{QStringLiteral("Total"), QStringLiteral("1100.00"), QStringLiteral("105.75"),
                                      QStringLiteral("1205.75"), QStringLiteral("60.00"), QStringLiteral("1145.75")}}));
        QCOMPARE(lines(layout, BandKind::PageFooter),
                 (QList<QStringList>{{QStringLiteral("Printed: 05/04/2006"), QStringLiteral("1")}}));
    }

    // Two contractors print the same "Smith, J". Grouping by name would merge them into one line
    // of 52.00; grouping by id keeps 10.00 for B1 apart from 20.00 + 22.00 = 42.00 for B2. B2 is
    // written first and its shifts stand around B1's, so the expected order comes from the id and
    // not from the order of writing.
    void sameNameListedApartById()
    {
        SummaryFixture f = fixture();
        f.contractor(QStringLiteral("B2"), QStringLiteral("Smith"), QStringLiteral("John"), 0.0);
        f.contractor(QStringLiteral("B1"), QStringLiteral("Smith"), QStringLiteral("John"), 0.0);
        f.shift(QStringLiteral("B2"), 20.0);
        f.shift(QStringLiteral("B1"), 10.0);
        f.shift(QStringLiteral("B2"), 22.0);

        TSummary summary(*m_store);
        summary.prepare(m_state);
        const ReportLayout layout = layoutReport(summary.report);
        const QList<QStringList> details = lines(layout, BandKind::Detail);
        QCOMPARE(details.size(), 2);
        QCOMPARE(details[0].mid(0, 2), (QStringList{QStringLiteral("Smith, J"), QStringLiteral("10.00")}));
        QCOMPARE(details[1].mid(0, 2), (QStringList{QStringLiteral("Smith, J"), QStringLiteral("42.00")}));
    }

    // A standard rate of 0 blanks the annuity heading, the cell on each line and the total,
    // although this contractor has an annuity of 6 of his own. Nothing is deducted either, so the
    // net payment equals the net fees of 1000.00.
    void superannuationOffBlanksAnnuityColumn()
    {
        m_state.settings.DefaultSuperannuation = 0.0;
        SummaryFixture f = fixture();
        f.contractor(QStringLiteral("A001"), QStringLiteral("Smith"), QStringLiteral("John"), 6.0);
        f.shift(QStringLiteral("A001"), 1000.0);

        TSummary summary(*m_store);
        summary.prepare(m_state);
        const ReportLayout layout = layoutReport(summary.report);
        // value(0) gives a null pointer when the page has no such band, and the check below then
        // fails instead of the test reading past the end of the list.
        const PlacedBand *header = layout.pages[0].bandsOf(BandKind::ColumnHeader).value(0);
        QVERIFY(header);
        QCOMPARE(header->item(QStringLiteral("hdrAnnuity"))->text, QString());
        QCOMPARE(header->item(QStringLiteral("hdrNetPayment"))->text, QStringLiteral("Net Payment"));
        QCOMPARE(lines(layout, BandKind::Detail),
                 (QList<QStringList>{{QStringLiteral("Smith, J"), QStringLiteral("1000.00"), QStringLiteral("0.00"),
                                      QStringLiteral("1000.00"), QString(), QStringLiteral("1000.00")}}));
        QCOMPARE(lines(layout, BandKind::Summary),
                 (QList<QStringList>{{QStringLiteral("Total"), QStringLiteral("1000.00"), QStringLiteral("0.00"),
                                      QStringLiteral("1000.00"), QString(), QStringLiteral("1000.00")}}));
    }

    // With no contractors there is no detail band at all, but the headings and the totals line
    // still print. The annuity total is 0.00 and not blank here, because the standard rate is
    // still 6.
    void emptyDataSetPrintsHeadingsAndZeroTotals()
    {
        TSummary summary(*m_store);
        summary.prepare(m_state);
        const ReportLayout layout = layoutReport(summary.report);
        QVERIFY(layout.ok());
        QCOMPARE(layout.pages.size(), 1);
        const PlacedPage &page = layout.pages[0];
        QList<BandKind> kinds;
        for (const PlacedBand &b : page.bands)
            kinds << b.kind;
        // The order counts as well as the presence: page.bands is compared in the sequence in
        // which the bands were placed.
        QCOMPARE(kinds, (QList<BandKind>{BandKind::PageHeader, BandKind::Title, BandKind::ColumnHeader,
                                         BandKind::Summary, BandKind::PageFooter}));
        QCOMPARE(lines(layout, BandKind::Summary),
                 (QList<QStringList>{{QStringLiteral("Total"), QStringLiteral("0.00"), QStringLiteral("0.00"),
                                      QStringLiteral("0.00"), QStringLiteral("0.00"), QStringLiteral("0.00")}}));
    }

    // In the Solo summary the contractor's annuity is an extra percentage on top of the standard
    // rate. Young pays 6 % = 60.00 and 1 % = 10.00, leaving 930.00; with the employer's 140.00 the
    // total is 210.00. Baker has nosolo "Y", so his fees count but his contributions are 0.00.
    // Groups follow pct and then the name: Adams would come first by name alone, but stands in
    // group B.
    void soloSummaryGroupsByPct()
    {
        SummaryFixture f = fixture();
        f.contractor(QStringLiteral("C1"), QStringLiteral("Adams"), QStringLiteral("Kate"), 2.0, QStringLiteral("B"));
        f.contractor(QStringLiteral("C2"), QStringLiteral("Young"), QStringLiteral("Tom"), 1.0, QStringLiteral("A"));
        f.contractor(QStringLiteral("C3"), QStringLiteral("Baker"), QStringLiteral("Lou"), 1.0, QStringLiteral("A"),
                     QStringLiteral("Y"));
        f.shift(QStringLiteral("C1"), 200.10, 0, 0, 0.0, 200.10);
        // The last argument is the superannuable part of the fee. It has to be given here, because
        // the fixture's default of 0 would leave the superannuable column at 0.00.
        f.shift(QStringLiteral("C2"), 1000.0, 0, 0, 0.0, 1000.0);
        f.shift(QStringLiteral("C3"), 500.0, 0, 0, 0.0, 500.0);

        TSoloSummary summary(*m_store);
        summary.prepare(m_state);
        const ReportLayout layout = layoutReport(summary.report);
        QVERIFY2(layout.ok(), qPrintable(layout.failure));
        const auto row = [](std::initializer_list<const char *> texts) {
            QStringList l;
            for (const char *t : texts)
                l << QString::fromLatin1(t);
            return l;
        };
        // name, fees, adjustments, net fees, superannuable, annuity, extra,
        // net payment, employer, total
        QCOMPARE(lines(layout, BandKind::Detail),
                 (QList<QStringList>{
                     row({"Baker, L", "500.00", "0.00", "500.00", "500.00", "0.00", "0.00", "500.00", "0.00", "0.00"}),
                     row({"Young, T", "1000.00", "0.00", "1000.00", "1000.00", "60.00", "10.00", "930.00", "140.00",
                          "210.00"}),
                     row({"A", "1500.00", "0.00", "1500.00", "1500.00", "60.00", "10.00", "1430.00", "140.00",
                          "210.00"}),
                     row({"Adams, K", "200.10", "0.00", "200.10", "200.10", "12.01", "4.00", "184.09", "28.01",
                          "44.02"}),
                     row({"B", "200.10", "0.00", "200.10", "200.10", "12.01", "4.00", "184.09", "28.01", "44.02"}),
                 }));
        // The totals add the contractors' lines and leave the subtotals out: fees 500.00 + 1000.00
        // + 200.10 = 1700.10. The annuity is 60.00 + 12.01 = 72.01, where 12.01 is 6 % of 200.10,
        // or 12.006, rounded to the penny.
        QCOMPARE(lines(layout, BandKind::Summary),
                 (QList<QStringList>{row({"Total", "1700.10", "0.00", "1700.10", "1700.10", "72.01", "14.00",
                                          "1614.09", "168.01", "254.02"})}));
        // One line without a subtotal, two with one.
        const QList<const PlacedBand *> details = layout.pages[0].bandsOf(BandKind::Detail);
        // Three bands give the five lines compared above, because a subtotal is part of the band
        // of the last contractor in its group: Young carries A and Adams carries B.
        QCOMPARE(details.size(), 3);
        QCOMPARE(details[0]->height, TSoloSummary::kOneLineHeight);
        QCOMPARE(details[1]->height, TSoloSummary::kWithSubtotalHeight);
        QCOMPARE(details[2]->height, TSoloSummary::kWithSubtotalHeight);
        QCOMPARE(layout.orientation, QPageLayout::Landscape);
        QCOMPARE(lines(layout, BandKind::PageFooter), (QList<QStringList>{row({"05/04/2006", "1"})}));
    }

    void soloContributions_data()
    {
        // Each row sets the mode and the standard rate, then gives the seven cells from net fees
        // to total and the annuity cell of the totals line, which is blank in one row.
        QTest::addColumn<bool>("part");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QStringList>("line");
        QTest::addColumn<QString>("annuityTotal");
        // Net fees 1000.00 of which 800.00 superannuable; additional 1 %,
        // employer 14 %.
        QTest::newRow("part superannuation pays on 800")
            << true << 6.0
            << QStringList{QStringLiteral("1000.00"), QStringLiteral("800.00"), QStringLiteral("48.00"),
                           QStringLiteral("8.00"), QStringLiteral("944.00"), QStringLiteral("112.00"),
                           QStringLiteral("168.00")}
            << QStringLiteral("48.00");
        // The annuity is worked on the net fees of 1000.00, giving 60.00 and 10.00, yet the
        // superannuable column still shows 800.00.
        QTest::newRow("whole net fees without part superannuation")
            << false << 6.0
            << QStringList{QStringLiteral("1000.00"), QStringLiteral("800.00"), QStringLiteral("60.00"),
                           QStringLiteral("10.00"), QStringLiteral("930.00"), QStringLiteral("140.00"),
                           QStringLiteral("210.00")}
            << QStringLiteral("60.00");
        // 0.05 % of 1000.00 would be 0.50, but a rate below 0.1 counts as none: the line shows
        // 0.00 and the net payment loses only the extra 10.00. The employer's 140.00 does not
        // depend on this rate, so the total is 10.00 + 140.00 = 150.00.
        QTest::newRow("standard rate below 0.1 blanks only the total")
            << false << 0.05
            << QStringList{QStringLiteral("1000.00"), QStringLiteral("800.00"), QStringLiteral("0.00"),
                           QStringLiteral("10.00"), QStringLiteral("990.00"), QStringLiteral("140.00"),
                           QStringLiteral("150.00")}
            << QString();
    }

    void soloContributions()
    {
        QFETCH(bool, part);
        QFETCH(double, rate);
        QFETCH(QStringList, line);
        QFETCH(QString, annuityTotal);
        m_state.settings.PartSuperannuationMode = part;
        m_state.settings.DefaultSuperannuation = rate;
        SummaryFixture f = fixture();
        f.contractor(QStringLiteral("D1"), QStringLiteral("Green"), QStringLiteral("Ray"), 1.0, QStringLiteral("X"));
        f.shift(QStringLiteral("D1"), 600.0, 0, 0, 0.0, 600.0);
        // Only 200.00 of this 400.00 is superannuable, which with the 600.00 above makes the
        // 800.00 in the expected lines.
        f.shift(QStringLiteral("D1"), 400.0, 0, 0, 0.0, 200.0);

        TSoloSummary summary(*m_store);
        summary.prepare(m_state);
        const ReportLayout layout = layoutReport(summary.report);
        // The first detail line is the contractor's; the subtotal for X follows it with the same
        // amounts. If nothing was printed, value() gives empty texts and the comparison fails
        // without reading out of range.
        const QStringList got = lines(layout, BandKind::Detail).value(0);
        // net fees, superannuable, annuity, extra, net payment, employer, total
        QCOMPARE((QStringList{got.value(3), got.value(4), got.value(5), got.value(6), got.value(7), got.value(8),
                              got.value(9)}),
                 line);
        QCOMPARE(lines(layout, BandKind::Summary).value(0).value(5), annuityTotal);
    }

    // With superannuation on, each summary line shows the figures vorpay
    // pay, the invoice and the detail window work out for that contractor,
    // also where the sums fall between pence; and each total is the sum of
    // the printed lines above it.
    void summariesAgreeWithPay_data()
    {
        QTest::addColumn<bool>("solo");
        QTest::addColumn<bool>("part");
        QTest::newRow("payments summary") << false << false;
        QTest::newRow("Solo summary") << true << false;
        QTest::newRow("Solo summary, part superannuation") << true << true;
    }

    // Works out the pay twice from the same rows and settings, once through payOfDataSet() and
    // once through the printed summary, and compares the two as formatted text. The modes have to
    // be set before either is run, since the pay rules and the summary both draw on m_state.
    void summariesAgreeWithPay()
    {
        QFETCH(bool, solo);
        QFETCH(bool, part);
        m_state.settings.SoloMode = solo;
        m_state.settings.PartSuperannuationMode = part;
        SummaryFixture f = fixture();
        f.contractor(QStringLiteral("P1"), QStringLiteral("Smith"), QStringLiteral("John"), 6.0, QStringLiteral("A"));
        f.contractor(QStringLiteral("P2"), QStringLiteral("Brown"), QStringLiteral("Ann"), 2.0, QStringLiteral("A"));
        f.contractor(QStringLiteral("P3"), QStringLiteral("Young"), QStringLiteral("Tom"), 1.0, QStringLiteral("A"),
                     QStringLiteral("Y"));
        f.shift(QStringLiteral("P1"), 600.0, 0, 0, 0.0, 600.0);
        f.shift(QStringLiteral("P1"), 400.0, 1, 60, 50.0, 200.0);   // an hour extra at 50.00
        f.shift(QStringLiteral("P2"), 1200.0, -1, 30, 40.0, 1200.0); // half an hour deducted at 40.00
        f.shift(QStringLiteral("P3"), 500.0, 0, 0, 0.0, 500.0);
        // 8 minutes at 27.33: net fees 103.644, between pence, where deducting
        // the unrounded superannuation once printed a penny more than the invoice.
        f.contractor(QStringLiteral("P4"), QStringLiteral("Odd"), QStringLiteral("Pat"), 6.0, QStringLiteral("B"));
        // With the 6 % standard rate, superannuation on 103.644 is 6.21864, printed as 6.22.
        // Deducting 6.22 leaves 97.424, printed as 97.42; deducting the unrounded amount would
        // leave 97.42536 and print 97.43.
        f.shift(QStringLiteral("P4"), 100.0, 1, 8, 27.33, 100.0);

        QList<ContractorPay> pay;
        QString error;
        QVERIFY2(payOfDataSet(*m_store, f.dataSet, PaymentRules::fromSettings(m_state.settings), &pay, &error),
                 qPrintable(error));
        QCOMPARE(pay.size(), 4);

        const std::unique_ptr<SummaryReport> summary = makeSummary(m_state, *m_store);
        const ReportLayout layout = layoutReport(summary->report);
        QVERIFY2(layout.ok(), qPrintable(layout.failure));
        // Keyed by the first cell, so the contractors need printed names that differ: a second
        // "Smith, J" would replace the first. The Solo subtotals go in as well, under their pct,
        // "A" or "B".
        QMap<QString, QStringList> lineOf;
        for (const QStringList &line : lines(layout, BandKind::Detail))
            lineOf.insert(line.value(0), line);

        for (const ContractorPay &row : pay) {
            // Builds the name the way the summary prints it, surname, comma and first initial,
            // because the name is the only link between a pay row and its line.
            const QString name = row.header.value(QStringLiteral("sname")).toString() + QStringLiteral(", ")
                + row.header.value(QStringLiteral("fname")).toString().left(1);
            QVERIFY2(lineOf.contains(name), qPrintable(name));
            const QStringList line = lineOf.value(name);
            const PaymentFigures &p = row.figures;
            // The two summaries number their columns differently. Cell 4 is the annuity in the
            // payments summary but the superannuable fees in the Solo summary, where the annuity
            // moves on to cell 5.
            if (!solo) {
                // name, fees, adjustments, net fees, annuity, net payment
                QCOMPARE((QStringList{line.value(3), line.value(4), line.value(5)}),
                         (QStringList{formatMoney(p.gross), formatMoney(p.superannuation), formatMoney(p.net)}));
                continue;
            }
            // name, fees, adjustments, net fees, superannuable, annuity,
            // extra, net payment, employer, total
            QCOMPARE((QStringList{line.value(3), line.value(5), line.value(6), line.value(7), line.value(8)}),
                     (QStringList{formatMoney(p.gross), formatMoney(p.superannuation), formatMoney(p.additional),
                                  formatMoney(p.net), formatMoney(p.employer)}));
            // Compared only in this mode, where the superannuable fees are what the contributions
            // are worked on.
            if (part)
                QCOMPARE(line.value(4), formatMoney(p.superannuable));
        }

        // Every money column of the totals line adds up the contractors'
        // lines (not the Solo summary's subtotals), to the penny.
        const QStringList totals = lines(layout, BandKind::Summary).value(0);
        QCOMPARE(totals.value(0), QStringLiteral("Total"));
        // Starts at 1 because cell 0 holds the word Total. A blank total has no figure to add up
        // and is passed over.
        for (int column = 1; column < totals.size(); ++column) {
            if (totals.at(column).isEmpty())
                continue;
            // Counted in whole pence, so that binary fractions cannot build up over the lines. The
            // rounding matters: 0.29 * 100 comes out just below 29 as a double and would be cut to
            // 28.
            qint64 pence = 0;
            // Looping over a QMap gives its values, here the printed lines. Only contractors'
            // names hold a comma, so the test below drops the subtotals, which would otherwise
            // count each contractor twice.
            for (const QStringList &line : lineOf)
                if (line.value(0).contains(QLatin1Char(',')))
                    pence += qRound64(line.value(column).toDouble() * 100);
            QCOMPARE(qRound64(totals.at(column).toDouble() * 100), pence);
        }
    }

    // A shift whose adjustment columns are empty still counts with its fee;
    // several shifts of one contractor add up to one line.
    void shiftsAddUpPerContractor()
    {
        SummaryFixture f = fixture();
        f.contractor(QStringLiteral("E1"), QStringLiteral("Hill"), QStringLiteral("Ann"), 6.0);
        f.shift(QStringLiteral("E1"), 0.10);
        // 30 minutes at 10.00 add 5.00, and the next shift takes off 15 minutes at 8.00, which is
        // 2.00. The sign comes from Extra, while the minutes stay positive.
        f.shift(QStringLiteral("E1"), 0.20, 1, 30, 10.0);
        f.shift(QStringLiteral("E1"), 0.30, -1, 15, 8.0);
        StoreRows rows(*m_store);
        // Written directly, because the fixture's shift() always fills in the rate. Extra and the
        // minutes are set but the rate is null, and in SQL a product with a null is null, so the
        // adjustment has to count as 0 for the fee of 100.00 to be kept.
        QVERIFY2(rows.shifts(f.dataSet, {"recno", "id", "Total", "AdjustmentTime", "AdjustmentRate", "Extra", "superfee"},
                             {{m_store->NextRecordNumber(), "E1", 100.0, 30, QVariant(), 1, 100.0}}),
                 qPrintable(rows.error));

        TSummary summary(*m_store);
        summary.prepare(m_state);
        const ReportLayout layout = layoutReport(summary.report);
        QVERIFY2(layout.ok(), qPrintable(layout.failure));
        // Fees 100.60; adjustments +5.00 and -2.00; annuity 6 % of 103.60.
        QCOMPARE(lines(layout, BandKind::Detail),
                 (QList<QStringList>{{QStringLiteral("Hill, A"), QStringLiteral("100.60"), QStringLiteral("3.00"),
                                      QStringLiteral("103.60"), QStringLiteral("6.22"), QStringLiteral("97.38")}}));
    }

    // Every heading and amount of the Solo summary where its layout table
    // puts it: left edges for left-aligned texts, right edges for the rest.
    void soloSummaryColumnsStandOnTheirEdges_data()
    {
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rightEdge");
        // Edges are in millimetres from the left of the printable area, not of the paper, and tops
        // are measured from the top of the band. Headings stand in two rows, at 0.0 and 4.0, so
        // "Extra" is printed above its "Annuity".
        QTest::addColumn<double>("edge");
        QTest::addColumn<double>("top");
        const int header = int(BandKind::ColumnHeader);
        const int detail = int(BandKind::Detail);
        const int summary = int(BandKind::Summary);
        QTest::newRow("Superannuable") << header << "hdrSuperannuable1" << "Superannuable" << true << 136.2 << 0.0;
        QTest::newRow("Extra") << header << "hdrExtra1" << "Extra" << false << 172.4 << 0.0;
        QTest::newRow("Employer") << header << "hdrEmployer1" << "Employer" << true << 237.9 << 0.0;
        QTest::newRow("Name") << header << "hdrName" << "Name" << false << 0.0 << 4.0;
        QTest::newRow("Fees") << header << "hdrFees" << "Fees" << false << 50.8 << 4.0;
        QTest::newRow("Adjustments") << header << "hdrAdjustments" << "Adjustments" << false << 66.2 << 4.0;
        QTest::newRow("Net Fees") << header << "hdrNetFees" << "Net Fees" << false << 95.4 << 4.0;
        QTest::newRow("superannuable Fees") << header << "hdrSuperannuable2" << "Fees" << false << 127.0 << 4.0;
        QTest::newRow("Annuity") << header << "hdrAnnuity" << "Annuity" << false << 149.9 << 4.0;
        QTest::newRow("extra Annuity") << header << "hdrExtra2" << "Annuity" << false << 168.0 << 4.0;
        QTest::newRow("Net Payment") << header << "hdrNetPayment" << "Net Payment" << false << 189.2 << 4.0;
        QTest::newRow("Contribution") << header << "hdrEmployer2" << "Contribution" << true << 238.9 << 4.0;
        QTest::newRow("Total heading") << header << "hdrTotal" << "Total" << true << 270.4 << 4.0;
        QTest::newRow("name") << detail << "lblName" << "Green, R" << false << 0.0 << 0.0;
        QTest::newRow("fees") << detail << "lblFees" << "1000.00" << true << 59.4 << 0.0;
        QTest::newRow("adjustments") << detail << "lblAdjustments" << "0.00" << true << 88.4 << 0.0;
        QTest::newRow("net fees") << detail << "lblNetFees" << "1000.00" << true << 111.5 << 0.0;
        QTest::newRow("superannuable") << detail << "lblSuperannuable" << "800.00" << true << 136.9 << 0.0;
        QTest::newRow("annuity") << detail << "lblAnnuity" << "60.00" << true << 163.6 << 0.0;
        QTest::newRow("extra") << detail << "lblExtra" << "10.00" << true << 181.7 << 0.0;
        QTest::newRow("net payment") << detail << "lblNetPayment" << "930.00" << true << 212.1 << 0.0;
        QTest::newRow("employer") << detail << "lblEmployer" << "140.00" << true << 239.8 << 0.0;
        QTest::newRow("total") << detail << "lblTotal" << "210.00" << true << 270.4 << 0.0;
        // The subtotal's items belong to the same detail band as the contractor's line and stand
        // 7.5 mm below its top.
        QTest::newRow("subtotal pct") << detail << "subName" << "X" << false << 0.0 << 7.5;
        QTest::newRow("subtotal total") << detail << "subTotal" << "210.00" << true << 270.4 << 7.5;
        QTest::newRow("summary Total") << summary << "QRTName" << "Total" << false << 0.0 << 2.5;
        QTest::newRow("summary net payment") << summary << "QRTNetPayment" << "930.00" << true << 212.1 << 2.5;
    }

    void soloSummaryColumnsStandOnTheirEdges()
    {
        QFETCH(int, band);
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(bool, rightEdge);
        QFETCH(double, edge);
        QFETCH(double, top);
        SummaryFixture f = fixture();
        f.contractor(QStringLiteral("D1"), QStringLiteral("Green"), QStringLiteral("Ray"), 1.0, QStringLiteral("X"));
        // One contractor is enough for all the data rows: being the last of group X, the first
        // detail band holds both the line items and the subtotal items. With 800.00 superannuable
        // and part superannuation off, the annuity is 6 % of 1000.00.
        f.shift(QStringLiteral("D1"), 1000.0, 0, 0, 0.0, 800.0);

        TSoloSummary summary(*m_store);
        summary.prepare(m_state);
        const ReportLayout layout = layoutReport(summary.report);
        QVERIFY2(layout.ok(), qPrintable(layout.failure));
        // The landscape A4 width of 297 mm less two margins of 12.7 mm.
        QCOMPARE(layout.printableWidth, 271.6);
        const PlacedBand *placed = layout.pages[0].bandsOf(BandKind(band)).value(0);
        QVERIFY(placed);
        const PlacedItem *got = placed->item(item);
        QVERIFY(got);
        QCOMPARE(got->text, text);
        QCOMPARE(rightEdge ? got->rect.right() : got->rect.left(), edge);
        // Item rectangles are placed on the page, so the band's own top is taken off to get the
        // offset the table gives.
        QCOMPARE(got->rect.top() - placed->top, top);
    }

    // A print started from the preview runs the report again: the totals
    // must start from zero, not double.
    void rerunGivesTheSameTotals()
    {
        SummaryFixture f = fixture();
        f.contractor(QStringLiteral("C1"), QStringLiteral("Adams"), QStringLiteral("Kate"), 2.0, QStringLiteral("B"));
        f.contractor(QStringLiteral("C2"), QStringLiteral("Young"), QStringLiteral("Tom"), 1.0, QStringLiteral("A"));
        f.shift(QStringLiteral("C1"), 200.0, 1, 30, 40.0, 200.0);
        f.shift(QStringLiteral("C2"), 1000.0, 0, 0, 0.0, 1000.0);

        TSummary payments(*m_store);
        TSoloSummary solo(*m_store);
        // prepare() is called once for each summary and the layout is run twice, so anything added
        // up during the first run and not cleared would show in the second.
        for (SummaryReport *summary : {static_cast<SummaryReport *>(&payments), static_cast<SummaryReport *>(&solo)}) {
            summary->prepare(m_state);
            const ReportLayout preview = layoutReport(summary->report);
            const ReportLayout print = layoutReport(summary->report);
            // Two empty results would compare as equal, so first make sure that the preview has a
            // totals line.
            QVERIFY(!lines(preview, BandKind::Summary).isEmpty());
            QCOMPARE(lines(print, BandKind::Detail), lines(preview, BandKind::Detail));
            QCOMPARE(lines(print, BandKind::Summary), lines(preview, BandKind::Summary));
        }
    }

    // The store is closed before the report is prepared, so its query cannot run. prepare()
    // returns nothing to check; the error shows up in the layout as a failure text that begins
    // with the query.
    void failingQueryReachesTheCaller()
    {
        m_store->close();
        TSummary summary(*m_store);
        summary.prepare(m_state);
        const ReportLayout layout = layoutReport(summary.report);
        QVERIFY(!layout.ok());
        QVERIFY2(layout.failure.startsWith(QStringLiteral("Error in query: SELECT")), qPrintable(layout.failure));
        QTemporaryDir dir;
        QString error;
        // A failed layout must not become a PDF: the writer returns false, passes the layout's own
        // failure text on to the caller and leaves no file behind.
        QVERIFY(!writeLayoutPdf(layout, dir.filePath(QStringLiteral("x.pdf")), &error));
        QCOMPARE(error, layout.failure);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.pdf"))));
    }

    void manyContractorsBreakPages()
    {
        SummaryFixture f = fixture();
        for (int i = 0; i < 70; ++i) {
            // Ids and names are padded to three digits, so their order as text is also their order
            // as numbers.
            const QString id = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
            f.contractor(id, QStringLiteral("Name%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("X"), 0.0);
            f.shift(id, 1.0);
        }
        TSummary summary(*m_store);
        summary.prepare(m_state);
        const ReportLayout layout = layoutReport(summary.report);
        // 271.6 mm printable: 16.0 + 18.3 + 7.9 above and 10.2 below leave
        // 219.2 mm, 35 lines of 6.1 mm; later pages 39 lines.
        QCOMPARE(layout.pages.size(), 2);
        // 219.2 / 6.1 is 35.9, and only whole lines are placed, so the other 35 contractors go to
        // the second page. There the title is not repeated but the column headings are.
        QCOMPARE(layout.pages[0].bandsOf(BandKind::Detail).size(), 35);
        QCOMPARE(layout.pages[1].bandsOf(BandKind::Detail).size(), 35);
        QCOMPARE(layout.pages[1].bandsOf(BandKind::Title).size(), 0);
        QCOMPARE(layout.pages[1].bandsOf(BandKind::ColumnHeader).size(), 1);
        QCOMPARE(layout.pages[1].bandsOf(BandKind::Summary).size(), 1);
        // The totals run on over the page break: 70 shifts of 1.00 from both pages, not the 35.00
        // of the last one.
        QCOMPARE(lines(layout, BandKind::Summary).value(0).value(1), QStringLiteral("70.00"));
        QCOMPARE(lines(layout, BandKind::PageFooter).value(1).value(1), QStringLiteral("2"));
    }

    // pdftotext -bbox reports each word's box in points; headings and
    // amounts must stand within half a millimetre of the layout table.
    void pdfPlacesHeadingsAndAmounts()
    {
        if (pdftotextPath().isEmpty())
            QSKIP("pdftotext is not installed");
        SummaryFixture f = fixture();
        f.contractor(QStringLiteral("A001"), QStringLiteral("Smith"), QStringLiteral("John"), 6.0);
        f.shift(QStringLiteral("A001"), 1234.5);
        TSummary summary(*m_store);
        summary.prepare(m_state);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("summary.pdf"));
        QString error;
        QVERIFY2(exportReportPdf(summary.report, pdf, &error), qPrintable(error));

        QList<PdfWord> read;
        QVERIFY2(pdfWords(pdf, &read, nullptr, &error), qPrintable(error));
        // Positions are in millimetres from the edge of the paper, the unit that the margin and
        // the expected edges below are given in.
        struct Box { double xMin, yMin, xMax; };
        // A multi-hash, because the same word can stand in several places: 1234.50 is printed both
        // as the fees and as the net fees.
        QMultiHash<QString, Box> words;
        for (const PdfWord &w : read)
            words.insert(w.text, Box{w.left, w.top, w.right});
        const double margin = 12.7;
        // Returns an empty string when the word stands at the expected edge and otherwise a text
        // saying what was found, so that a failing QCOMPARE shows the measured positions. The
        // margin is taken off because the expected edges count from the printable area.
        const auto near = [&](const QString &text, bool rightEdge, double expectedMm) {
            if (!words.contains(text))
                return QStringLiteral("no word %1").arg(text);
            // A text may stand more than once: one of them must be there.
            QStringList seen;
            for (const Box &b : words.values(text)) {
                const double got = (rightEdge ? b.xMax : b.xMin) - margin;
                if (qAbs(got - expectedMm) < 0.5)
                    return QString();
                seen << QString::number(got);
            }
            return QStringLiteral("%1 at %2 mm, not %3").arg(text, seen.join(u' ')).arg(expectedMm);
        };
        // Column headings by their left edge, amounts by their right edge.
        QCOMPARE(near(QStringLiteral("Adjustments"), false, 65.0), QString());
        QCOMPARE(near(QStringLiteral("Annuity"), false, 134.1), QString());
        // The PDF text is split at spaces, so "Smith, J" is looked up by its first word, comma
        // included.
        QCOMPARE(near(QStringLiteral("Smith,"), false, 0.0), QString());
        QCOMPARE(near(QStringLiteral("1234.50"), true, 52.3), QString());
        // 6 % of 1234.50 is 74.07, which leaves the 1160.43 looked up below.
        QCOMPARE(near(QStringLiteral("74.07"), true, 147.5), QString());
        QCOMPARE(near(QStringLiteral("1234.50"), true, 118.7), QString());
        QCOMPARE(near(QStringLiteral("1160.43"), true, 184.7), QString());
        QCOMPARE(near(QStringLiteral("1"), true, 183.9), QString());
        // The page header's band starts at the top margin; its heading 4.1 below.
        QVERIFY2(qAbs(words.value(QStringLiteral("Payment's")).yMin - (margin + 4.1)) < 0.5,
                 qPrintable(QString::number(words.value(QStringLiteral("Payment's")).yMin)));
        // The heading is centred on the printable width.
        const Box first = words.value(QStringLiteral("Payment's"));
        const Box last = words.value(QStringLiteral("2006"));
        // The middle comes to 12.7 + 184.6 / 2 = 105 mm, half the paper's width. "2006" finds the
        // end of the heading because the date in the footer is a single word, 05/04/2006.
        QVERIFY(qAbs((first.xMin + last.xMax) / 2.0 - (margin + (210.0 - 2 * margin) / 2.0)) < 0.5);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the output of moc has to be included after it
// for its slots to be found and run.
VOR_TEST_MAIN_BOTH_STORES(TestSummaries)
#include "tst_summaries.moc"
