/*
 * Runs FillSoloForm from its arguments to its output: a PDF when a path is given, a report handed
 * to a SoloFormScreen when the path is empty. For the PDF, formWords writes a form and reads back
 * its words with their places, and the tests compare these with the expected texts; they are
 * skipped where pdftotext is missing. For the screen, RecordingScreen lays out the report it gets
 * and keeps what the test wants to see. The failure tests check the false result together with the
 * error text, and those that name a file also check that none was left behind.
 */
#include "payments/documents/report/ReportLayout.h"
#include "payments/documents/solo/SoloForm.h"
#include "payments/state/MainState.h"
#include "tests/support/PdfWords.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The GP Solo form as written to PDF: one page, every text where the form
// has it, the filled fields in their boxes, and failures reaching the caller.
// Places are read back from the PDF with pdftotext -bbox.

namespace {

// Expected places are measured from the margins, the places read from the PDF from the corner of
// the page; standsAt adds the margins. A field expected at 67.3, 36.2 is therefore looked for at
// 80.0, 42.55.
constexpr double kLeftMargin = 12.7;
constexpr double kTopMargin = 6.35;
constexpr double kTolerance = 0.5; // mm

using Word = PdfWord;

MainState stateFor(double employerRate)
{
    MainState s;
    // Not a real month, so finding it on the page shows that the label is copied as it is and not
    // built from a date.
    s.CurrentLabel = QStringLiteral("Octember 2026");
    s.settings.SoloMode = true;
    s.settings.DefaultSuperannuation = 6;
    s.settings.DefaultEmployerannuation = employerRate;
    s.settings.SoloAuthority = QStringLiteral("VORAUTHORITY");
    s.settings.SoloEACode = QStringLiteral("X999");
    return s;
}

// Distinct texts, so each field can be found on the page by its words.
SoloContractor contractor()
{
    // The third text has eleven different characters for nine squares: Q lands in square 1, T in 5
    // and O in 9, while P and Z are cut.
    return {QStringLiteral("Jonquil"), QStringLiteral("Smithers"), QStringLiteral("QWERTYUIOPZ"),
            QStringLiteral("7654321"), QStringLiteral("Northvale")};
}

// Box G comes from D, E and F: 71.70 + 23.90 + 167.30 = 262.90. The employer amount fits 14 %, yet
// it is used unchanged for the 7 % form too, since the rate in the state picks the form and not
// the amounts.
SoloAmounts amounts()
{
    SoloAmounts a;
    a.pay = 1195.0;
    a.superannuation = 71.70;
    a.additional = 23.90;
    a.net = 1099.40;
    a.employer = 167.30;
    return a;
}

// Collects what FillSoloForm hands over for preview or print.
class RecordingScreen : public SoloFormScreen
{
public:
    // The report is laid out during the call and just plain values are kept, so the tests do not
    // depend on how long the report lives.
    bool showSoloForm(Report &report, SoloFormKind kind, QString *error) override
    {
        ++calls;
        shownKind = kind;
        const ReportLayout layout = layoutReport(report);
        pages = int(layout.pages.size());
        if (!layout.pages.isEmpty())
            if (const PlacedItem *g = layout.pages.first().bands.first().item(QStringLiteral("qrValG")))
                boxG = g->text;
        // Fails after recording, not before, so a test can still see which form a failing call was
        // given.
        if (!failWith.isEmpty())
            *error = failWith;
        return failWith.isEmpty();
    }
    int calls = 0;
    // The first recorded call is expected to give HPSS, so starting from the other kind shows that
    // the value really came from the call.
    SoloFormKind shownKind = SoloFormKind::NhsPensionScheme;
    int pages = 0;
    QString boxG;
    QString failWith;
};

} // namespace

class SoloFormTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_pdftotext;

    // Writes the form for the given employer rate and returns its words.
    QList<Word> formWords(double employerRate, int *pageCount = nullptr)
    {
        const QString path = m_dir.filePath(QStringLiteral("form-%1.pdf").arg(employerRate));
        QString error;
        // Failures end as a warning here and not in QVERIFY, because that macro returns without a
        // value and this function has one to give. The caller then fails for want of words.
        if (!FillSoloForm(path, contractor(), amounts(), stateFor(employerRate), nullptr, &error)) {
            qWarning() << error;
            return {};
        }
        QList<Word> words;
        if (!pdfWords(path, &words, pageCount, &error))
            qWarning() << error;
        return words;
    }

    // True when the words starting at a place (band mm) read text.
    static bool standsAt(const QList<Word> &words, const QString &text, double left, double top, QString *seen)
    {
        // pdftotext gives single words, so the text is cut at its spaces and runs of spaces do not
        // matter. It must hold at least one word, since first() is called on the result.
        const QStringList wanted = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int i = 0; i < words.size(); ++i) {
            const Word &w = words.at(i);
            if (w.text != wanted.first())
                continue;
            *seen += QStringLiteral(" [%1 at %2,%3]").arg(w.text).arg(w.left - kLeftMargin).arg(w.top - kTopMargin);
            // One word can stand in several places, as NIL does in box B and in its note, so a
            // wrong place moves on to the next match. The places noted in seen have the margins
            // taken off, so they can be compared directly with the numbers in the rows.
            if (std::abs(w.left - (kLeftMargin + left)) > kTolerance || std::abs(w.top - (kTopMargin + top)) > kTolerance)
                continue;
            // With too few words left this is false from the start, which keeps the loop below
            // from reading past the end of the list.
            bool all = i + wanted.size() <= words.size();
            // The whole text on one line.
            for (int k = 1; all && k < wanted.size(); ++k)
                all = words.at(i + k).text == wanted.at(k) && std::abs(words.at(i + k).top - w.top) < kTolerance;
            if (all)
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_pdftotext = pdftotextPath();
    }

    // Places from the printed form, read back from the PDF. Two forms
    // differ only in the authority and code fields and their own texts.
    void textsStandWhereTheFormHasThem_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("top");
        for (double rate : {14.0, 7.0}) {
            const char *form = rate > 10 ? "NHS" : "HPSS";
            auto row = [&](const char *what, const QString &text, double left, double top) {
                QTest::addRow("%s %s", form, what) << rate << text << left << top;
            };
            // Filled fields.
            row("qrName", QStringLiteral("Jonquil Smithers"), 67.3, 36.2);
            // The squares are 6.9 mm apart: 66.0 + 4 x 6.9 = 93.6 for the fifth and 66.0 + 8 x 6.9
            // = 121.2 for the ninth, so first, middle and last fix the whole row.
            row("qrNHS1", QStringLiteral("Q"), 66.0, 44.5);
            row("qrNHS5", QStringLiteral("T"), 93.6, 44.5);
            row("qrNHS9", QStringLiteral("O"), 121.2, 44.5);
            // Single spaces are enough here although the field has two on each side of the slash,
            // because standsAt compares word by word.
            row("qrNHSPS_No", (rate > 10 ? QStringLiteral("SD / ") : QStringLiteral("SB / ")) + "7654321", 67.3, 52.4);
            row("qrHostPCT", QStringLiteral("Northvale"), 67.3, 60.3);
            row("qrMonthName", QStringLiteral("Octember 2026"), 96.5, 121.9);
            row("qrValA", QStringLiteral("1195.00"), 133.3, 131.1);
            row("qrValB", QStringLiteral("NIL"), 133.3, 139.5);
            row("qrValC", QStringLiteral("1195.00"), 133.3, 148.6);
            row("qrValD", QStringLiteral("71.70"), 133.3, 157.3);
            row("qrValE", QStringLiteral("23.90"), 133.3, 166.1);
            row("qrValF", QStringLiteral("167.30"), 133.3, 175.4);
            row("qrValG", QStringLiteral("262.90"), 133.3, 184.3);
            row("qrAuthority", QStringLiteral("VORAUTHORITY"), rate > 10 ? 64.8 : 75.5, 238.8);
            row("qrEACode", QStringLiteral("X999"), rate > 10 ? 64.8 : 74.9, 246.4);
            // Fixed texts, box signs and letters.
            row("pound A", QStringLiteral("£"), 129.9, 131.2);
            row("letter G", QStringLiteral("G"), 174.9, 184.3);
            row("Part 1", QStringLiteral("Part 1"), 0.0, 28.1);
            row("National Insurance caption", QStringLiteral("National Insurance Number"), 0.0, 44.6);
            row("Declaration", QStringLiteral("Declaration:"), 0.0, 193.8);
            row("Date of payment", QStringLiteral("Date of payment"), 0.0, 254.5);
            row("box B note typo kept", QStringLiteral("(enter NIL if no expences incurred)"), 73.3, 139.5);
            if (rate > 10) {
                row("title", QStringLiteral("NHS Pension Scheme -"), 0.0, 2.0);
                row("form name", QStringLiteral("GP SOLO"), 168.7, 2.0);
                row("title line 2", QStringLiteral("Monthly Pensionable GP Work"), 50.8, 2.0);
                row("title line 3", QStringLiteral("(Out of Hours / Primary Medical Services)"), 50.8, 6.6);
                // A wrapped text is given up to its line end at most, as standsAt wants its words
                // on one line.
                row("month note, wrapped in its box", QStringLiteral("(see notes for"), 174.8, 119.9);
                row("box A caption, wrapped in its box", QStringLiteral("employer contributions, made to the GP"), 0.0, 128.0 + 4.3);
                row("declaration typo kept", QStringLiteral("on the Medical Performeds List"), 0.0, 73.3);
                row("cheque line", QStringLiteral("I enclose a cheque"), 0.0, 212.8);
                row("example code", QStringLiteral("e.g. W301 or 7654"), 96.5, 247.7);
                row("host caption typo kept", QStringLiteral("Host PCT/LHB *see Notes)"), 0.0, 61.0);
                row("Box X kept", QStringLiteral("I claim NHSPS membership and confirm that my pensionable pay is as"
                                                 " stated in Box X, and that I have"), 0.0, 66.8);
                row("box B caption", QStringLiteral("Professional NHS expences for the month"), 0.0, 139.5);
                row("box F caption", QStringLiteral("NHS Pension Scheme employer contributions (14% of Box C)"), 0.0, 175.1);
                row("footer", QStringLiteral("may be acceptable, subject to the host PCT/LHB agreement."), 0.0, 270.0);
            } else {
                row("title", QStringLiteral("HPSS Superannuation Scheme -"), 0.0, 2.0);
                row("form name", QStringLiteral("GP SOLO (NI)"), 162.6, 2.0);
                row("title line 2", QStringLiteral("Monthly Superannuable GP Work"), 65.3, 2.0);
                row("title line 3", QStringLiteral("(Out of Hours)"), 65.3, 6.5);
                row("third instruction line", QStringLiteral("VorP is responsible for sending this form,"), 0.0, 18.1);
                row("transfer line", QStringLiteral("I have paid the amount shown in Box G to the Department"), 0.0, 212.6);
                row("host caption", QStringLiteral("Host HSS Board (see Notes)"), 0.0, 61.0);
                row("month note", QStringLiteral("(see notes)"), 174.8, 119.9);
                row("box B caption", QStringLiteral("Professional HPSS expences for the month"), 0.0, 139.5);
                row("box D caption", QStringLiteral("HPSS Superannuable Scheme employee contributions (6% of Box C)"),
                    0.0, 156.2);
                row("box F caption", QStringLiteral("HPSS Superannuation Scheme employer contributions (7% of Box C)"),
                    0.0, 175.1);
                row("authority caption", QStringLiteral("(in BLOCK CAPITALS)"), 0.0, 240.2);
                row("box G caption typo kept", QStringLiteral("Total HPSS Superannation Scheme contributions (D+E+F)"),
                    0.0, 185.6);
                row("footer", QStringLiteral("Please ensure that Part 1 is completed by the GP before you send this form to CSA."),
                    0.0, 264.2);
            }
        }
    }
    void textsStandWhereTheFormHasThem()
    {
        if (m_pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QFETCH(double, rate);
        QFETCH(QString, text);
        QFETCH(double, left);
        QFETCH(double, top);
        // Shared by the rows, so each form is written and read once per rate and not once per
        // text. An empty result is kept as well: if writing fails, the other rows of that rate
        // fail without another try.
        static QMap<double, QList<Word>> cache;
        if (!cache.contains(rate))
            cache.insert(rate, formWords(rate));
        QString seen;
        QVERIFY2(standsAt(cache.value(rate), text, left, top, &seen), qPrintable(QStringLiteral("found:") + seen));
    }

    // Each form has its own texts only, and is exactly one page.
    void eachFormHasItsOwnTextsOnOnePage_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("NHS Pension Scheme")
            << 14.0 << QStringList{"Please tick one of the following boxes:", "e.g. W301 or 7654", "(see notes for"}
            << QStringList{"HPSS", "CSA", "(NI)"};
        QTest::newRow("HPSS") << 7.0 << QStringList{"Superannuation Scheme number", "Host HSS Board (see Notes)"}
                              << QStringList{"Please tick", "cheque", "W301 or 7654", "NHSPS", "2004/05", "SD"};
    }
    void eachFormHasItsOwnTextsOnOnePage()
    {
        if (m_pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QFETCH(double, rate);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        int pages = 0;
        const QList<Word> words = formWords(rate, &pages);
        QCOMPARE(pages, 1);
        QStringList texts;
        for (const Word &w : words)
            texts << w.text;
        // Joined with single spaces, so a phrase is found whatever gaps the page has between its
        // words. The absent texts are searched as parts of words too: HPSS inside a longer word
        // would count.
        const QString all = texts.join(QLatin1Char(' '));
        for (const QString &text : present)
            QVERIFY2(all.contains(text), qPrintable(text));
        for (const QString &text : absent)
            QVERIFY2(!all.contains(text), qPrintable(text));
    }

    void pdfFailureReachesTheCaller()
    {
        const QString path = m_dir.filePath(QStringLiteral("no-such-folder/solo.pdf"));
        QString error;
        QVERIFY(!FillSoloForm(path, contractor(), amounts(), stateFor(14), nullptr, &error));
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY(!QFile::exists(path));
    }

    void existingPdfIsReplaced()
    {
        const QString path = writeTestFile(m_dir, QStringLiteral("old.pdf"), QByteArray("not a form"));
        QString error;
        QVERIFY2(FillSoloForm(path, contractor(), amounts(), stateFor(14), nullptr, &error), qPrintable(error));
        QVERIFY(readTestFile(path).startsWith("%PDF"));
    }

    void missingColumnReachesTheCaller()
    {
        QSqlRecord header;
        for (const char *name : {"fname", "sname", "nino", "nhspsno"}) // no pct
            header.append(QSqlField(QString::fromLatin1(name), QMetaType(QMetaType::QString)));
        const QString path = m_dir.filePath(QStringLiteral("missing-column.pdf"));
        QString error;
        // This form of the call takes the header row itself, so the contractor is read out first;
        // a missing column has to stop it before a file is made.
        QVERIFY(!FillSoloForm(path, header, amounts(), stateFor(14), nullptr, &error));
        QVERIFY2(error.contains(QLatin1String("pct")), qPrintable(error));
        QVERIFY(!QFile::exists(path));
    }

    // Without a file name the form goes to the screen (preview or print),
    // which decides by Solo preview mode; its failure is the caller's.
    void noFileNameGoesToTheScreen()
    {
        RecordingScreen screen;
        QString error;
        QVERIFY(FillSoloForm(QString(), contractor(), amounts(), stateFor(10), &screen, &error));
        QCOMPARE(screen.calls, 1);
        QCOMPARE(screen.shownKind, SoloFormKind::Hpss);
        QCOMPARE(screen.pages, 1);
        QCOMPARE(screen.boxG, QStringLiteral("262.90"));

        screen.failWith = QStringLiteral("No printer is installed.");
        QVERIFY(!FillSoloForm(QString(), contractor(), amounts(), stateFor(14), &screen, &error));
        QCOMPARE(screen.shownKind, SoloFormKind::NhsPensionScheme);
        QCOMPARE(error, screen.failWith);

        // With neither a file nor a screen the form has nowhere to go, which has to be an error
        // and not a quiet success. The old message is cleared first so it cannot satisfy the
        // check.
        error.clear();
        QVERIFY(!FillSoloForm(QString(), contractor(), amounts(), stateFor(14), nullptr, &error));
        QVERIFY(!error.isEmpty());
    }
};

// Laying out and writing the form needs fonts, so a GUI application object must exist, unlike in
// the field tests.
QTEST_MAIN(SoloFormTest)
#include "tst_soloform.moc"
