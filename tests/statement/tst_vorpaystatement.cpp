// vorpay statement on three months made from the sample month, imported
// out of month order, with one contractor missing from the middle month:
// each line and the totals against vorpay pay of each month, the PDF's
// words, the failures and their exits.

#include "tests/support/PdfWords.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestStores.h"
#include "tests/support/Vorpay.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

namespace {

// What monthFile changes in the sample month to make another. Leaving out a contractor and some
// shifts gives the months different figures, so that a mix-up between them shows.
struct Month
{
    const char *dataSet;
    const char *label;
    const char *monthWord;    // "Dec 2026", as in "01 Dec 2026"
    const char *slashMonth;   // "/12/2026", in "1/12/2026"
    const char *leftOut;      // a contractor not in this month, or nullptr
    int dropEvery;            // every n-th shift left out (0: none), so each month has its own figures
};

// In month order; imported in another.
const Month kMonths[] = {
    {"NOV2026", "November 2026", "Nov 2026", "/11/2026", nullptr, 0},
    {"DEC2026", "December 2026", "Dec 2026", "/12/2026", "4102", 3},
    {"JAN2027", "January 2027", "Jan 2027", "/01/2027", nullptr, 4},
};

// The sample month moved to another month, less what the month leaves out.
QByteArray monthFile(const QByteArray &november, const Month &month)
{
    QStringList out;
    int shift = 0;
    const QStringList lines = QString::fromUtf8(november).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.startsWith(QLatin1String("A,")))
            line = QStringLiteral("A,\"%1\"").arg(QLatin1String(month.label));
        else if (line.startsWith(QLatin1String("B,")))
            line = QStringLiteral("B,%1").arg(QLatin1String(month.dataSet));
        // The comma after the id keeps 4102 from matching a longer id that begins with it. The
        // contractor's H line goes as well as the D lines, so the month does not know the
        // contractor at all.
        if (month.leftOut && (line.startsWith(QStringLiteral("H,%1,").arg(QLatin1String(month.leftOut)))
                              || line.startsWith(QStringLiteral("D,%1,").arg(QLatin1String(month.leftOut)))))
            continue;
        // Counts D lines over all contractors, after the left-out one is gone. With dropEvery 4
        // the 4th, 8th and 12th go; with 0 the condition ends before counting, which also keeps a
        // remainder by 0 from being taken.
        if (line.startsWith(QLatin1String("D,")) && month.dropEvery && ++shift % month.dropEvery == 0)
            continue;
        line.replace(QStringLiteral("Nov 2026"), QLatin1String(month.monthWord));
        line.replace(QStringLiteral("/11/2026"), QLatin1String(month.slashMonth));
        out << line;
    }
    return out.join(QLatin1Char('\n')).toUtf8();
}

