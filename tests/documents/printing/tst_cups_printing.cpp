// Printing through a real CUPS queue: the summaries and the GP Solo form go
// to the cups-pdf virtual printer that scripts/test.sh sets up
// (VOR_TEST_PRINTER, its PDFs in VOR_TEST_PRINTER_OUT), and the PDF the queue
// writes has the pages and the text of the document. Without that queue every
// case is skipped with a message.

#include "payments/state/MainState.h"
#include "payments/ui/preview/PrinterChoice.h"
#include "payments/ui/preview/SummaryCommands.h"
#include "payments/ui/solo/SoloFormOutput.h"
#include "tests/documents/summary/SummaryFixture.h"
#include "tests/support/PdfWords.h"
#include "tests/support/RecordingMessageService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the queue wrote for one job.
struct PrintedPdf
{
    QString path;
    int pages = 0;
    // If the pattern does not match the pdfinfo output, this stays empty and the caller's
    // comparison with the A4 text fails.
    QString pageSize;     // pdfinfo's "Page size", e.g. "595 x 842 pts (A4)"
    // The heading runs across the paper (false) or up it, as a landscape
    // report comes out of a printer loaded with portrait paper (true).
    bool turned = false;
    QString text;
};

// Gives bare file names, not paths, so a listing taken before a job can be subtracted from a later
// one by name.
QStringList pdfsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

// Waits up to a minute for a PDF the folder did not hold before, written
// whole (pdfinfo reads it and its size has settled).
bool waitForNewPdf(const QString &folder, const QStringList &before, PrintedPdf *printed, QString *why)
{
    QElapsedTimer waited;
    waited.start();
    // Starts at a value no file size can have, so the first look never counts as settled. A file
    // needs the same non-zero size on two polls running: sizes 0, 4096, 9000, 9000 are accepted on
    // the fourth.
    qint64 lastSize = -1;
    while (waited.elapsed() < 60000) {
        QTest::qWait(250);
        QStringList now = pdfsIn(folder);
        for (const QString &old : before)
            now.removeAll(old);
        if (now.isEmpty())
            continue;
        // With two new files there is no telling which belongs to this job, so the wait ends at
        // once instead of running out the minute.
        if (now.size() > 1) {
            *why = QStringLiteral("more than one new PDF: %1").arg(now.join(QStringLiteral(", ")));
            return false;
        }
        const QString path = QDir(folder).filePath(now.first());
        const qint64 size = QFileInfo(path).size();
        if (size == 0 || size != lastSize) {
            lastSize = size;
            continue;
        }
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {path});
        // A failure here only means trying again. lastSize already equals the size, so the next
        // poll goes straight back to pdfinfo unless the file has grown.
        if (!info.waitForFinished(10000) || info.exitCode() != 0)
            continue;
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        printed->path = path;
        printed->pageSize = QRegularExpression(QStringLiteral("Page size:\\s+(.*)\n")).match(out).captured(1).trimmed();
        printed->text = pdfLayoutText(path, &printed->pages);
        // The word "Summary" of the heading on page 1: taller than wide when turned.
        QProcess boxes;
        // -bbox gives each word with the corners of its box, -f 1 -l 1 keeps to the first page,
        // and the final dash sends the result to standard output.
        boxes.start(pdftotextPath(), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                      QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")});
        boxes.waitForFinished(10000);
        // Groups 1 to 4 are xMin, yMin, xMax and yMax. The angle brackets make it match the whole
        // word, and the first hit on the page is the one used.
        const QRegularExpressionMatch word =
            QRegularExpression(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\""
                                              " yMax=\"([\\d.]+)\">(Summary|SOLO)<"))
                .match(QString::fromUtf8(boxes.readAllStandardOutput()));
        // Compares height with width: a box from (100, 50) to (160, 62) is 60 wide and 12 high, so
        // not turned, while one 12 wide and 60 high is. No match gives false.
        printed->turned = word.hasMatch()
            && word.captured(4).toDouble() - word.captured(2).toDouble()
                > word.captured(3).toDouble() - word.captured(1).toDouble();
        return true;
    }
    *why = QStringLiteral("no PDF from the queue within a minute");
    return false;
}

} // namespace

