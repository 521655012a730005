/*
 * Runs the vorpay solo command against a small store and checks its exit status, its output and
 * the text of the PDFs it writes. The store is filled once, before the tests, and each run hands
 * the process that store and a settings file made for the case. The settings carry the rates and
 * the Solo switch, so one set of contractors serves all the tests. PDFs are read back with
 * pdftotext, and the tests that need it are skipped without it; the refusals need only the exit
 * status, the output and a look at the disk.
 */
#include "payments/store/PaymentStore.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/PdfWords.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Vorpay.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// vorpay solo DATASET ID --pdf FILE, run as a separate process on a store
// and settings files of the test's own.
class VorpaySoloTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_pdftotext;

    using Run = VorpayRun;

    // The file name carries the hash of the defaults, so rows with other settings get files of
    // their own and the same settings use the same file again.
    QString ini(const QByteArray &defaults)
    {
        return writeTestFile(m_dir, QStringLiteral("solo-%1.ini").arg(qHash(defaults)),
                             "[DEFAULTS]\r\n" + defaults
                                 + "\r\n[SOLO]\r\nNHSPSAuthority=VOR OUT OF HOURS\r\nNHSEACode=W301\r\n");
    }

    // Puts the solo command before the arguments and points the process at the store that
    // initTestCase filled.
    Run vorpay(const QString &settings, const QStringList &args)
    {
        return runVorpay(QStringList{QStringLiteral("solo")} + args, settings,
                         m_dir.filePath(QStringLiteral("VorPayments.db")));
    }

    // The PDF's text in its physical layout, and its page count.
    static QString pdfText(const QString &path, int *pages) { return pdfLayoutText(path, pages); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_pdftotext = pdftotextPath();
        RecordingMessageService messages;
        // A local, so it is gone before the first vorpay process opens the same database file.
        PaymentStore store(messages);
        QVERIFY(store.open(m_dir.filePath(QStringLiteral("VorPayments.db")), nullptr));
        StoreRows rows(store);
        QVERIFY2(rows.dataSet("OCT2026", "October 2026"), qPrintable(rows.error));
        // Smith is the pay rules' worked example: 100.00, and 50.00 plus
        // 90 minutes at 30.00; additional rate 2 %. Brown is a no-Solo
        // contractor with one 80.00 shift.
        QVERIFY2(rows.contractors("OCT2026", {"id", "fname", "sname", "annuity", "nino", "nhspsno", "pct", "nosolo", "paygross"},
                                  {{"GP12", "John", "Smith", 2, "AB123456C", "1234567", "Vor PCT", "", ""},
                                   {"GP7", "Anne", "Brown", 2, "ZX9", "", "Vor PCT", "Y", ""},
                                   {"GP3", "Lee", "Ash/Ford", 0, "CD7", "7654321", "Vor PCT", "N", ""}}),
                 qPrintable(rows.error));
        // The 90 minutes are 45.00, so GP12 comes to 100 + 95 = 195.00. GP3's second shift is
        // stored as gp3 and must still be counted: 120.50 + 10.00 = 130.50.
        QVERIFY2(rows.shifts("OCT2026",
                             {"recno", "id", "Total", "AdjustmentTime", "AdjustmentRate", "Extra", "superfee", "nonsuperfee"},
                             {{1, "GP12", 100, 0, 0, 0, 100, 0},
                              {2, "GP12", 50, 90, 30, 1, 95, 0},
                              {3, "GP7", 80, 0, 0, 0, 80, 0},
                              {4, "GP3", 120.5, 0, 0, 0, 120.5, 0},
                              {5, "gp3", 10, 0, 0, 0, 10, 0}}),
                 qPrintable(rows.error));
    }

    void writesTheFormWithTheContractorsFigures_data()
    {
        QTest::addColumn<QByteArray>("defaults");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("formName");
        QTest::addColumn<QStringList>("boxes"); // A to G as printed
        // 195.00 at 6 %, 2 % and 14 %: 11.70 + 3.90 + 27.30 = 42.90.
        QTest::newRow("NHS Pension Scheme, employer 14 %")
            << QByteArray("Superannuation=6\r\nEmployerannuation=14\r\nSolo=1") << QStringLiteral("GP12")
            << QStringLiteral("GP SOLO") << QStringList{"195.00", "NIL", "195.00", "11.70", "3.90", "27.30", "42.90"};
        // Employer 7 %: 13.65; 11.70 + 3.90 + 13.65 = 29.25.
        QTest::newRow("HPSS, employer 7 %, id in other case")
            << QByteArray("Superannuation=6\r\nEmployerannuation=7\r\nSolo=1") << QStringLiteral("gp12")
            << QStringLiteral("GP SOLO (NI)") << QStringList{"195.00", "NIL", "195.00", "11.70", "3.90", "13.65", "29.25"};
        // The pay still goes in boxes A and C. Charged like the others, 80.00 would give 4.80,
        // 1.60 and 11.20 in D to F, so zeros there show that the Y in nosolo was followed.
        QTest::newRow("no-Solo contractor: no contributions")
            << QByteArray("Superannuation=6\r\nEmployerannuation=14\r\nSolo=1") << QStringLiteral("GP7")
            << QStringLiteral("GP SOLO") << QStringList{"80.00", "NIL", "80.00", "0.00", "0.00", "0.00", "0.00"};
    }
    void writesTheFormWithTheContractorsFigures()
    {
        if (m_pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QFETCH(QByteArray, defaults);
        QFETCH(QString, id);
        QFETCH(QString, formName);
        QFETCH(QStringList, boxes);
        const QString pdf = m_dir.filePath(QStringLiteral("form.pdf"));
        // All rows write to the same name. Without this a form left by the row before could pass
        // for one that this run did not write.
        QFile::remove(pdf);
        const Run run = vorpay(ini(defaults), {QStringLiteral("OCT2026"), id, QStringLiteral("--pdf"), pdf});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(run.out.contains(pdf));
        int pages = 0;
        const QString text = pdfText(pdf, &pages);
        QCOMPARE(pages, 1);
        // "GP SOLO" is also the start of "GP SOLO (NI)", so the line has to end with the name. The
        // three spaces ask for a gap before it, which a longer title ending in the same words
        // would not have.
        const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(firstLine.trimmed().endsWith(QStringLiteral("   ") + formName), qPrintable(firstLine));
        // Each box on its line: the pound sign, the amount, the box letter.
        for (int i = 0; i < 7; ++i) {
            // The letter follows from the index: 3 gives D, which must close the line with 11.70
            // before it. The amount is escaped so that its point matches only a point, and
            // MultilineOption lets $ match at each line end.
            const QRegularExpression line(QStringLiteral("\u00a3\\s+%1\\s+%2\\s*$")
                                              .arg(QRegularExpression::escape(boxes.at(i)), QChar(u'A' + i)),
                                          QRegularExpression::MultilineOption);
            QVERIFY2(text.contains(line), qPrintable(QStringLiteral("box %1: %2").arg(QChar(u'A' + i)).arg(boxes.at(i))));
        }
        QVERIFY(text.contains(QLatin1String("October 2026")));
        QVERIFY(text.contains(QLatin1String("VOR OUT OF HOURS")));
    }

    // --all: every due contractor's form in surname order, named
    // ID_SNAME_Solo_DATASET.pdf (a slash in the name made safe), in a folder
    // made for it; the no-Solo contractor gets none. Each form is the one
    // the single command writes for that contractor.
    void allWritesEveryDueContractorsForm()
    {
        if (m_pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString settings = ini("Superannuation=6\r\nEmployerannuation=14\r\nSolo=1");
        // Neither folder exists yet, so the command has to make both levels.
        const QString dir = m_dir.filePath(QStringLiteral("forms/october"));
        // The data set is given in lower case here, yet the file names carry it as stored.
        const Run run = vorpay(settings, {QStringLiteral("oct2026"), QStringLiteral("--all"), QStringLiteral("--dir"), dir});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QStringList expected{QDir(dir).filePath(QStringLiteral("GP3_Ash_Ford_Solo_OCT2026.pdf")),
                                   QDir(dir).filePath(QStringLiteral("GP12_Smith_Solo_OCT2026.pdf"))};
        QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
        // Sorted by file name this time, where GP12 comes before GP3. The output above goes by
        // surname, which puts GP3 first. The full list also shows that GP7 got no file.
        QCOMPARE(QDir(dir).entryList(QDir::Files),
                 (QStringList{QStringLiteral("GP12_Smith_Solo_OCT2026.pdf"), QStringLiteral("GP3_Ash_Ford_Solo_OCT2026.pdf")}));

        // In the same order as expected, since one index serves both lists.
        const QStringList ids{QStringLiteral("GP3"), QStringLiteral("GP12")};
        for (int i = 0; i < ids.size(); ++i) {
            const QString single = m_dir.filePath(QStringLiteral("single-%1.pdf").arg(ids.at(i)));
            const Run one = vorpay(settings, {QStringLiteral("OCT2026"), ids.at(i), QStringLiteral("--pdf"), single});
            QVERIFY2(one.status == 0, qPrintable(one.err));
            int pages = 0;
            const QString text = pdfText(expected.at(i), &pages);
            QCOMPARE(pages, 1);
            QVERIFY(text.contains(QLatin1String("October 2026")));
            // Text is compared rather than bytes, as a PDF can also hold its time of creation.
            QCOMPARE(text, pdfText(single, &pages));
        }
        // GP3's two shifts, one stored under another letter case: 130.50 superannuable.
        QVERIFY(pdfText(expected.at(0), nullptr).contains(QRegularExpression(QStringLiteral("130\\.50\\s+A"))));
    }

    // Status 1 is for a well-formed command that is refused, 2 for a command line that is wrong,
    // which is answered with the usage text.
    void allRefusals_data()
    {
        QTest::addColumn<QByteArray>("defaults");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QByteArray solo("Employerannuation=14\r\nSolo=1");
        const QString dir = m_dir.filePath(QStringLiteral("refused"));
        QTest::newRow("Solo mode off") << QByteArray("Employerannuation=14\r\nSolo=0")
                                       << QStringList{"OCT2026", "--all", "--dir", dir} << 1
                                       << QStringLiteral("only in Solo mode");
        QTest::newRow("unknown data set") << solo << QStringList{"NOV2026", "--all", "--dir", dir} << 1
                                          << QStringLiteral("no data set NOV2026");
        QTest::newRow("no --dir") << solo << QStringList{"OCT2026", "--all"} << 2 << QStringLiteral("Usage");
        QTest::newRow("an id as well") << solo << QStringList{"OCT2026", "GP12", "--all", "--dir", dir} << 2
                                       << QStringLiteral("Usage");
    }
    void allRefusals()
    {
        QFETCH(QByteArray, defaults);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        const Run run = vorpay(ini(defaults), args);
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        // The commands name this folder or none at all, so its absence shows that a refused run
        // stops before making it.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("refused"))));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("defaults");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QByteArray solo("Employerannuation=14\r\nSolo=1");
        const QString pdf = m_dir.filePath(QStringLiteral("refused.pdf"));
        QTest::newRow("unknown data set") << solo << QStringList{"NOV2026", "GP12", "--pdf", pdf} << 1
                                          << QStringLiteral("no data set NOV2026");
        QTest::newRow("unknown id") << solo << QStringList{"OCT2026", "GP99", "--pdf", pdf} << 1
                                    << QStringLiteral("no contractor GP99");
        QTest::newRow("Solo mode off") << QByteArray("Employerannuation=14\r\nSolo=0")
                                       << QStringList{"OCT2026", "GP12", "--pdf", pdf} << 1
                                       << QStringLiteral("only in Solo mode");
        // The single form does not make its folder, unlike --all. The message looked for is the
        // path itself, so the error has to name it.
        QTest::newRow("folder does not exist")
            << solo << QStringList{"OCT2026", "GP12", "--pdf", m_dir.filePath(QStringLiteral("nowhere/x.pdf"))} << 1
            << m_dir.filePath(QStringLiteral("nowhere/x.pdf"));
        QTest::newRow("no --pdf") << solo << QStringList{"OCT2026", "GP12"} << 2 << QStringLiteral("Usage");
        QTest::newRow("no id") << solo << QStringList{"OCT2026", "--pdf", pdf} << 2 << QStringLiteral("Usage");
    }
    void refusals()
    {
        QFETCH(QByteArray, defaults);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        const Run run = vorpay(ini(defaults), args);
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Checked after every row; the name is shared by them, so a row that wrote the file would
        // fail the later ones too.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("refused.pdf"))));
    }
};

// Only a core application is needed here, as the forms are drawn in the vorpay process.
QTEST_GUILESS_MAIN(VorpaySoloTest)
#include "tst_vorpaysolo.moc"