// The fields of a CSV line ("" quoting).
QStringList csvFields(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Inside quotes a doubled quote is one quote character, and the extra step passes over the
        // second. The text "a,""b""" gives the single field a,"b".
        if (quoted && c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
            field += c;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // No comma follows the last field, so it is added here; an empty line gives one empty field.
    fields << field;
    return fields;
}

QStringList csvLines(const QString &text)
{
    // Takes both kinds of line end. The line break at the end of the text leaves an empty last
    // piece, which is dropped, and an empty text gives no lines. Fields must not hold line breaks,
    // as quotes are not looked at here.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Money as whole pence, so that sums are exact.
qint64 pence(const QString &money)
{
    // Rounded, not cut: 19.99 times 100 is a little under 1999 in a double and would lose a penny.
    // A blank field counts as 0.
    return qRound64(money.toDouble() * 100.0);
}

QString penceText(qint64 p)
{
    // The sign is written apart, because -5 / 100 is 0 and would lose it: -5 gives -0.05.
    return QString::asprintf("%s%lld.%02lld", p < 0 ? "-" : "", std::llabs(p) / 100, std::llabs(p) % 100);
}

} // namespace

// Runs the vorpay program and takes its pay command as the measure for its statement command.
// initTestCase makes three month files from the sample, imports them and keeps the pay figures of
// each month; the tests all work on that one store. Expected lines and totals are put together
// from the kept figures and from shifts counted in the month files, and compared with the
// statement's CSV. The PDF is checked by its words, and failing runs by exit status, message and
// the files they leave.
class TestStatement : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_ini;
    QString m_db;
    QMap<QString, QByteArray> m_files;               // by data set
    QMap<QString, QMap<QString, QStringList>> m_pay;   // vorpay pay's fields, by data set and id
    // The header line of the pay output, by which payField finds a column; it is taken anew for
    // each month and the last one stays.
    QStringList m_payColumns;

    VorpayRun vorpay(const QStringList &args) { return runVorpay(args, m_ini, m_db); }

    // The statement's CSV lines of one run, each as fields; fails the test
    // when the run does.
    QList<QStringList> statementCsv(const QStringList &words, const QString &name)
    {
        const QString pdf = m_dir.filePath(name + QStringLiteral(".pdf"));
        const QString csv = m_dir.filePath(name + QStringLiteral(".csv"));
        // The PDF is asked for although only the CSV is read, since the command without --pdf ends
        // with its usage.
        const VorpayRun run =
            vorpay(QStringList{QStringLiteral("statement")} + words
                   + QStringList{QStringLiteral("--pdf"), pdf, QStringLiteral("--csv"), csv});
        if (run.status != 0)
            qWarning("vorpay statement: %d %s", run.status, qPrintable(run.err));
        QList<QStringList> lines;
        for (const QString &line : csvLines(QString::fromUtf8(readTestFile(csv))))
            lines << csvFields(line);
        return lines;
    }

    QString payField(const QString &dataSet, const QString &id, const char *column) const
    {
        // A month, contractor or column that is not there gives an empty string and no error:
        // indexOf answers -1, and value() gives a default for it. Column names must therefore be
        // spelled as in the pay header.
        return m_pay.value(dataSet).value(id).value(m_payColumns.indexOf(QLatin1String(column)));
    }

    int shiftsIn(const QString &dataSet, const QString &id) const
    {
        int count = 0;
        // Counted in the month's file and not in any output, so the expected number does not come
        // from the program under test.
        for (const QByteArray &line : m_files.value(dataSet).split('\n'))
            count += line.startsWith("D," + id.toLatin1() + ',');
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_ini = writeTestFile(m_dir, QStringLiteral("VorPayments.ini"),
                              "[DEFAULTS]\nSolo=1\nSuperannuation=6\nEmployerannuation=14\n"
                              "[LAYOUT]\nName=Vor Out of Hours\nAddress=1 High Street, Townley\n");
        m_db = testStoreAddress(m_dir.filePath(QStringLiteral("VorPayments.db")));
        QFile sample(QStringLiteral(VOR_SOURCE_DIR "/examples/november-2026.pay"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const QByteArray november = sample.readAll();
        for (const Month &month : kMonths)
            m_files.insert(QLatin1String(month.dataSet), monthFile(november, month));
        // Out of month order, and out of name order too.
        for (const char *dataSet : {"JAN2027", "NOV2026", "DEC2026"}) {
            const QString file = writeTestFile(m_dir, QLatin1String(dataSet) + QStringLiteral(".pay"),
                                               m_files.value(QLatin1String(dataSet)));
            const VorpayRun import = vorpay({QStringLiteral("import"), file});
            QVERIFY2(import.status == 0, qPrintable(import.err));
        }
        // Pay is read after all imports are done, one run for each month. The first line is the
        // header, and each line after it is stored under its first field, the contractor's id.
        for (const Month &month : kMonths) {
            const VorpayRun pay = vorpay({QStringLiteral("pay"), QLatin1String(month.dataSet)});
            QVERIFY2(pay.status == 0, qPrintable(pay.err));
            const QStringList lines = csvLines(pay.out);
            m_payColumns = csvFields(lines.value(0));
            for (const QString &line : lines.mid(1)) {
                const QStringList fields = csvFields(line);
                m_pay[QLatin1String(month.dataSet)].insert(fields.value(0), fields);
            }
        }
        // Makes sure that the left-out contractor really is in one month and not in the next;
        // otherwise the cases on a missing month would test nothing.
        QVERIFY(m_pay.value(QStringLiteral("NOV2026")).contains(QStringLiteral("4102")));
        QVERIFY(!m_pay.value(QStringLiteral("DEC2026")).contains(QStringLiteral("4102")));
    }

    // Each month's line holds the figures vorpay pay prints for it (the
    // payment: net, or gross for a contractor paid gross; no employer
    // contribution for a no-Solo contractor), a month the contractor is not
    // in holds 0 shifts and nothing else, and the totals are the sums of
    // the month's figures to the penny.
    void linesAndTotalsAgreeWithPay_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("dataSets");
        // The months in the order the statement must print them, whatever order from and to are
        // given in.
        const QStringList all{"NOV2026", "DEC2026", "JAN2027"};
        QTest::newRow("in every month") << "NOV2026" << "JAN2027" << "4105" << all;
        QTest::newRow("not in the middle month") << "NOV2026" << "JAN2027" << "4102" << all;
        QTest::newRow("paid gross") << "NOV2026" << "JAN2027" << "4106" << all;
        QTest::newRow("no-Solo") << "NOV2026" << "JAN2027" << "4104" << all;
        QTest::newRow("later month first, names in any case") << "jan2027" << "Nov2026" << "4105" << all;
        QTest::newRow("two months") << "DEC2026" << "JAN2027" << "4106" << QStringList{"DEC2026", "JAN2027"};
        QTest::newRow("one month") << "DEC2026" << "DEC2026" << "4105" << QStringList{"DEC2026"};
    }
    void linesAndTotalsAgreeWithPay()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, id);
        QFETCH(QStringList, dataSets);
        const QList<QStringList> lines = statementCsv({from, to, id}, QStringLiteral("lines"));
        // The CSV has no header line: one line for each month, then the totals.
        QCOMPARE(lines.size(), dataSets.size() + 1);

        QList<QStringList> expected;
        int totalShifts = 0;
        qint64 totals[5] = {};
        bool summed[5] = {};   // a column without a figure in any month has no total
        for (const QString &dataSet : dataSets) {
            const auto month = std::find_if(std::begin(kMonths), std::end(kMonths), [&](const Month &m) {
                return dataSet == QLatin1String(m.dataSet);
            });
            const QString label = QLatin1String(month->label);
            // The absent month gets its line but adds nothing to the totals and leaves summed as
            // it is.
            if (!m_pay.value(dataSet).contains(id)) {
                expected << QStringList{label, QStringLiteral("0"), {}, {}, {}, {}, {}};
                continue;
            }
            const bool gross = payField(dataSet, id, "paygross") == QLatin1String("Y");
            const bool noSolo = payField(dataSet, id, "nosolo") == QLatin1String("Y");
            // In the order of the statement's columns: fees, superannuation, additional, payment,
            // employer. The payment is gross or net as pay marks the contractor, and the
            // employer's figure is blanked for a no-Solo one even if pay prints it.
            const QString figures[5] = {payField(dataSet, id, "gross"), payField(dataSet, id, "superannuation"),
                                        payField(dataSet, id, "additional"),
                                        payField(dataSet, id, gross ? "gross" : "net"),
                                        noSolo ? QString() : payField(dataSet, id, "employer")};
            const int shifts = shiftsIn(dataSet, id);
            QVERIFY(shifts > 0);
            totalShifts += shifts;
            QStringList line{label, QString::number(shifts)};
            for (int i = 0; i < 5; ++i) {
                line << figures[i];
                totals[i] += pence(figures[i]);
                summed[i] = summed[i] || !figures[i].isEmpty();
            }
            expected << line;
        }
        QStringList total{QStringLiteral("Total"), QString::number(totalShifts)};
        // For the no-Solo contractor the employer column is blank in all months, so its total is
        // blank and not 0.00.
        for (int i = 0; i < 5; ++i)
            total << (summed[i] ? penceText(totals[i]) : QString());
        expected << total;
        QCOMPARE(lines, expected);
    }

    // The PDF names the contractor and the months, and carries the lines.
    void pdfNamesContractorAndRange()
    {
        if (pdftotextPath().isEmpty())
            QSKIP("pdftotext is not installed");
        const QString pdf = m_dir.filePath(QStringLiteral("4105.pdf"));
        const VorpayRun run = vorpay({QStringLiteral("statement"), QStringLiteral("JAN2027"), QStringLiteral("NOV2026"),
                                      QStringLiteral("4105"), QStringLiteral("--pdf"), pdf});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.out, QString());
        int pages = 0;
        const QString text = pdfLayoutText(pdf, &pages);
        QCOMPARE(pages, 1);
        for (const char *words : {"Statement for Dr Tomasz Nowicki (4105)", "November 2026 to January 2027",
                                  "Vor Out of Hours", "Superannuation", "Solo Employer"})
            QVERIFY2(text.contains(QLatin1String(words)), words);
        // The months in month order, then the totals.
        const qsizetype nov = text.indexOf(QStringLiteral("November 2026  ")),
                        dec = text.indexOf(QStringLiteral("December 2026")),
                        jan = text.indexOf(QStringLiteral("January 2027  ")), total = text.lastIndexOf(QStringLiteral("Total"));
        // The two spaces after a month tell its table line from the range in the heading, where "
        // to" follows November 2026. The last Total is taken because the word may also stand in
        // the column headings. A month not found gives -1 and breaks the chain of comparisons.
        QVERIFY2(nov > 0 && nov < dec && dec < jan && jan < total, qPrintable(text));
        QVERIFY(text.contains(payField(QStringLiteral("DEC2026"), QStringLiteral("4105"), "net")));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Status 2 with the usage stands for a wrongly formed command; status 1 is for one that is
        // well formed and fails on its data or its file.
        const QString usage = QStringLiteral("Usage: vorpay statement DATASET_FROM DATASET_TO ID --pdf FILE [--csv FILE]");
        QTest::newRow("unknown first data set") << QStringList{"FEB2027", "JAN2027", "4105", "--pdf", "x.pdf"} << 1
                                                << "vorpay: no data set FEB2027";
        QTest::newRow("unknown last data set") << QStringList{"NOV2026", "OCT2026", "4105", "--pdf", "x.pdf"} << 1
                                               << "vorpay: no data set OCT2026";
        QTest::newRow("unknown contractor") << QStringList{"NOV2026", "JAN2027", "9999", "--pdf", "x.pdf"} << 1
                                            << "vorpay: no contractor 9999 in data sets NOV2026 to JAN2027";
        QTest::newRow("contractor in none of the months")
            << QStringList{"DEC2026", "DEC2026", "4102", "--pdf", "x.pdf"} << 1
            << "vorpay: no contractor 4102 in data sets DEC2026 to DEC2026";
        QTest::newRow("no PDF named") << QStringList{"NOV2026", "JAN2027", "4105"} << 2 << usage;
        QTest::newRow("no contractor named") << QStringList{"NOV2026", "JAN2027", "--pdf", "x.pdf"} << 2 << usage;
        QTest::newRow("a word too many") << QStringList{"NOV2026", "DEC2026", "JAN2027", "4105", "--pdf", "x.pdf"}
                                         << 2 << usage;
        QTest::newRow("unknown option") << QStringList{"NOV2026", "JAN2027", "4105", "--pdf", "x.pdf", "--xls", "y"}
                                        << 2 << usage;
        // The folder is not there in the fresh working directory, so the PDF cannot be created;
        // only a part of the message is compared.
        QTest::newRow("unwritable PDF") << QStringList{"NOV2026", "JAN2027", "4105", "--pdf", "missing/x.pdf"} << 1
                                        << "Cannot write";
    }
    void failures()
    {
        QFETCH(QStringList, words);
        QFETCH(int, status);
        QFETCH(QString, message);
        // An empty folder for each row, used as the working directory, so the relative x.pdf would
        // land in it. The last check finds it still empty: a failed run leaves no file, not even a
        // part of one.
        QTemporaryDir work;
        const VorpayRun run = runVorpay(QStringList{QStringLiteral("statement")} + words, m_ini, m_db, work.path());
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(run.out, QString());
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void listedInHelp()
    {
        // Help is a success, with status 0 and its text on standard output, unlike the usage after
        // a wrong command, which goes to standard error.
        const VorpayRun help = vorpay({QStringLiteral("--help")});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains(QStringLiteral("statement DATASET_FROM DATASET_TO ID --pdf FILE [--csv FILE]")));
    }
};

VOR_TEST_GUILESS_MAIN_BOTH_STORES(TestStatement)
#include "tst_vorpaystatement.moc"
