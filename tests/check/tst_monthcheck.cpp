// The month check: the reading of shift times and of a data set's month,
// each kind of finding planted once in a small month, and vorpay
// check-month on the sample month and a month made from it with faults.

#include "payments/check/MonthCheck.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Vorpay.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The values go into MonthShift by position, and three of them are strings, so a change in the
// order of its members could still compile and put the times where the id belongs.
MonthShift shift(int recno, const char *id, const QDate &date, const char *times, const char *location = "Base")
{
    return {recno, QString::fromLatin1(id), date, QString::fromLatin1(times), QString::fromLatin1(location)};
}

MonthContractor contractor(const char *id, const char *sname, double net, double annuity = 6.0,
                           const char *email = nullptr)
{
    MonthContractor c;
    c.id = QString::fromLatin1(id);
    c.sname = QString::fromLatin1(sname);
    // Null alone asks for the built address; an empty string would be stored as an empty address.
    c.email = email ? QString::fromLatin1(email) : c.id + QStringLiteral("@example.org");
    c.net = net;
    c.annuity = annuity;
    return c;
}

// "severity kind id recnos" of each finding, in the order given.
QStringList summary(const QList<MonthFinding> &findings)
{
    QStringList lines;
    for (const MonthFinding &f : findings) {
        QStringList recnos;
        for (int r : f.recnos)
            recnos << QString::number(r);
        // A finding about a contractor rather than a shift has no recnos, which leaves a blank at
        // the end; trimmed() takes it off so that the expected lines can be written without it.
        lines << QStringLiteral("%1 %2 %3 %4").arg(f.severity, f.kind, f.id, recnos.join(u',')).trimmed();
    }
    return lines;
}

} // namespace

class TestMonthCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Times are minutes from midnight at the start of the shift's own date. An end that is not
    // later than the start belongs to the next day and gets 1440 added, so that end minus start is
    // the length of the shift.
    void shiftTimes_data()
    {
        QTest::addColumn<QString>("times");
        QTest::addColumn<int>("start");   // -1: cannot be read
        QTest::addColumn<int>("end");
        QTest::newRow("day") << "08:00-18:00" << 480 << 1080;
        // 23:00 is 23 * 60 = 1380; 08:00 is 480, which is before it, so the end is 480 + 1440 =
        // 1920.
        QTest::newRow("past midnight") << "23:00-08:00" << 1380 << 1920;
        QTest::newRow("hours only") << "18-23" << 1080 << 1380;
        QTest::newRow("blanks and a full stop") << " 8.30 - 12 " << 510 << 720;
        // Hour 24 is accepted as an end and gives 1440 directly, while hour 25 below is refused.
        QTest::newRow("to midnight") << "18:00-24:00" << 1080 << 1440;
        // Equal times mean 24 hours and not an empty shift: 540 to 540 + 1440 = 1980.
        QTest::newRow("the whole day") << "09:00-09:00" << 540 << 1980;
        QTest::newRow("free text") << "all day" << -1 << -1;
        QTest::newRow("no end") << "08:00" << -1 << -1;
        QTest::newRow("hour 25") << "25:00-08:00" << -1 << -1;
        QTest::newRow("minute 60") << "08:60-09:00" << -1 << -1;
        QTest::newRow("empty") << "" << -1 << -1;
    }
    void shiftTimes()
    {
        QFETCH(QString, times);
        QFETCH(int, start);
        QFETCH(int, end);
        const std::optional<ShiftSpan> span = readShiftTimes(times);
        // A negative start in the row stands for "no value", so this one comparison covers both
        // the readable and the unreadable rows. QCOMPARE leaves the test when it fails, so the
        // block below runs just for spans that were expected.
        QCOMPARE(span.has_value(), start >= 0);
        if (span) {
            QCOMPARE(span->start, start);
            QCOMPARE(span->end, end);
        }
    }

    // The answer is the first day of the month that holds the most dates. In the first case
    // October has one date and November two, so the result is 1 November although the earliest
    // date is in October.
    void monthOfMostDates()
    {
        const QDate nov(2026, 11, 1);
        QCOMPARE(monthOfDates({QDate(2026, 10, 31), QDate(2026, 11, 2), QDate(2026, 11, 30)}), std::optional(nov));
        QCOMPARE(monthOfDates({QDate(2026, 12, 1), QDate(2026, 11, 5)}), std::optional(nov));   // a tie: the earlier
        // An invalid date belongs to no month, so a list with nothing else in it gives no value.
        QCOMPARE(monthOfDates(QList<QDate>{QDate()}), std::optional<QDate>());
        // This form takes a count with each date: October stands for 5 and November for 4, so
        // October wins with one entry each.
        QCOMPARE(monthOfDates(QList<QPair<QDate, int>>{{QDate(2026, 10, 3), 5}, {QDate(2026, 11, 3), 4}}),
                 std::optional(QDate(2026, 10, 1)));
    }

    // Each kind planted once in a month of its own against a clean one; a
    // clean month has no problem, and nothing to note against itself.
    void everyPlantedFindingIsFound()
    {
        const QDate d1(2026, 12, 1), d2(2026, 12, 2), d5(2026, 12, 5);
        MonthData earlier;
        earlier.dataSet = QStringLiteral("NOV2026");
        // Net pay of 1000.00 makes the percentages easy to read off December's figures. G1 is
        // listed here and not in December, which plants the "absent" note.
        earlier.contractors = {contractor("A1", "Adams", 1000.0), contractor("B1", "Baker", 1000.0),
                               contractor("C1", "Cole", 1000.0), contractor("D1", "Dunn", 1000.0),
                               contractor("E1", "Evans", 1000.0), contractor("G1", "Gone", 500.0)};
        earlier.shifts = {shift(1, "A1", QDate(2026, 11, 3), "08:00-18:00")};

        MonthData month;
        month.dataSet = QStringLiteral("DEC2026");
        // A1 and B1 are changed further down by their index, 0 and 1, so new contractors belong at
        // the end of the list.
        month.contractors = {
            contractor("A1", "Adams", 1000.0),
            contractor("B1", "Baker", 1600.01),           // change: more than 50 % up
            contractor("C1", "Cole", -20.0),              // negative pay
            contractor("D1", "Dunn", 1000.0, 6.0, "dunn.example.org"),   // no address
            contractor("E1", "Evans", 0.0, 9.5),          // zero pay, annuity changed
            contractor("N1", "Newman", 1000.0),           // new
        };
        month.contractors[0].payGross = true;             // a flag changed
        // Seven of the eight shifts lie in December, which leaves 14 as the odd one out. Shift 12
        // runs to minute 1920 of 2 December; 13 starts at 07:00 the next day, minute 1440 + 420 =
        // 1860 on the same scale, so they share an hour. Shift 17 starts at 1080, exactly where 16
        // ends, and touching is not overlapping.
        month.shifts = {
            shift(10, "A1", d1, "08:00-18:00"),
            shift(11, "A1", d1, "08:00-18:00"),           // duplicate of 10
            shift(12, "A1", d2, "23:00-08:00"),
            shift(13, "A1", QDate(2026, 12, 3), "07:00-09:00"),   // overlaps 12, past midnight
            shift(14, "B1", QDate(2027, 1, 2), "08:00-18:00"),    // outside the month
            shift(15, "B1", d5, "on call"),                        // times unread
            shift(16, "C1", d5, "08:00-18:00", "Base"),
            shift(17, "C1", d5, "18:00-23:00", "Base"),   // ends where 16 starts: no overlap
        };
        const QList<MonthFinding> found = checkMonth(month, &earlier, kDefaultChangePercent);
        // The order is part of the check: problems before notes, then by kind, then by id. Shifts
        // 10 and 11 cover the same hours but are reported as a duplicate and not as an overlap
        // too. N1 is new and so has no change note, having no earlier pay to compare.
        QCOMPARE(summary(found), (QStringList{
                                     "problem duplicate-shift A1 10,11",
                                     "problem negative-pay C1",
                                     "problem no-email D1",
                                     "problem outside-month B1 14",
                                     "problem overlap A1 12,13",
                                     "note absent G1",
                                     "note change B1",
                                     "note change C1",   // also a change: -20.00 against 1000.00
                                     "note change E1",
                                     "note new N1",
                                     "note settings-changed A1",
                                     "note settings-changed E1",
                                     "note times-unread B1 15",
                                     "note zero-pay E1",
                                 }));
        QCOMPARE(problemCount(found), 5);
        QCOMPARE(found.size(), 14);
        // The details are picked by position in the list above, so a kind added to the plan moves
        // these indexes: 0 to 4 are the problems, 5 is G1, 6 is B1, 10 and 11 are the two changed
        // settings.
        QCOMPARE(found.value(6).detail, QStringLiteral("net pay 1600.01 against 1000.00 in NOV2026"));
        QCOMPARE(found.value(10).detail, QStringLiteral("paid gross N -> Y"));
        QCOMPARE(found.value(11).detail, QStringLiteral("annuity 6 -> 9.5"));
        // December has no G1, so the name has to come from the earlier month.
        QCOMPARE(found.value(5).sname, QStringLiteral("Gone"));

        // Exactly 50 % is no change worth a note; the earlier month alone is clean.
        month.contractors[1].net = 1500.0;
        // 1500.00 against 1000.00 is 50 %, and the limit must be exceeded. contains() compares
        // whole entries, which works here because a change note has no recnos after the id.
        QVERIFY(!summary(checkMonth(month, &earlier, kDefaultChangePercent)).contains("note change B1"));
        // A null earlier month switches the comparison off; its contractors are not all reported
        // as new.
        QCOMPARE(summary(checkMonth(earlier, nullptr, kDefaultChangePercent)), QStringList());
        QCOMPARE(summary(checkMonth(earlier, &earlier, kDefaultChangePercent)), QStringList());
    }

    // A month large enough to be checked on several threads finds what its
    // halves, each checked on one, find, in the order of the rule itself:
    // problems first, then kind, surname and id without regard to case,
    // then the shifts. Ids and surnames that differ only in case, equal
    // texts stored apart, and every kind of shift fault are among them.
    void largeMonthFindsWhatItsHalvesFind()
    {
        const auto half = [](int first, int count) {
            MonthData month;
            month.dataSet = QStringLiteral("BIG");
            for (int c = first; c < first + count; ++c) {
                const QByteArray id = "K" + QByteArray::number(c % 7) + "x" + QByteArray::number(c);
                month.contractors << contractor(id.constData(), c % 3 ? "Smith" : "smith", 100.0 + c);
                for (int n = 0; n < 500; ++n) {
                    // Mostly one shift a day, some twice, some overlapping the
                    // next, some unread, a few outside the month; ids also
                    // in the other case.
                    const QByteArray shiftId = n % 11 == 0 ? id.toLower() : id;
                    const QDate day = n % 97 == 0 ? QDate(2027, 1, 1) : QDate(2026, 12, 1 + n % 28);
                    const char *times = n % 13 == 0 ? "on call" : n % 5 == 0 ? "07:00-19:00" : "08:00-18:00";
                    // QString::fromLatin1 gives each shift's texts a copy of
                    // their own, unlike the store's reader.
                    month.shifts << shift(c * 1000 + n, shiftId.constData(), day, times,
                                          n % 17 == 0 ? "base " : "Base");
                }
            }
            return month;
        };
        const MonthData first = half(0, 25), second = half(25, 25);
        MonthData whole = first;
        whole.contractors += second.contractors;
        whole.shifts += second.shifts;
        QVERIFY(whole.shifts.size() >= 20000);

        QList<MonthFinding> expected = checkMonth(first, nullptr, kDefaultChangePercent)
            + checkMonth(second, nullptr, kDefaultChangePercent);
        std::stable_sort(expected.begin(), expected.end(), [](const MonthFinding &a, const MonthFinding &b) {
            if (a.severity != b.severity)
                return a.severity == QLatin1String("problem");
            if (a.kind != b.kind)
                return a.kind < b.kind;
            if (const int bySurname = a.sname.compare(b.sname, Qt::CaseInsensitive))
                return bySurname < 0;
            if (const int byId = a.id.compare(b.id, Qt::CaseInsensitive))
                return byId < 0;
            return a.recnos < b.recnos;
        });
        const QList<MonthFinding> found = checkMonth(whole, nullptr, kDefaultChangePercent);
        QCOMPARE(summary(found), summary(expected));
        QStringList details, expectedDetails;
        for (qsizetype i = 0; i < found.size(); ++i) {
            details << found[i].sname + u' ' + found[i].detail;
            expectedDetails << expected[i].sname + u' ' + expected[i].detail;
        }
        QCOMPARE(details, expectedDetails);
        // Every kind of shift fault is there.
        const QStringList lines = summary(found);
        for (const char *kind : {"duplicate-shift", "overlap", "outside-month", "times-unread"})
            QVERIFY2(!lines.filter(QLatin1String(kind)).isEmpty(), kind);
    }

    // The sample month alone has nothing wrong; a month made from it with
    // one fault of each kind shows each, and exits 1.
    void vorpayChecksTheSampleMonths()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("VorPayments.db"));
        const QString ini = writeTestFile(dir, QStringLiteral("VorPayments.ini"), "[DEFAULTS]\nSuperannuation=6\n");
        QFile sample(QStringLiteral(VOR_SOURCE_DIR "/examples/november-2026.pay"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        // The text is kept because December is built from it below.
        const QByteArray november = sample.readAll();
        QCOMPARE(runVorpay({QStringLiteral("import"), sample.fileName()}, ini, db).status, 0);

        const VorpayRun clean = runVorpay({QStringLiteral("check-month"), QStringLiteral("NOV2026")}, ini, db);
        QCOMPARE(clean.status, 0);
        // A month without findings prints nothing at all, so the output can be tested for being
        // empty.
        QCOMPARE(clean.out, QString());

        QStringList lines = QString::fromUtf8(november).split(QLatin1Char('\n'));
        // The file writes dates in two forms and both have to move. November has 30 days, so each
        // of its dates also exists in December.
        for (QString &line : lines) {
            line.replace(QStringLiteral("Nov 2026"), QStringLiteral("Dec 2026"));
            line.replace(QStringLiteral("/11/2026"), QStringLiteral("/12/2026"));
        }
        // The title and the data set name are replaced by position, as the first two lines of the
        // file. DEC2026 is the name the later check-month calls ask for.
        lines[0] = QStringLiteral("A,\"December 2026\"");
        lines[1] = QStringLiteral("B,DEC2026");
        const QRegularExpression varmaEmail(QStringLiteral("r\\.varma@example\\.net"));
        for (QString &line : lines) {
            // The comma after the id keeps the prefix from matching a longer id that begins with
            // the same digits.
            if (line.startsWith(QLatin1String("H,4103,")))
                line.replace(varmaEmail, QString());                      // no-email
            if (line.startsWith(QLatin1String("H,4108,")))
                line.replace(QStringLiteral(",11.5,"), QStringLiteral(",8,"));   // settings-changed
        }
        // indexOf with a regular expression wants the whole line to match, hence the ".*" at the
        // end. A result of -1 would mean that 4102 has no shift to copy.
        const qsizetype firstShift = lines.indexOf(QRegularExpression(QStringLiteral("D,4102,.*")));
        QVERIFY(firstShift > 0);
        lines.insert(firstShift, lines.at(firstShift));                    // duplicate-shift
        // The two shifts of 4105 carry 0.00, so they plant their findings without moving its net
        // pay. 4199 gets no shift at all, which makes it both new and without pay.
        lines << QStringLiteral("D,4102,\"06 Dec 2026\",\"Wrenford Base\",Morning,07:00-09:00,90.00,180.00,0,0,,,180.00,0.00")   // overlap
              << QStringLiteral("D,4105,\"02 Jan 2027\",\"Kelsbury Base\",Day,08:00-18:00,0.00,0.00,0,0,,,0.00,0.00")   // outside-month
              << QStringLiteral("D,4105,\"03 Dec 2026\",\"Kelsbury Base\",Day,\"on call\",0.00,0.00,0,0,,,0.00,0.00")        // times-unread
              << QStringLiteral("H,4199,Dr,New,Comer,\"1 Road\",,Town,County,\"XX1 1XX\",999,new@example.org,QQ1,1,7ZA,N,N"); // new, zero-pay
        const QString december = writeTestFile(dir, QStringLiteral("december.pay"), lines.join(QLatin1Char('\n')).toUtf8());
        // 4102's two planted shifts add 8.6 % to its net pay: a change at 5 %.
        writeTestFile(dir, QStringLiteral("VorPayments.ini"), "[DEFAULTS]\nSuperannuation=6\n[CHECK]\nChangePercent=5\n");
        // The path in ini is unchanged but the file behind it has just been rewritten, so from
        // here on the runs work with a limit of 5 %.
        const VorpayRun import = runVorpay({QStringLiteral("import"), december}, ini, db);
        QVERIFY2(import.status == 0, qPrintable(import.err));

        // No --against is given: the program has to find NOV2026 as the earlier month by itself.
        const VorpayRun run = runVorpay({QStringLiteral("check-month"), QStringLiteral("DEC2026"), QStringLiteral("--json")},
                                        ini, db);
        // Exit codes tell the outcomes apart: 0 for no problem, 1 for problems found, and 2,
        // tested at the end, for a wrong command line.
        QCOMPARE(run.status, 1);
        const QJsonObject result = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(result.value(QStringLiteral("dataset")).toString(), QStringLiteral("DEC2026"));
        QCOMPARE(result.value(QStringLiteral("against")).toString(), QStringLiteral("NOV2026"));
        QStringList got;
        for (const QJsonValue &value : result.value(QStringLiteral("findings")).toArray()) {
            const QJsonObject f = value.toObject();
            got << f.value(QStringLiteral("severity")).toString() + u' ' + f.value(QStringLiteral("kind")).toString()
                    + u' ' + f.value(QStringLiteral("id")).toString();
        }
        QCOMPARE(got, (QStringList{"problem duplicate-shift 4102", "problem no-email 4103", "problem outside-month 4105",
                                   "problem overlap 4102", "note change 4102", "note new 4199",
                                   "note settings-changed 4108", "note times-unread 4105", "note zero-pay 4199"}));

        // The text form, and --against naming the month itself.
        const VorpayRun text = runVorpay({QStringLiteral("check-month"), QStringLiteral("dec2026")}, ini, db);
        QVERIFY2(text.out.startsWith(QStringLiteral("problem\tduplicate-shift\t4102\t")), qPrintable(text.out));
        const VorpayRun self = runVorpay({QStringLiteral("check-month"), QStringLiteral("NOV2026"), QStringLiteral("--against"),
                                          QStringLiteral("NOV2026")}, ini, db);
        QCOMPARE(self.status, 0);
        QCOMPARE(self.out, QString());
        // --against without a month after it is a usage error and not a check without comparison.
        QCOMPARE(runVorpay({QStringLiteral("check-month"), QStringLiteral("--against")}, ini, db).status, 2);
    }
};

// No widgets are used, so a core application is enough and the test needs no display.
QTEST_GUILESS_MAIN(TestMonthCheck)
#include "tst_monthcheck.moc"
