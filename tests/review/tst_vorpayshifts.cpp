// vorpay shifts and vorpay shift add|set|delete on the sample month: the
// detail window's lines and totals headless, and corrections read as the
// shift editor reads them (date rule, minutes, superfee rule, nothing
// written after an invalid date or a refused value), the row stored whole,
// and stored control characters escaped in the text output.
#include "payments/store/PaymentStore.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestStores.h"
#include "tests/support/Vorpay.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Runs vorpay commands against a fresh copy of the November sample and compares exit status,
// output and error text. init() builds the store and settings for a case, run() passes both to
// vorpay, and what one command leaves for the next lies in that store. Most cases follow the same
// path: list contractor 4103's shifts, change or try to change one, list again and compare.
// addStoresTheRowWhole() also opens the store directly to plant a trigger, and it must do so after
// the import and before the shift is added.
class TestVorpayShifts : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the stores of earlier cases stay in it until the end;
    // init() therefore gives each store a number of its own.
    QTemporaryDir m_dir;
    QString m_db;
    QString m_ini;

    // Reads m_ini and m_db at the moment of the call. A useSettings() in the middle of a case
    // therefore takes effect from the next run, on the store that is already filled.
    VorpayRun run(const QStringList &args) { return runVorpay(args, m_ini, testStoreAddress(m_db)); }

    // The totals block of vorpay shifts: the lines after the empty line.
    static QStringList totalsOf(const QString &out)
    {
        // Section 1 onwards is what follows the first empty line. Skipping empty parts drops the
        // piece after the last line end, so the list can be compared as it is; output without an
        // empty line gives an empty list.
        return out.section(QStringLiteral("\n\n"), 1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    void useSettings(const QByteArray &ini) { m_ini = writeTestFile(m_dir, QStringLiteral("VorPayments.ini"), ini); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A store of its own for each case (a new database on a server).
        static int stores = 0;
        // The counter is static because it must go on counting between calls: init() runs again
        // for each data row, and a second row that reused VorPayments1.db would import into a
        // store that is already filled.
        m_db = m_dir.filePath(QStringLiteral("VorPayments%1.db").arg(++stores));
        // The import below runs with these settings. A case that calls useSettings() later changes
        // them for its own commands, not for the import that has already been done.
        useSettings("[DEFAULTS]\nSuperannuation=6.5\nEmployerannuation=14\nSolo=1\n");   // 999 stored as 0
        // If this import fails, QtTest does not run the test function at all, so the cases may
        // rely on the sample shifts being there.
        const VorpayRun imported = run({QStringLiteral("import"), QStringLiteral(VOR_SOURCE_DIR "/examples/november-2026.pay")});
        QCOMPARE(imported.status, 0);
    }

    void linesAndTotals_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("totals");
        // 9.80% of 10162.50 is 995.925, which is shown as 995.93, and the payment is taken from
        // the rounded figure: 10162.50 - 995.93 = 9166.57. The rate printed is 9.80 although the
        // ini says 6.5.
        QTest::newRow("standard") << QByteArray("[DEFAULTS]\nSuperannuation=6.5\n") << "4103"
                                  << QStringList{"Total:\t10162.50", "Superannuation @ 9.80%\t995.93",
                                                 "Payment:\t9166.57"};
        // The same contractor at a rate of 0: the superannuation line goes, and the payment line
        // goes with it, since it would repeat the total.
        QTest::newRow("no superannuation") << QByteArray("[DEFAULTS]\nSuperannuation=0\n") << "4103"
                                           << QStringList{"Total:\t10162.50"};
        // Here the rate of the ini is the one used: 6.5% of 14217.50 is 924.1375, shown as 924.14.
        // The gross stays at 14217.50, so the contribution is listed but not deducted. The second
        // figure of the total is the part without superannuation.
        QTest::newRow("solo, part superannuation, paid gross")
            << QByteArray("[DEFAULTS]\nSuperannuation=6.5\nSolo=1\nPartSuperannuation=1\n") << "4106"
            << QStringList{"Total:\t14217.50 / 0.00", "Superannuation:\t924.14",
                           "Additional Contribution @ 0.00%\t0.00", "GROSS:\t14217.50"};
    }

    void linesAndTotals()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, id);
        QFETCH(QStringList, totals);
        useSettings(ini);
        // The dataset is written in small letters here and in capitals for the JSON run below, so
        // both spellings have to find the same shifts.
        const VorpayRun text = run({QStringLiteral("shifts"), QStringLiteral("nov2026"), id});
        QCOMPARE(text.status, 0);
        // The part before the empty line has no line end of its own, so the split leaves no empty
        // last element and lines.size() - 1 is the number of shifts.
        const QStringList lines = text.out.section(QStringLiteral("\n\n"), 0, 0).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("recno\tDataSet\tShift_Date\tLocation\tShift\tTimes\tRate\tTotal\tAdj_Time"
                                               "\tAdjustmentRate\tAdjustment\tNet\tNotes"));
        // The split keeps empty parts, so a shift with a blank field must still print the tab for
        // it. A dropped tab would move the later columns to the left.
        for (const QString &line : lines.mid(1))
            QCOMPARE(line.split(QLatin1Char('\t')).size(), 13);
        QCOMPARE(totalsOf(text.out), totals);

        // The JSON form has the same rows and totals.
        const VorpayRun json = run({QStringLiteral("shifts"), QStringLiteral("NOV2026"), id, QStringLiteral("--json")});
        QCOMPARE(json.status, 0);
        const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
        const QJsonArray shifts = object.value(QStringLiteral("shifts")).toArray();
        QCOMPARE(shifts.size(), lines.size() - 1);
        // Positions follow the header checked above: 2 is Shift_Date and 11 is Net. toString()
        // gives an empty string for a JSON number, so this also requires the amounts to be sent as
        // formatted text.
        const QStringList first = lines.at(1).split(QLatin1Char('\t'));
        QCOMPARE(shifts.first().toObject().value(QStringLiteral("Net")).toString(), first.at(11));
        QCOMPARE(shifts.first().toObject().value(QStringLiteral("Shift_Date")).toString(), first.at(2));
        QStringList jsonTotals;
        // A total is a pair of label and value in JSON. Joining the two with a tab gives the line
        // of the text form, so one expected list serves both, order included.
        for (const QJsonValue &pair : object.value(QStringLiteral("totals")).toArray())
            jsonTotals << pair.toArray().at(0).toString() + QLatin1Char('\t') + pair.toArray().at(1).toString();
        QCOMPARE(jsonTotals, totals);
    }

    void correctionsFromAScript()
    {
        // PartSuperannuation=1 splits the total into two figures, which lets the checks below tell
        // on which side an added shift is counted.
        useSettings("[DEFAULTS]\nSuperannuation=6.5\nPartSuperannuation=1\n");
        // 4103 has a shift with a non-superannuable part: 200.00 of 10162.50.
        QCOMPARE(totalsOf(run({QStringLiteral("shifts"), QStringLiteral("NOV2026"), QStringLiteral("4103")}).out).first(),
                 QStringLiteral("Total:\t9962.50 / 200.00"));

        // 2008 is a leap year, so 29/02/08 is a real date. 02:15 becomes 2.25 hours, 2.25 x 40 is
        // 90.00, and as a deduction it counts as -90.00, which leaves a net of 100.00 - 90.00 =
        // 10.00.
        const VorpayRun added = run({QStringLiteral("shift"), QStringLiteral("add"), QStringLiteral("NOV2026"),
                                     QStringLiteral("4103"), QStringLiteral("--date"), QStringLiteral("29/02/08"),
                                     QStringLiteral("--total"), QStringLiteral("100"), QStringLiteral("--adj-time"),
                                     QStringLiteral("02:15"), QStringLiteral("--adj-rate"), QStringLiteral("40"),
                                     QStringLiteral("--extra"), QStringLiteral("deduction"), QStringLiteral("--notes"),
                                     QStringLiteral("O'Brien's cover")});
        QCOMPARE(added.status, 0);
        const QStringList line = added.out.trimmed().split(QLatin1Char('\t'));
        // mid(1) leaves out the record number, which is not known beforehand. Text fields that
        // were not given print as one space and the rate as 0.00.
        QCOMPARE(line.mid(1), (QStringList{"NOV2026", "29/02/2008", " ", " ", " ", "0.00", "100.00", "2.25", "40.00",
                                           "-90.00", "10.00", "O'Brien's cover"}));
        // The added shift's net is superannuable.
        QCOMPARE(totalsOf(run({QStringLiteral("shifts"), QStringLiteral("NOV2026"), QStringLiteral("4103")}).out).first(),
                 QStringLiteral("Total:\t9972.50 / 200.00"));

        const QString recno = line.first();
        // Fields that are not named keep their values: the adjustment is still -90.00, so a total
        // of 110 gives a net of 20.00 and the contractor's total rises from 9962.50 to 9982.50.
        // The year 99 is read as 2099, not 1999.
        const VorpayRun doubled = run({QStringLiteral("shift"), QStringLiteral("set"), QStringLiteral("NOV2026"), recno,
                                       QStringLiteral("--total"), QStringLiteral("110"), QStringLiteral("--date"),
                                       QStringLiteral("1/3/99")});
        QCOMPARE(doubled.status, 0);
        QVERIFY2(doubled.out.contains(QStringLiteral("\t01/03/2099\t")), qPrintable(doubled.out));
        QCOMPARE(totalsOf(run({QStringLiteral("shifts"), QStringLiteral("NOV2026"), QStringLiteral("4103")}).out).first(),
                 QStringLiteral("Total:\t9982.50 / 200.00"));

        // An invalid date: the message, exit 1, nothing written.
        const QString before = run({QStringLiteral("shifts"), QStringLiteral("NOV2026"), QStringLiteral("4103")}).out;
        // 2007 is no leap year and April has 30 days, so both dates have the right form but do not
        // exist. One goes through set and one through add, since either could write before it
        // checks.
        for (const QStringList &args : {QStringList{"shift", "set", "NOV2026", recno, "--date", "29/02/07"},
                                        QStringList{"shift", "add", "NOV2026", "4103", "--date", "31/04/26"}}) {
            const VorpayRun invalid = run(args);
            QCOMPARE(invalid.status, 1);
            QVERIFY2(invalid.err.startsWith(QStringLiteral("Invalid date: tmp: ")), qPrintable(invalid.err));
        }
        QCOMPARE(run({QStringLiteral("shifts"), QStringLiteral("NOV2026"), QStringLiteral("4103")}).out, before);

        const VorpayRun deleted = run({QStringLiteral("shift"), QStringLiteral("delete"), QStringLiteral("NOV2026"), recno});
        QCOMPARE(deleted.status, 0);
        // delete prints the row it removed, starting with its record number. A second delete of
        // that number finds nothing and ends with status 1.
        QVERIFY(deleted.out.startsWith(recno + QLatin1Char('\t')));
        QCOMPARE(totalsOf(run({QStringLiteral("shifts"), QStringLiteral("NOV2026"), QStringLiteral("4103")}).out).first(),
                 QStringLiteral("Total:\t9962.50 / 200.00"));
        QCOMPARE(run({QStringLiteral("shift"), QStringLiteral("delete"), QStringLiteral("NOV2026"), recno}).status, 1);
    }

    void refusedValues_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("rule");   // the message after the option, before the value
        const QString amount = QStringLiteral(" must be a number such as 12.50, between -1000000 and 1000000, not ");
        const QString time = QStringLiteral(" must be hours and minutes such as 01:30, at most 24:00, not ");
        QTest::newRow("letters") << "--rate" << "abc" << amount;
        QTest::newRow("decimal comma") << "--total" << "12,50" << amount;
        QTest::newRow("NaN") << "--total" << "NaN" << amount;
        QTest::newRow("inf") << "--adj-rate" << "inf" << amount;
        // 1e400 does not fit a double at all, while 1e308 in the row "huge" does and must be
        // stopped by the limit of 1000000. NaN is a case of its own because comparisons with it
        // are false, so a plain test for too small or too large lets it through.
        QTest::newRow("overflow") << "--rate" << "1e400" << amount;
        QTest::newRow("hexadecimal") << "--total" << "0x10" << amount;
        QTest::newRow("huge") << "--total" << "1e308" << amount;
        QTest::newRow("past the limit") << "--adj-rate" << "-1000000.01" << amount;
        QTest::newRow("empty amount") << "--rate" << "" << amount;
        QTest::newRow("25:99") << "--adj-time" << "25:99" << time;
        QTest::newRow("99:99") << "--adj-time" << "99:99" << time;
        // 1:60 is well under a day but has no valid minutes; 24:01 has valid minutes but passes
        // the day by one. Each of the two rules needs its own row.
        QTest::newRow("minutes 60") << "--adj-time" << "1:60" << time;
        QTest::newRow("past a day") << "--adj-time" << "24:01" << time;
        QTest::newRow("not a time") << "--adj-time" << "130" << time;
    }

    // Each refused value: exit 2 with the message naming option and value, by
    // add and by set, and the contractor's shifts as they were.
    void refusedValues()
    {
        QFETCH(QString, option);
        QFETCH(QString, value);
        QFETCH(QString, rule);
        const QStringList shifts{"shifts", "NOV2026", "4103"};
        const QString before = run(shifts).out;
        const QString recno = before.section(QLatin1Char('\n'), 1, 1).section(QLatin1Char('\t'), 0, 0);
        // The set line gives a good --notes before the refused value. If fields were written one
        // by one, the note "x" would already be stored and the comparison at the end would show
        // it.
        for (const QStringList &args : {QStringList{"shift", "add", "NOV2026", "4103", option, value},
                                        QStringList{"shift", "set", "NOV2026", recno, "--notes", "x", option, value}}) {
            const VorpayRun refused = run(args);
            QCOMPARE(refused.status, 2);
            QCOMPARE(refused.err, QStringLiteral("vorpay: %1%2\"%3\".\n").arg(option, rule, value));
            QCOMPARE(refused.out, QString());
        }
        QCOMPARE(run(shifts).out, before);
    }

    void valuesAtTheLimits()
    {
        // The counterpart of the refused values: the limits themselves are accepted, and so are
        // spaces around a number. Derived amounts may go beyond the limit: 24.00 x 1000000 is
        // deducted from 1000000.00, which leaves -23000000.00. The rate does not enter the net.
        const VorpayRun added =
            run({"shift", "add", "NOV2026", "4103", "--rate", "-1000000", "--total", " 1000000.00 ", "--adj-time",
                 "24:00", "--adj-rate", "1000000", "--extra", "deduction"});
        QCOMPARE(added.status, 0);
        QCOMPARE(added.out.trimmed().split(QLatin1Char('\t')).mid(6, 6),
                 (QStringList{"-1000000.00", "1000000.00", "24.00", "1000000.00", "-24000000.00", "-23000000.00"}));
    }

    // The row reaches the store whole, in one statement: a trigger records
    // every row inserted into Details, and the only one is the new shift
    // with its values (a blank row first, updated later, would show).
    void addStoresTheRowWhole()
    {
        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(testStoreLocation(m_db), nullptr));
        QSqlQuery sql(store.database());
        // PostgreSQL wants the trigger's body as a function that exists before the trigger, while
        // SQLite takes it inline. The statements run in list order, table first.
        const QStringList statements = testStoreIsPostgres()
            ? QStringList{"CREATE TABLE SeenShifts (Total REAL, Notes TEXT)",
                          "CREATE FUNCTION SeeShift() RETURNS trigger AS $$ BEGIN"
                          " INSERT INTO SeenShifts VALUES (NEW.Total, NEW.Notes); RETURN NEW; END $$ LANGUAGE plpgsql",
                          "CREATE TRIGGER SeeShifts AFTER INSERT ON Details FOR EACH ROW EXECUTE FUNCTION SeeShift()"}
            : QStringList{"CREATE TABLE SeenShifts (Total REAL, Notes TEXT)",
                          "CREATE TRIGGER SeeShifts AFTER INSERT ON Details"
                          " BEGIN INSERT INTO SeenShifts VALUES (NEW.Total, NEW.Notes); END"};
        for (const QString &statement : statements)
            QVERIFY2(sql.exec(statement), qPrintable(sql.lastError().text()));

        // The trigger was made after the import, so SeenShifts is still empty here and holds just
        // what this command inserts.
        const VorpayRun added =
            run({"shift", "add", "NOV2026", "4103", "--total", "250", "--notes", "Whole at once"});
        QCOMPARE(added.status, 0);
        QVERIFY2(sql.exec(QStringLiteral("SELECT Total, Notes FROM SeenShifts")), qPrintable(sql.lastError().text()));
        QStringList seen;
        while (sql.next())
            seen << QStringLiteral("%1 %2").arg(sql.value(0).toDouble()).arg(sql.value(1).toString());
        QCOMPARE(seen, QStringList{QStringLiteral("250 Whole at once")});
    }

    // Control characters of stored texts are escaped in the text output (the
    // line of shift add, and vorpay shifts); the JSON output keeps the texts.
    void controlCharactersEscaped()
    {
        // The space after \x07 ends the escape; without it the letters "bac" would be read as
        // further hexadecimal digits. The backslash is in the text because it must be doubled on
        // output, or a stored "\x07" in plain letters would look like an escaped bell.
        const QString notes = QStringLiteral("red \x1b[31m tab\there bell\x07 back\\slash \u009b");
        const QString escaped = QStringLiteral("red \\x1b[31m tab\\x09here bell\\x07 back\\\\slash \\u009b");
        const VorpayRun added = run({"shift", "add", "NOV2026", "4103", "--location", "Base\r\nTwo", "--notes", notes});
        QCOMPARE(added.status, 0);
        const QString line = added.out.trimmed();
        // A raw tab in the notes would make this 14 fields, and the raw line break in the location
        // would cut the row in two.
        QCOMPARE(line.split(QLatin1Char('\t')).size(), 13);
        QCOMPARE(line.section(QLatin1Char('\t'), 3, 3), QStringLiteral("Base\\x0d\\x0aTwo"));
        QCOMPARE(line.section(QLatin1Char('\t'), 12, 12), escaped);

        const VorpayRun text = run({"shifts", "NOV2026", "4103"});
        QCOMPARE(text.status, 0);
        QVERIFY2(text.out.contains(QLatin1Char('\t') + escaped + QLatin1Char('\n')), qPrintable(text.out));
        // Tab and line end are the format's own separators, so they may appear. The category test
        // also covers the control characters from U+0080 to U+009F, which a check for codes below
        // 32 would miss.
        for (const QChar c : text.out)
            QVERIFY2(c == QLatin1Char('\t') || c == QLatin1Char('\n') || c.category() != QChar::Other_Control,
                     qPrintable(QString::number(c.unicode())));

        const VorpayRun json = run({"shifts", "NOV2026", "4103", "--json"});
        QCOMPARE(json.status, 0);
        const QJsonArray shifts =
            QJsonDocument::fromJson(json.out.toUtf8()).object().value(QStringLiteral("shifts")).toArray();
        QCOMPARE(shifts.last().toObject().value(QStringLiteral("Notes")).toString(), notes);
        QCOMPARE(shifts.last().toObject().value(QStringLiteral("Location")).toString(), QStringLiteral("Base\r\nTwo"));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("shifts without id") << QStringList{"shifts", "NOV2026"};
        QTest::newRow("unknown field") << QStringList{"shift", "set", "NOV2026", "1", "--fee", "3"};
        // A year of four digits is a mistake of form and ends with status 2, unlike a date such as
        // 31/04/26, which has the right form but does not exist and ends with status 1.
        QTest::newRow("date of four-digit year") << QStringList{"shift", "set", "NOV2026", "1", "--date", "01/11/2026"};
        QTest::newRow("extra word") << QStringList{"shift", "set", "NOV2026", "1", "--extra", "yes"};
        QTest::newRow("no action") << QStringList{"shift", "NOV2026"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, args);
        QCOMPARE(run(args).status, 2);
    }
};

VOR_TEST_GUILESS_MAIN_BOTH_STORES(TestVorpayShifts)
#include "tst_vorpayshifts.moc"
