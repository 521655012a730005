// What a contractor's statement reads and how it lays out: the months of
// the data sets, the default range, the columns of each mode, and columns
// that stay apart with large figures.

#include "common/settings/PaymentSettings.h"
#include "payments/documents/report/ReportLayout.h"
#include "payments/documents/statement/StatementReport.h"
#include "payments/store/PaymentStore.h"
#include "tests/review/ReviewFixture.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestStores.h"

#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

// Cases run against a real store: rows go in through the fixture helpers, readContractorStatement
// turns them into a statement, and StatementReport with layoutReport turns that into placed text.
// Two cases skip the store, one testing defaultStatementRange on a list built in memory, the other
// laying out a hand-filled statement. QtTest calls init and cleanup around every data row, so no
// row sees what another has stored.
class TestStatementReading : public QObject
{
    Q_OBJECT

private:
    // Declared before the store, as are the messages, so that both outlive it when the members are
    // destroyed in reverse order.
    QTemporaryDir m_dir;
    RecordingMessageService m_messages;
    std::unique_ptr<PaymentStore> m_store;

    // Writes the data set's FileNames row, without which statementDataSets leaves the data set
    // out. The StoreRows object is temporary, so a failure shows only as false.
    bool addDataSet(const QString &dataSet, const QString &label)
    {
        return StoreRows(*m_store).dataSet(dataSet, label);
    }

private Q_SLOTS:
    void init()
    {
        // Static, because the count must go on across cases: each gets a name of its own in the
        // shared folder, r1.db, then r2.db, and never opens the rows of an earlier one.
        static int count = 0;
        m_store = std::make_unique<PaymentStore>(m_messages);
        QString error;
        QVERIFY2(m_store->open(testStoreLocation(m_dir.filePath(QStringLiteral("r%1.db").arg(++count))), &error),
                 qPrintable(error));
    }
    // Runs after a failed case too, so the store is closed before the next init opens another.
    void cleanup() { m_store.reset(); }

    // A data set's month is where most of its shifts fall; one without a
    // dated shift, or without a FileNames row, is not offered.
    void dataSetsByTheirMonths()
    {
        const FixtureContractor c{QStringLiteral("4101"), QStringLiteral("Ashworth"), 2.0};
        // Each set tests one rule. ZZ-NOV has one shift in October and two in November, so it
        // counts as November. The lower case of aa-nov tests the order of names, UNDATED has a
        // shift with a null date, and UNNAMED has a dated shift but no FileNames row.
        struct
        {
            const char *dataSet;
            QList<QDate> dates;
            bool named;
        } const sets[] = {
            {"ZZ-NOV", {QDate(2026, 10, 31), QDate(2026, 11, 2), QDate(2026, 11, 3)}, true},
            {"AA-DEC", {QDate(2026, 12, 1)}, true},
            {"aa-nov", {QDate(2026, 11, 20)}, true},
            {"UNDATED", {QDate()}, true},
            {"UNNAMED", {QDate(2026, 9, 1)}, false},
        };
        for (const auto &set : sets) {
            const QString name = QLatin1String(set.dataSet);
            if (set.named)
                QVERIFY(addDataSet(name, name + QStringLiteral(" label")));
            QVERIFY(addContractor(*m_store, name, c));
            for (const QDate &date : set.dates) {
                // The fields left out keep the fixture's defaults; only the date matters to the
                // month.
                FixtureShift s{c.id, 10.0};
                s.date = date;
                QVERIFY(addShift(*m_store, name, s) > 0);
            }
        }
        QList<StatementDataSet> dataSets;
        QString error;
        QVERIFY2(statementDataSets(*m_store, &dataSets, &error), qPrintable(error));
        QStringList got;
        for (const StatementDataSet &d : dataSets)
            got << d.dataSet + u' ' + d.label + u' ' + d.month.toString(Qt::ISODate);
        // Sorted by month first, so AA-DEC comes last, then by name regardless of case: a plain
        // comparison of characters would put ZZ-NOV before aa-nov. The month is given as its first
        // day.
        QCOMPARE(got, (QStringList{"aa-nov aa-nov label 2026-11-01", "ZZ-NOV ZZ-NOV label 2026-11-01",
                                   "AA-DEC AA-DEC label 2026-12-01"}));

        ContractorStatement statement;
        StatementError failure;
        // One end without a month is enough to fail the read, and the message repeats the name as
        // the caller spelled it, not as stored.
        QVERIFY(!readContractorStatement(*m_store, PaymentRules(), QStringLiteral("undated"),
                                         QStringLiteral("AA-DEC"), c.id, &statement, &failure));
        QCOMPARE(failure.kind, StatementError::NoMonth);
        QCOMPARE(failure.text, QStringLiteral("data set undated has no shift with a date"));
        // Both data sets of November.
        QVERIFY(readContractorStatement(*m_store, PaymentRules(), QStringLiteral("AA-DEC"),
                                        QStringLiteral("ZZ-NOV"), c.id, &statement, &failure));
        // The ends are given later month first and still read as November to December. The range
        // goes by month, so aa-nov is included although neither end names it.
        QCOMPARE(statement.lines.size(), 3);
        QCOMPARE(statement.rangeText(), QStringLiteral("November 2026 to December 2026"));
        // One shift in aa-nov, three in ZZ-NOV and one in AA-DEC. The shift of 31 October counts
        // too, since a shift follows its data set and not its own date.
        QCOMPARE(statement.totals().shifts, 5);
    }

