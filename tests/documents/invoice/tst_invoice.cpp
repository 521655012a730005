// The pro-forma invoice: where its items stand in both layouts, what each
// edge case prints, the attachment names and the working folder.

#include "payments/documents/invoice/InvoiceRun.h"
#include "payments/documents/invoice/InvoiceWorkFolder.h"
#include "payments/documents/report/ReportOutput.h"
#include "payments/state/MainState.h"
#include "payments/state/ReportClock.h"
#include "payments/store/ShiftQuery.h"
#include "tests/documents/invoice/InvoiceFixture.h"
#include "tests/support/PdfWords.h"
#include "tests/support/RecordingMessageService.h"

#include <QDir>
#include <QFileInfo>
#include <QMultiHash>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using Texts = QHash<QString, QString>;

namespace {

// Lays out what it is asked to print, so a test reads the final texts.
class LayoutScreen : public InvoiceScreen
{
public:
    bool previewInvoice(Report &report, QString *) override
    {
        layouts << layoutReport(report);
        return true;
    }
    bool printInvoice(Report &report, QString *) override
    {
        layouts << layoutReport(report);
        return true;
    }
    // One entry for each preview or print call, in call order; laidOut insists on exactly one.
    QList<ReportLayout> layouts;
};

// Items of a laid-out page by name (the last band with that item wins,
// so a detail item gives the last shift's).
QHash<QString, QString> texts(const ReportLayout &layout)
{
    // QHash::insert replaces the text already under a name, which is what lets the last band win.
    // An item that was not placed has no key at all, so a test can tell an item that is hidden
    // from one printed with empty text.
    QHash<QString, QString> result;
    for (const PlacedPage &page : layout.pages)
        for (const PlacedBand &band : page.bands)
            for (const PlacedItem &item : band.items)
                result.insert(item.name, item.text);
    return result;
}

// The texts of one item, one for each detail band in page order, so index 0 is the first shift
// printed. An empty cell stays in the list as an empty string and keeps the later indexes in step.
// The name must be an item the detail bands carry.
QStringList detailTexts(const ReportLayout &layout, const QString &name)
{
    QStringList result;
    for (const PlacedPage &page : layout.pages)
        for (const PlacedBand *band : page.bandsOf(BandKind::Detail))
            result << band->item(name)->text;
    return result;
}

} // namespace

// Each test fills a new store through the fixture, adjusts m_state, and then runs OutputInvoice
// through output. Most read the resulting texts from laidOut, which prints to a LayoutScreen;
// pdfPlacesItems reads a real PDF back instead. Settings have to be changed before the output
// call, since that is when m_state is handed over.
class TestInvoice : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the run, which is why init gives each store a file name of its own.
    QTemporaryDir m_dir;
    // Passed to the constructor of each store, and declared before m_store so that it is destroyed
    // after it.
    RecordingMessageService m_messages;
    std::unique_ptr<PaymentStore> m_store;
    MainState m_state;

    // The fixture refers to the current store, so it must not be kept beyond the test that made
    // it. Its data set is by default 03_2006, the one init puts in m_state; the two have to agree
    // or output finds no contractor.
    InvoiceFixture fixture() { return InvoiceFixture{*m_store}; }

    // Finds the contractor's record and shifts in the current data set and passes both to
    // OutputInvoice. The form belongs to the caller, so one form can serve several outputs in a
    // row, as failureKeepsTheNextInvoiceIntact needs. An unknown id is a mistake in the test
    // itself and ends the program.
    InvoiceOutcome output(const QString &id, InvoiceOutput kind, const InvoiceTargets &targets, TfrmPrint &form)
    {
        QSqlRecord header;
        QString error;
        if (!findContractor(*m_store, m_state.CurrentDataSet, id, &header, &error))
            qFatal("no contractor %s", qPrintable(id));
        QSqlQuery shifts = shiftQuery(*m_store, m_state.CurrentDataSet, id, &error);
        return OutputInvoice(form, header, shifts, m_state, kind, targets);
    }

    // Prints to a LayoutScreen and returns the layout it recorded. It uses a new form each time,
    // so nothing carries over from an earlier invoice.
    ReportLayout laidOut(const QString &id)
    {
        LayoutScreen screen;
        InvoiceTargets targets;
        targets.screen = &screen;
        TfrmPrint form;
        const InvoiceOutcome outcome = output(id, InvoiceOutput::Print, targets, form);
        // qFatal rather than QVERIFY, because QVERIFY leaves by a plain return and cannot stand in
        // a function that returns a value.
        if (!outcome.ok() || screen.layouts.size() != 1)
            qFatal("not laid out: %s", qPrintable(outcome.reason));
        return screen.layouts.first();
    }

    // Call it before the output. Of the six lines the first prints as lblName and the other five,
    // joined by line breaks, as lblAddress; the contractor's own name and address then move to
    // qrPaymentTo.
    void setProForma()
    {
        m_state.settings.ProFormaMode = true;
        m_state.settings.ProFormaLines = {QStringLiteral("Eastmarch OOH"), QStringLiteral("Accounts"),
                                          QStringLiteral("1 Market Street"), QStringLiteral("Wrenford"),
                                          QStringLiteral("Eastmarch"), QStringLiteral("XK4 1AA")};
    }