// Both printing cases depend on the queue chosen in initTestCase, and a skip there skips them too.
// The summary case also uses the shared store and state, while the Solo form case builds its own
// state and messages.
class TestCupsPrinting : public QObject
{
    Q_OBJECT

private:
    QString m_queue;
    QString m_out;
    // Declared before m_store, so it is destroyed after it: the database object goes before the
    // folder that holds its file.
    QTemporaryDir m_dir;
    RecordingMessageService m_messages;
    std::unique_ptr<PaymentStore> m_store;
    MainState m_state;

private Q_SLOTS:
    void initTestCase()
    {
        m_queue = qEnvironmentVariable("VOR_TEST_PRINTER");
        m_out = qEnvironmentVariable("VOR_TEST_PRINTER_OUT");
        if (m_queue.isEmpty() || m_out.isEmpty())
            QSKIP("No CUPS test queue (VOR_TEST_PRINTER): scripts/test.sh sets one up where CUPS can run.");
        if (pdftotextPath().isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        // The script said the queue is there: not finding it is a failure.
        QVERIFY2(!QPrinterInfo::printerInfo(m_queue).isNull(),
                 qPrintable(QStringLiteral("the queue %1 is not known to CUPS").arg(m_queue)));
        // The printing calls below are given no printer name, so this choice is what directs them
        // to the test queue.
        setChosenPrinterName(m_queue);

        m_store = std::make_unique<PaymentStore>(m_messages);
        QString error;
        QVERIFY2(m_store->open(m_dir.filePath(QStringLiteral("p.db")), &error), qPrintable(error));
        SummaryFixture f{*m_store};
        f.label(QStringLiteral("March 2006"));
        // Numbers are padded to three digits, so i = 7 gives P007 and Name007 and text order
        // equals number order. The first 25 get A and the other 25 get B. The summary case expects
        // these 50 to fill exactly two pages.
        for (int i = 0; i < 50; ++i) {
            const QString id = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
            f.contractor(id, QStringLiteral("Name%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("X"), 1.0,
                         i < 25 ? QStringLiteral("A") : QStringLiteral("B"));
            f.shift(id, 10.0, 0, 0, 0.0, 10.0);
        }
        m_state.CurrentDataSet = f.dataSet;
        m_state.CurrentLabel = QStringLiteral("March 2006");
    }

    void cleanupTestCase() { setChosenPrinterName(QString()); }

    // The second column is the expected direction of the heading: upright for the payments
    // summary, up the paper for the Solo one.
    void summaryPrintsThroughTheQueue_data()
    {
        QTest::addColumn<bool>("solo");
        QTest::addColumn<bool>("turned");
        QTest::newRow("payments summary") << false << false;
        QTest::newRow("Solo summary") << true << true;
    }

    void summaryPrintsThroughTheQueue()
    {
        QFETCH(bool, solo);
        QFETCH(bool, turned);
        // m_state and m_messages outlive a row, so both are set afresh here; otherwise a row would
        // inherit the mode and messages of the one before.
        m_state.settings.SoloMode = solo;
        m_messages.shown.clear();
        // Must be listed before printing, or the new PDF could be taken for an old one and the
        // wait would time out.
        const QStringList before = pdfsIn(m_out);
        printSummary(nullptr, m_state, *m_store, m_messages);
        // Checked before the wait, so a reported problem shows its own text instead of a timeout a
        // minute later.
        QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.join(QLatin1Char('\n'))));

        PrintedPdf pdf;
        QString why;
        QVERIFY2(waitForNewPdf(m_out, before, &pdf, &why), qPrintable(why));
        QCOMPARE(pdf.pages, 2);
        // Holds for the turned row as well: the sheet stays portrait and only the content is
        // rotated.
        QCOMPARE(pdf.pageSize, QStringLiteral("595 x 842 pts (A4)"));
        QCOMPARE(pdf.turned, turned);
        QVERIFY2(pdf.text.contains(QStringLiteral("Payment's Summary for March 2006")), qPrintable(pdf.text));
        // First and last contractor, one on each page.
        const QStringList pages = pdf.text.split(QLatin1Char('\f'));
        // pdftotext ends each page with a form feed, hence the split. value() gives an empty
        // string for a missing page, so the check fails instead of reading out of range.
        QVERIFY2(pages.value(0).contains(QStringLiteral("Name000")), qPrintable(pages.value(0)));
        QVERIFY2(pages.value(1).contains(QStringLiteral("Name049")), qPrintable(pages.value(1)));
    }

    void soloFormPrintsThroughTheQueue()
    {
        QSqlRecord header;
        const QList<QPair<const char *, const char *>> values = {
            {"DataSet", "OCT2026"}, {"id", "GP12"},      {"fname", "John"},   {"sname", "Smith"},
            {"nino", "AB123456C"},  {"nhspsno", "1234"}, {"pct", "Vor PCT"}, {"nosolo", ""}};
        for (const auto &[name, value] : values) {
            QSqlField field(QString::fromLatin1(name), QMetaType(QMetaType::QString));
            field.setValue(QString::fromLatin1(value));
            header.append(field);
        }
        // The figures agree with each other: 195.00 - 11.70 - 3.90 = 179.40, and 27.30 is 14% of
        // 195.00, the rate set in the state below.
        SoloAmounts amounts;
        amounts.pay = 195.0;
        amounts.superannuation = 11.70;
        amounts.additional = 3.90;
        amounts.net = 179.40;
        amounts.employer = 27.30;
        MainState state;
        state.CurrentLabel = QStringLiteral("October 2026");
        state.settings.DefaultEmployerannuation = 14.0;

        RecordingMessageService messages;
        SoloForms forms(messages);
        const QStringList before = pdfsIn(m_out);
        QString error;
        // The only call between the listing and the wait, so filling the form is also what sends
        // it to the queue.
        QVERIFY2(forms.fill(QString(), header, amounts, state, &error), qPrintable(error));

        PrintedPdf pdf;
        QString why;
        QVERIFY2(waitForNewPdf(m_out, before, &pdf, &why), qPrintable(why));
        QCOMPARE(pdf.pages, 1);
        QCOMPARE(pdf.pageSize, QStringLiteral("595 x 842 pts (A4)"));
        QVERIFY(!pdf.turned);
        // 42.90 is set nowhere above: it is the sum of the three contributions, 11.70 + 3.90 +
        // 27.30, so finding it shows that the total reached the paper.
        for (const QString &text : {QStringLiteral("GP SOLO"), QStringLiteral("Smith"), QStringLiteral("42.90")})
            QVERIFY2(pdf.text.contains(text), qPrintable(text + QStringLiteral(" not in:\n") + pdf.text));
        QVERIFY(messages.shown.isEmpty());
    }
};

// Supplies main() with the application object that printing needs. The moc file is included after
// it because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestCupsPrinting)
#include "tst_cups_printing.moc"