    void defaultRangeIsTwelveMonths_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Months Jan 2025 to Mar 2026 less Jun 2025: M01 ... M15.
        QTest::newRow("a year back from the current") << "M13" << "M02" << "M13";
        // A year back from March 2025 would begin in April 2024, before anything stored, so the
        // range starts at the first data set.
        QTest::newRow("the first months") << "M03" << "M01" << "M03";
        // M17 is May 2026, and twelve months ending there begin in June 2025. That month is
        // missing, so the range starts at the next one stored, M07, and holds eleven data sets.
        QTest::newRow("a gap where the year begins") << "M17" << "M07" << "M17";
        QTest::newRow("not stored: the latest") << "XYZ" << "M07" << "M17";
        // The range returns the name as stored, M13, not as it was asked for.
        QTest::newRow("any case") << "m13" << "M02" << "M13";
    }
    void defaultRangeIsTwelveMonths()
    {
        QFETCH(QString, current);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QList<StatementDataSet> dataSets;
        // M01 is January 2025 and M17 is May 2026; the number in the name is the month counted
        // from January 2025.
        for (int m = 1; m <= 17; ++m) {
            if (m != 6)   // June 2025 is missing
                dataSets.append({QStringLiteral("M%1").arg(m, 2, 10, QLatin1Char('0')), QString(),
                                 QDate(2025, 1, 1).addMonths(m - 1)});
        }
        const StatementRange range = defaultStatementRange(dataSets, current);
        QCOMPARE(range.from, from);
        QCOMPARE(range.to, to);
        // With no data sets there is no latest one to fall back on, so the name comes back empty.
        QCOMPARE(defaultStatementRange({}, current).from, QString());
    }

    // Outside Solo mode there is no additional or employer contribution,
    // and with superannuation off no superannuation: the columns and their
    // headings are blank, and the payment is what the summary pays.
    void columnsOfEachMode_data()
    {
        // In Solo mode 6 % of 195.00 is 11.70 and the additional 2 % is 3.90, which leaves 179.40
        // to pay. The employer's 27.30 is not deducted. Each line keeps seven texts in every mode,
        // with blanks where a column is off, while blank headings are dropped before comparing.
        QTest::addColumn<bool>("solo");
        QTest::addColumn<double>("superannuation");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("line");
        // Fees 195.00 (100.00 and 50.00 + 01:30 at 30.00); the contractor's rate 2 %.
        QTest::newRow("Solo") << true << 6.0
                              << QStringList{"Month", "Shifts", "Total", "Fees", "Superannuation", "Additional",
                                             "Contribution", "Net", "Payment", "Solo Employer", "Contribution"}
                              << QStringList{"Nov", "2", "195.00", "11.70", "3.90", "179.40", "27.30"};
        // Here the contractor's own 2 % is deducted in place of the 6 %: 195.00 less 3.90 is
        // 191.10.
        QTest::newRow("standard") << false << 6.0
                                  << QStringList{"Month", "Shifts", "Total", "Fees", "Superannuation", "Net", "Payment"}
                                  << QStringList{"Nov", "2", "195.00", "3.90", "", "191.10", ""};
        // A default of zero turns superannuation off altogether, so even the contractor's own 2 %
        // is not deducted.
        QTest::newRow("standard, superannuation off")
            << false << 0.0 << QStringList{"Month", "Shifts", "Total", "Fees", "Net", "Payment"}
            << QStringList{"Nov", "2", "195.00", "", "", "195.00", ""};
    }
    void columnsOfEachMode()
    {
        QFETCH(bool, solo);
        QFETCH(double, superannuation);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, line);
        const FixtureContractor c{QStringLiteral("4101"), QStringLiteral("Ashworth"), 2.0};
        QVERIFY(addDataSet(QStringLiteral("NOV"), QStringLiteral("Nov")));
        QVERIFY(addContractor(*m_store, QStringLiteral("NOV"), c));
        // No date is given, so both shifts rely on the fixture's default date, which has to fall
        // in November 2026 for the page header checked below.
        QVERIFY(addShift(*m_store, QStringLiteral("NOV"), {c.id, 100.0, 0, 0, 0, 100.0, 0.0}) > 0);
        // 90 minutes at 30.00 an hour make 45.00, and with the 50.00 the shift comes to 95.00. The
        // last two values add up to the same sum, 80.00 and 15.00.
        QVERIFY(addShift(*m_store, QStringLiteral("NOV"), {c.id, 50.0, 90, 30.0, 1, 80.0, 15.0}) > 0);
        PaymentSettings settings;
        settings.SoloMode = solo;
        settings.DefaultSuperannuation = superannuation;
        ContractorStatement statement;
        StatementError failure;
        QVERIFY2(readContractorStatement(*m_store, PaymentRules::fromSettings(settings), QStringLiteral("NOV"),
                                         QStringLiteral("NOV"), QStringLiteral("4101"), &statement, &failure),
                 qPrintable(failure.text));
        StatementReport document(statement, settings);
        const ReportLayout layout = layoutReport(document.report);
        QVERIFY2(layout.ok(), qPrintable(layout.failure));
        QStringList shownHeadings;
        for (const QStringList &l : reportTextLines(layout, {BandKind::ColumnHeader}))
            for (const QString &text : l)
                if (!text.isEmpty())
                    shownHeadings << text;
        // Headings of two lines arrive as separate texts, line by line, so both lists are sorted.
        // Sorting keeps duplicates, so the second "Contribution" of Solo mode still has to be
        // there.
        std::sort(shownHeadings.begin(), shownHeadings.end());
        std::sort(headings.begin(), headings.end());
        QCOMPARE(shownHeadings, headings);
        QCOMPARE(reportTextLines(layout, {BandKind::Detail}), QList<QStringList>{line});
        // With a single data set the totals equal its line, and only the first text differs.
        line[0] = QStringLiteral("Total");
        QCOMPARE(reportTextLines(layout, {BandKind::Summary}), QList<QStringList>{line});
        QCOMPARE(reportTextLines(layout, {BandKind::PageHeader}),
                 (QList<QStringList>{{QStringLiteral("Statement for Dr Ann Ashworth (4101)")},
                                     {QStringLiteral("November 2026")}}));
    }

    // A year of the largest months a contractor earns, a long name and a
    // long label: every item of a line stands clear of the next and within
    // the page, on one page.
    void columnsStayApart()
    {
        // Filled by hand rather than read from a store, so the widths are tested with figures no
        // fixture has to produce.
        ContractorStatement statement;
        statement.id = QStringLiteral("4102");
        statement.name = QStringLiteral("Dr Anne Marie O'Donnell-Fitzwilliam");
        statement.soloMode = true;
        statement.superannuationOn = true;
        statement.fromMonth = QDate(2026, 1, 1);
        statement.toMonth = QDate(2026, 12, 1);
        for (int m = 0; m < 12; ++m) {
            StatementLine line;
            line.dataSet = {QStringLiteral("M%1").arg(m), QStringLiteral("September 2026"), QDate(2026, m + 1, 1)};
            line.present = true;
            // Alternates net and gross months, which brings out the combined heading "Net/GROSS"
            // checked below.
            line.paidGross = m % 2;
            line.shifts = 999;
            line.figures = {99999.99, 9999.99, 9999.99, 99999.99, 19999.99};
            statement.lines << line;
        }
        StatementReport document(statement, PaymentSettings());
        const ReportLayout layout = layoutReport(document.report);
        // Also guards the access to pages[0] below, as a failed comparison leaves the case.
        QCOMPARE(layout.pages.size(), 1);
        QCOMPARE(document.report.item(QStringLiteral("hdrPaid1"))->text, QStringLiteral("Net/GROSS"));
        for (const PlacedBand &band : layout.pages[0].bands) {
            // Items count as one line of text only if their tops are exactly equal.
            QMap<double, QList<QRectF>> rows;   // by top
            for (const PlacedItem &item : band.items) {
                // A blank item prints nothing, so it may overlap its neighbours.
                if (item.text.isEmpty())
                    continue;
                // The 0.01 allows for rounding where an item ends exactly at the right edge.
                QVERIFY2(item.rect.left() >= 0.0 && item.rect.right() <= layout.printableWidth + 0.01,
                         qPrintable(item.name));
                rows[item.rect.top()] << item.rect;
            }
            // Each row is copied because it is sorted from left to right; after that, comparing
            // neighbours is enough. An item ending at 40.0 needs the next to start at 41.5 or
            // later.
            for (QList<QRectF> row : std::as_const(rows)) {
                std::sort(row.begin(), row.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
                for (int i = 1; i < row.size(); ++i)
                    QVERIFY2(row[i - 1].right() + 1.5 <= row[i].left(),
                             qPrintable(QStringLiteral("band %1: %2 runs into %3")
                                            .arg(int(band.kind))
                                            .arg(row[i - 1].right())
                                            .arg(row[i].left())));
            }
        }
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file.
VOR_TEST_MAIN_BOTH_STORES(TestStatementReading)
#include "tst_statement.moc"