private Q_SLOTS:
    // QtTest runs this before each test function and again before each data row, so no row sees
    // the shifts or settings of another.
    void init()
    {
        // The invoice prints the current date; with the clock fixed the tests can expect
        // 05/04/2006.
        ReportClock::setNow(QDateTime(QDate(2006, 4, 5), QTime(9, 30)));
        m_store = std::make_unique<PaymentStore>(m_messages);
        QString error;
        // Keeps its value between calls, giving store1.db, store2.db and so on, so that no test
        // opens a file an earlier one has filled.
        static int count = 0;
        QVERIFY2(m_store->open(m_dir.filePath(QStringLiteral("store%1.db").arg(++count)), &error), qPrintable(error));
        m_state = MainState{};
        m_state.CurrentDataSet = QStringLiteral("03_2006");
        m_state.CurrentLabel = QStringLiteral("March 2006");
        m_state.settings.LayoutName = QStringLiteral("Vor Out of Hours");
        m_state.settings.LayoutAddress = QStringLiteral("1 High Street, Townley");
        m_state.settings.LayoutTelephone = QStringLiteral("Telephone 01234 567890");
        // The rate behind the expected sums: 6% of a 1000.00 fee is 60.00.
        m_state.settings.DefaultSuperannuation = 6.0;
        m_state.settings.DefaultEmployerannuation = 14.0;
        // Assigned in place, after the store is open: the object the store was given stays the
        // same one, and anything recorded during opening is dropped.
        m_messages = RecordingMessageService();
    }

    void cleanup()
    {
        m_store.reset();
        ReportClock::setNow(QDateTime());
    }

    // pdftotext -bbox gives each word's box; every item checked stands
    // within half a millimetre of its place in the layout table.
    void pdfPlacesItems_data()
    {
        QTest::addColumn<bool>("proForma");
        QTest::newRow("standard") << false;
        QTest::newRow("pro-forma") << true;
    }
    void pdfPlacesItems()
    {
        if (pdftotextPath().isEmpty())
            QSKIP("pdftotext is not installed");
        QFETCH(bool, proForma);
        if (proForma)
            setProForma();
        InvoiceFixture f = fixture();
        f.contractor(QStringLiteral("A1"), QStringLiteral("Brown"));
        // The adjustment is 1 x 95.00 x 90 / 60 = 142.50, which makes the net 855.00 + 142.50 =
        // 997.50, and 6% of that is 59.85. The table below looks for these three figures.
        f.shift(QStringLiteral("A1"), 855.0, 1, 90, 95.0, QStringLiteral("Extra hour"));

        TfrmPrint form;
        InvoiceTargets targets;
        targets.pdfPath = m_dir.filePath(QStringLiteral("invoice.pdf"));
        QVERIFY(output(QStringLiteral("A1"), InvoiceOutput::Pdf, targets, form).ok());

        QList<PdfWord> read;
        QString error;
        QVERIFY2(pdfWords(targets.pdfPath, &read, nullptr, &error), qPrintable(error));
        QMultiHash<QString, PdfWord> words;
        for (const PdfWord &w : read)
            words.insert(w.text, w);
        // Word boxes are measured from the edge of the page, the table from the printable area;
        // the margin is the difference on both axes.
        const double margin = 12.7;
        // How much taller the title band is in the pro-forma layout; everything below it moves
        // down by as much, and so do the name and date lines within it.
        const double shift = proForma ? 31.75 : 0.0;
        const double titleHeight = 72.55 + shift;
        // Below the title come the column headings (4.13) and one shift (8.26), so the summary
        // starts at 84.94, or at 116.69 for pro-forma. A second shift in this test would push it
        // lower.
        const double summaryTop = titleHeight + 4.13 + 8.26;
        // word, which edge (left or right), where (mm from the printable
        // area's left), top (mm from the printable area's top)
        struct Place { const char *word; bool right; double x; double top; };
        // A negative x means that only the height is checked. Figures are checked by their right
        // edge, since their left edge depends on how many digits they have. The line starting with
        // "Shift" has two heights of its own, because it moves by 30.5 between the layouts and not
        // by the 31.75 of the others.
        const QList<Place> places = {
            {"To:", false, 0.0, 21.1 + shift},
            {"Date:", false, -1, 21.1 + shift},       // right-aligned: checked by its date below
            {"05/04/2006", true, 184.6, 21.1 + shift},
            {"Shift", false, -1, (proForma ? 91.6 : 61.1)},
            {"Location", false, 17.5, titleHeight},
            {"Rate", false, 76.7, titleHeight},
            {"Fee", true, 95.3, titleHeight},
            {"Adjustments", true, 118.4, titleHeight},
            {"01/03/2006", false, 0.0, titleHeight + 4.13 + 2.0},
            {"142.50", true, 96.6 + 12.9, titleHeight + 4.13 + 2.0},
            {"997.50", true, 184.6, titleHeight + 4.13 + 2.0},
            {"Payment", false, -1, summaryTop + 27.6},
            {"59.85", true, 184.6, summaryTop + 14.9},
        };
        for (const Place &p : places) {
            const QString word = QString::fromLatin1(p.word);
            QVERIFY2(words.contains(word), p.word);
            bool found = false;
            QStringList seen;
            // A word such as "Shift" or "Payment" can stand in several places, so one occurrence
            // in the right place is enough; the positions of all of them go into the failure
            // message.
            for (const PdfWord &w : words.values(word)) {
                const double x = (p.right ? w.right : w.left) - margin;
                const double top = w.top - margin;
                seen << QStringLiteral("(%1, %2)").arg(x).arg(top);
                if ((p.x < 0 || qAbs(x - p.x) < 0.5) && qAbs(top - p.top) < 0.5)
                    found = true;
            }
            QVERIFY2(found, qPrintable(QStringLiteral("%1 at %2").arg(word, seen.join(u' '))));
        }
        // The letterhead only in the standard layout; the payee block, at
        // the summary's left, only in the pro-forma one.
        QCOMPARE(words.contains(QStringLiteral("Townley")), !proForma);
        QCOMPARE(words.contains(QStringLiteral("Accounts")), proForma);
        // The contractor's town must appear once only: in the address at the top of the standard
        // layout, or in the payee block of the pro-forma one.
        const QList<PdfWord> town = words.values(QStringLiteral("Kelsbury"));
        QCOMPARE(town.size(), 1);
        if (proForma)
            QVERIFY(qAbs(town.first().left - margin) < 0.5 && town.first().top - margin > summaryTop);
        else
            QVERIFY(qAbs(town.first().left - margin - 10.6) < 0.5);
    }

    // What each edge case prints: the laid-out texts of the named items,
    // and the summary items that must not print at all.
    void edgeCases_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<Texts>("expected");
        // Items that must be missing from the layout altogether. An item expected to print with no
        // text belongs in expected, with an empty string.
        QTest::addColumn<QStringList>("hidden");
        QTest::newRow("no shifts") << QStringLiteral("noShifts")
                                   << Texts{{"lblTotal", "0.00"}, {"lblSuper", "0.00"}, {"lblNet", "0.00"},
                                            {"QRLabel12", "Total"}, {"lblSuperText", "Supperanuuation"}}
                                   << QStringList{"lblExtraText", "lblExtra"};
        // This row and the next differ by a single space in add2: one blank removes the line, an
        // empty value keeps it as an empty line.
        QTest::newRow("add2 one blank drops out")
            << QStringLiteral("add2Blank")
            << Texts{{"lblAddress", "1 Mill Lane\nKelsbury\nEastmarch\nXK7 2LD"}, {"qrPaymentTo", ""}} << QStringList{};
        QTest::newRow("add2 empty leaves a line")
            << QStringLiteral("add2Empty") << Texts{{"lblAddress", "1 Mill Lane\n\nKelsbury\nEastmarch\nXK7 2LD"}}
            << QStringList{};
        // Paid gross, the 60.00 is shown but not deducted, so the net stays at the full 1000.00.
        QTest::newRow("solo, paid gross")
            << QStringLiteral("payGross")
            << Texts{{"QRLabel13", "GROSS Payment"}, {"lblNet", "1000.00"}, {"lblSuper", "60.00"},
                     {"lblSuperText", "Superannuation"}, {"lblExtraText", "Additional Contrib @ 6.00%"},
                     {"lblExtra", "60.00"}}
            << QStringList{};
        // Solo mode is on but the contractor is marked out of it: the superannuation lines still
        // print, at 0.00, and nothing comes off the fee.
        QTest::newRow("solo, no-Solo contractor")
            << QStringLiteral("noSolo")
            << Texts{{"lblTotal", "1000.00"}, {"lblSuper", "0.00"}, {"lblExtra", "0.00"}, {"lblNet", "1000.00"},
                     {"QRLabel13", "Net Payment"}}
            << QStringList{};
        // A rate of zero takes away the net lines as well, leaving the total alone.
        QTest::newRow("no superannuation")
            << QStringLiteral("noSuperannuation") << Texts{{"lblTotal", "1000.00"}}
            << QStringList{"lblSuperText", "lblSuper", "lblExtraText", "lblExtra", "QRLabel13", "lblNet"};
        // The fixture writes each shift with a nonsuperfee of 0, hence the 0.00.
        QTest::newRow("part superannuation")
            << QStringLiteral("partSuperannuation")
            << Texts{{"QRLabel12", "Total Superannuable"}, {"QRLabel7", "Total Non-Superannuable"},
                     {"lblNonSuperannuable", "0.00"}}
            << QStringList{};
        QTest::newRow("pro-forma")
            << QStringLiteral("proForma")
            << Texts{{"Header1", ""}, {"Header2", ""}, {"Header3", ""}, {"lblName", "Eastmarch OOH"},
                     {"lblAddress", "Accounts\n1 Market Street\nWrenford\nEastmarch\nXK4 1AA"},
                     {"qrPaymentTo", "Dr Ann Brown\n1 Mill Lane\nQuarry Road\nKelsbury\nEastmarch\nXK7 2LD"},
                     {"lblLabel", "Shift Payment for March 2006"}}
            << QStringList{};
        QTest::newRow("standard")
            << QStringLiteral("standard")
            << Texts{{"Header1", "Vor Out of Hours"}, {"lblName", "Dr Ann Brown"}, {"qrPaymentTo", ""},
                     {"QRSysData1", "Date: 05/04/2006"}}
            << QStringList{};
    }
    void edgeCases()
    {
        QFETCH(QString, setup);
        QFETCH(Texts, expected);
        QFETCH(QStringList, hidden);
        InvoiceFixture f = fixture();
        InvoiceFixture::Contractor c;
        c.id = QStringLiteral("A1");
        c.sname = QStringLiteral("Brown");
        if (setup == QLatin1String("add2Blank"))
            c.add2 = QStringLiteral(" ");
        if (setup == QLatin1String("add2Empty"))
            c.add2 = QString();
        if (setup == QLatin1String("payGross") || setup == QLatin1String("noSolo"))
            m_state.settings.SoloMode = true;
        if (setup == QLatin1String("payGross"))
            c.paygross = QStringLiteral("Y");
        if (setup == QLatin1String("noSolo"))
            c.nosolo = QStringLiteral("Y");
        if (setup == QLatin1String("noSuperannuation"))
            m_state.settings.DefaultSuperannuation = 0.0;
        if (setup == QLatin1String("partSuperannuation"))
            m_state.settings.PartSuperannuationMode = true;
        if (setup == QLatin1String("proForma"))
            setProForma();
        f.contractor(c);
        if (setup != QLatin1String("noShifts"))
            f.shift(QStringLiteral("A1"), 1000.0);

        const ReportLayout layout = laidOut(QStringLiteral("A1"));
        const QHash<QString, QString> printed = texts(layout);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // Checked first because value() gives an empty string for a missing item, which would
            // pass as an expected empty text.
            QVERIFY2(printed.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(printed.value(it.key()), it.value());
        }
        for (const QString &name : hidden)
            QVERIFY2(!printed.contains(name), qPrintable(name));
        QCOMPARE(layout.pages.first().bandsOf(BandKind::Detail).size(), setup == QLatin1String("noShifts") ? 0 : 1);
    }

    // Money in the detail band: stored numbers written with "%0.2f"; an
    // adjustment of 0 prints an empty cell, any other its amount.
    void detailMoney()
    {
        InvoiceFixture f = fixture();
        f.contractor(QStringLiteral("A1"), QStringLiteral("Brown"));
        f.shift(QStringLiteral("A1"), 855.0);
        f.shift(QStringLiteral("A1"), 100.0, 1, 90, 70.5);   // 105.75, not 105 of whole-minute division
        // -1 x 60.00 x 30 / 60 = -30.00, so the net is 70.00.
        f.shift(QStringLiteral("A1"), 100.0, -1, 30, 60.0);  // a deduction
        const ReportLayout layout = laidOut(QStringLiteral("A1"));
        QCOMPARE(detailTexts(layout, QStringLiteral("Adjustment")),
                 (QStringList{QString(), QStringLiteral("105.75"), QStringLiteral("-30.00")}));
        QCOMPARE(detailTexts(layout, QStringLiteral("Net")),
                 (QStringList{QStringLiteral("855.00"), QStringLiteral("205.75"), QStringLiteral("70.00")}));
        // The shift's own rate, which the fixture sets to 90, not the adjustment rate passed to
        // shift().
        QCOMPARE(detailTexts(layout, QStringLiteral("Rate")).value(0), QStringLiteral("90.00"));
        QCOMPARE(detailTexts(layout, QStringLiteral("Shift_Date")).value(0), QStringLiteral("01/03/2006"));
        // The total adds up the nets, adjustments included: 855.00 + 205.75 + 70.00.
        QCOMPARE(texts(layout).value(QStringLiteral("lblTotal")), QStringLiteral("1130.75"));
    }

    // A failed output shows "Error in query: %s" with the statement, and the
    // next invoice of the same report is laid out as the first was.
    void failureKeepsTheNextInvoiceIntact()
    {
        // Pro-forma mode is what makes this test tell anything: it stretches the title band and
        // moves its items for the output, and that has to be undone even when the output fails.
        setProForma();
        InvoiceFixture f = fixture();
        f.contractor(QStringLiteral("A1"), QStringLiteral("Brown"));
        f.contractor(QStringLiteral("A2"), QStringLiteral("Cole"));
        TfrmPrint form;
        InvoiceTargets targets;
        // The folder does not exist, so the PDF cannot be created.
        targets.pdfPath = m_dir.filePath(QStringLiteral("no/such/folder/invoice.pdf"));
        const InvoiceOutcome failed = output(QStringLiteral("A1"), InvoiceOutput::Pdf, targets, form);
        QCOMPARE(failed.kind, InvoiceOutcome::Failed);
        QCOMPARE(failed.message, QStringLiteral("Error in query: ") + shiftQueryStatement());
        // After the failure the report is back at its standard measures, though the settings still
        // ask for pro-forma.
        QCOMPARE(form.report.band(BandKind::Title).height, TfrmPrint::kTitleHeight);
        QCOMPARE(form.report.item(QStringLiteral("lblName"))->top, 21.1);

        LayoutScreen screen;
        targets.screen = &screen;
        QVERIFY(output(QStringLiteral("A2"), InvoiceOutput::Print, targets, form).ok());
        const PlacedBand *title = screen.layouts.first().pages.first().bandsOf(BandKind::Title).first();
        // Stretched once, not twice. Had the first invoice's change remained, lblName would stand
        // at 21.1 + 2 x 31.75 = 84.6 instead of 52.85.
        QCOMPARE(title->height, TfrmPrint::kTitleHeight + TfrmPrint::kProFormaExtra);
        QVERIFY(qAbs(title->item(QStringLiteral("lblName"))->rect.top() - (21.1 + 31.75)) < 1e-9);
        // 104.30 is measured from the edge of the page; less the margin it is 91.6, the height
        // pdfPlacesItems expects for the same line.
        QCOMPARE(title->item(QStringLiteral("lblLabel"))->rect.top(), 104.30 - 12.7);
    }

    void attachmentNames()
    {
        QCOMPARE(invoicePdfName(QStringLiteral("Brown"), QStringLiteral("03_2006")), QStringLiteral("Brown_03_2006.pdf"));
        QCOMPARE(soloPdfName(QStringLiteral("Brown"), QStringLiteral("03_2006")),
                 QStringLiteral("Brown_Solo_03_2006.pdf"));
        // The slash in the surname becomes an underscore, as it would otherwise be read as a
        // folder separator.
        QCOMPARE(invoiceFileName(QStringLiteral("41"), QStringLiteral("A/B"), QStringLiteral("03_2006")),
                 QStringLiteral("41_A_B_03_2006.pdf"));
    }

    // The working folder is the user's alone and goes with its files.
    void workFolderIsPrivateAndRemoved()
    {
        // Kept outside the inner block, so the path can still be tested once the folder object is
        // gone.
        QString path;
        {
            InvoiceWorkFolder folder;
            QVERIFY2(folder.isValid(), qPrintable(folder.error()));
            path = folder.path();
            // Masks out the owner's own rights; what is left, the group's and everyone else's,
            // must be none.
            QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther
                                                      | QFileDevice::WriteGroup | QFileDevice::WriteOther
                                                      | QFileDevice::ExeGroup | QFileDevice::ExeOther),
                     QFileDevice::Permissions());
            // Puts a file in the folder, so that the removal is tested on one that is not empty.
            // Declared after folder, it is closed before the folder is removed.
            QFile file(folder.invoicePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF");
        }
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_MAIN(TestInvoice)
#include "tst_invoice.moc"
