/*
 * Checks a month of shifts and contractors for mistakes, and against an earlier month when one is
 * given. Checker does the work in one pass: shifts are reduced to comparable keys, sorted and
 * searched for duplicates and overlaps, then each contractor's pay and address are tested, then
 * the two months are compared. Every step appends to one list of findings, which is sorted at the
 * end. The functions after the class read the month and the times out of stored values, and draw
 * counts, pairs and totals from the results.
 */
#include "payments/check/MonthCheck.h"

#include "payments/pay/Money.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const QString kProblem = QStringLiteral("problem");
const QString kNote = QStringLiteral("note");

QString monthText(const QDate &first)
{
    return first.toString(QStringLiteral("yyyy-MM"));
}

bool isAddress(const QString &email)
{
    // Exactly one @ with text on both sides and no white space between: "a@b" passes, "a@b@c" and
    // "a b@c" do not. Spaces around the whole are ignored.
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+$"));
    return address.match(email.trimmed()).hasMatch();
}

// The shift lines of a finding: "dd/MM/yyyy times location".
QString shiftText(const MonthShift &shift)
{
    return (shift.date.isValid() ? shift.date.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("no date"))
        + QLatin1Char(' ') + shift.times.trimmed() + QLatin1Char(' ') + shift.location.trimmed();
}

QString percentText(double value)
{
    // Ten significant digits without trailing zeros: 6.5 stays "6.5" and 14.38 stays "14.38".
    return QString::number(value, 'g', 10);
}

class Checker
{
public:
    Checker(const MonthData &month, const MonthData *earlier, double changePercent)
        : m_month(month), m_earlier(earlier), m_changePercent(changePercent)
    {
        // Ids are matched in lower case throughout. The map holds pointers into month, so the
        // caller's data must outlive the Checker.
        for (const MonthContractor &c : month.contractors)
            m_contractors.insert(c.id.toLower(), &c);
    }

    QList<MonthFinding> run()
    {
        checkShifts();
        checkContractors();
        if (m_earlier)
            compare();
        // Problems come before notes, then kinds in alphabetical order, then surname, id and
        // record numbers. Findings equal in all of these keep the order in which they were added.
        std::stable_sort(m_findings.begin(), m_findings.end(), [](const MonthFinding &a, const MonthFinding &b) {
            if (a.severity != b.severity)
                return a.severity == kProblem;
            if (a.kind != b.kind)
                return a.kind < b.kind;
            const int bySurname = a.sname.compare(b.sname, Qt::CaseInsensitive);
            if (bySurname != 0)
                return bySurname < 0;
            if (a.id.compare(b.id, Qt::CaseInsensitive) != 0)
                return a.id.compare(b.id, Qt::CaseInsensitive) < 0;
            return a.recnos < b.recnos;
        });
        // Moves the list out of the member, so a Checker serves for one run, as checkMonth() uses
        // it.
        return std::move(m_findings);
    }

private:
    void add(const QString &severity, const QString &kind, const QString &id, QList<int> recnos,
             const QString &detail)
    {
        // A shift may name an id that no contractor has: the finding then keeps the id as the
        // shift spells it, with an empty surname. Otherwise the contractor's own spelling is used.
        const MonthContractor *c = m_contractors.value(id.toLower());
        m_findings.append({severity, kind, c ? c->id : id, c ? c->sname : QString(), std::move(recnos), detail});
    }

    void checkShifts()
    {
        QList<QDate> dates;
        dates.reserve(m_month.shifts.size());
        for (const MonthShift &s : m_month.shifts)
            dates << s.date;
        // The month is taken from the shifts themselves, as the one most of them fall in. Without
        // a single valid date there is none, and every shift is then reported as outside it.
        const std::optional<QDate> month = monthOfDates(dates);

        QList<Keyed> keyed;
        keyed.reserve(m_month.shifts.size());
        for (const MonthShift &s : m_month.shifts) {
            if (!month || !s.date.isValid() || s.date.year() != month->year() || s.date.month() != month->month())
                add(kProblem, QStringLiteral("outside-month"), s.id, {s.recno},
                    QStringLiteral("%1 is outside %2").arg(shiftText(s), month ? monthText(*month) : QStringLiteral("the month")));
            Keyed k{&s, s.date.toJulianDay(), keyOf(m_ids, s.id, &folded), keyOf(m_times, s.times, &trimmed),
                    keyOf(m_locations, s.location, &trimmedFolded), spanOf(s.times)};
            // A shift with unreadable times is still kept: it can be found as a duplicate, but it
            // takes no part in the overlap test.
            if (!k.span)
                add(kNote, QStringLiteral("times-unread"), s.id, {s.recno},
                    QStringLiteral("the times \"%1\" of %2 cannot be read").arg(s.times.trimmed(), shiftText(s)));
            keyed.append(std::move(k));
        }
        // Each contractor's shifts together, and within them the shifts
        // with equal keys.
        std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
            // The id must be compared first, since the loop below finds a contractor's shifts as
            // one unbroken run; day, times and place must follow so that checkPairs() finds equal
            // shifts side by side. The record number only settles the order among equals.
            if (a.id != b.id)
                return a.id < b.id;
            if (a.day != b.day)
                return a.day < b.day;
            if (a.times != b.times)
                return a.times < b.times;
            if (a.location != b.location)
                return a.location < b.location;
            return a.shift->recno < b.shift->recno;
        });
        for (qsizetype first = 0; first < keyed.size();) {
            qsizetype end = first + 1;
            while (end < keyed.size() && keyed[end].id == keyed[first].id)
                ++end;
            checkPairs(keyed.mid(first, end - first));
            first = end;
        }
    }

    // A shift as the pair checks compare it: two shifts of a contractor
    // with equal keys are the same shift stored twice. Texts are compared
    // by a number given to each distinct form (times trimmed, ids and
    // places trimmed and folded).
    struct Keyed
    {
        const MonthShift *shift;
        qint64 day;           // Julian day; 0 for no date
        int id;
        int times;
        int location;
        std::optional<ShiftSpan> span;

        bool sameShift(const Keyed &other) const
        {
            // The id is left out because only shifts of one contractor are compared. Two shifts
            // without a date have the same day value and so can be equal.
            return day == other.day && times == other.times && location == other.location;
        }
    };

    // A month repeats a few hundred texts a hundred thousand times: each is
    // read, trimmed or folded once, cached by the text as stored.
    std::optional<ShiftSpan> spanOf(const QString &times)
    {
        const auto known = m_spans.constFind(times);
        // A text that cannot be read is cached as well, as an empty optional, so the pattern is
        // not tried on it again.
        return known != m_spans.cend() ? *known : *m_spans.insert(times, readShiftTimes(times));
    }
    struct Keys
    {
        // Two steps: the stored text leads straight to its number, and the form makes different
        // spellings share one. As places, "Clinic " and "clinic" are two entries in byStored but
        // one in byForm.
        QHash<QString, int> byStored;
        QHash<QString, int> byForm;
    };
    static QString folded(const QString &text) { return text.toCaseFolded(); }
    static QString trimmed(const QString &text) { return text.trimmed(); }
    static QString trimmedFolded(const QString &text) { return text.trimmed().toCaseFolded(); }
    static int keyOf(Keys &keys, const QString &stored, QString (*formOf)(const QString &))
    {
        const auto known = keys.byStored.constFind(stored);
        if (known != keys.byStored.cend())
            return *known;
        const QString form = formOf(stored);
        auto key = keys.byForm.constFind(form);
        // A new form gets the number of forms known so far: 0, 1, 2 and so on. The numbers follow
        // first appearance, not the alphabet, so sorting by them groups equal texts and nothing
        // more.
        if (key == keys.byForm.cend())
            key = keys.byForm.insert(form, int(keys.byForm.size()));
        return *keys.byStored.insert(stored, *key);
    }

    // Duplicates and overlaps among one contractor's shifts, sorted by key.
    void checkPairs(const QList<Keyed> &keyed)
    {
        // Duplicates among all of them, times read or not: every pair of a
        // run of equal keys.
        for (qsizetype i = 0; i < keyed.size();) {
            // Each pair in a run gets its own finding: records 5, 8 and 9 with equal keys give 5
            // and 8, 5 and 9, 8 and 9.
            qsizetype end = i + 1;
            while (end < keyed.size() && keyed[end].sameShift(keyed[i]))
                ++end;
            for (qsizetype a = i; a < end; ++a)
                for (qsizetype b = a + 1; b < end; ++b)
                    add(kProblem, QStringLiteral("duplicate-shift"), keyed[a].shift->id,
                        sortedPair(keyed[a].shift->recno, keyed[b].shift->recno),
                        QStringLiteral("%1 is stored twice").arg(shiftText(*keyed[a].shift)));
            i = end;
        }

        struct Placed
        {
            const Keyed *keyed;
            qint64 start;
            qint64 end;
        };
        QList<Placed> placed;
        placed.reserve(keyed.size());
        for (const Keyed &k : keyed)
            if (k.span && k.shift->date.isValid()) {
                // Minutes on one scale running across days, so that a night shift meets the next
                // morning's. 22:00-06:00 spans minutes 1320 to 1800 of its day; a shift at 05:00
                // the next day starts at 1740 and overlaps it.
                const qint64 day = k.shift->date.toJulianDay() * 1440;
                placed.append({&k, day + k.span->start, day + k.span->end});
            }
        std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
            return a.start != b.start ? a.start < b.start : a.keyed->shift->recno < b.keyed->shift->recno;
        });
        // Sorted by start, so the first shift that begins at or after the end of shift i ends the
        // search for it. Shifts that only touch, such as 08:00-12:00 and 12:00-18:00, do not
        // overlap.
        for (qsizetype i = 0; i < placed.size(); ++i)
            for (qsizetype j = i + 1; j < placed.size() && placed[j].start < placed[i].end; ++j) {
                // Equal shifts were already reported as duplicates above.
                if (placed[i].keyed->sameShift(*placed[j].keyed))
                    continue;
                const MonthShift &a = *placed[i].keyed->shift;
                const MonthShift &b = *placed[j].keyed->shift;
                add(kProblem, QStringLiteral("overlap"), a.id, sortedPair(a.recno, b.recno),
                    QStringLiteral("%1 overlaps %2").arg(shiftText(a), shiftText(b)));
            }
    }

    static QList<int> sortedPair(int a, int b) { return a < b ? QList<int>{a, b} : QList<int>{b, a}; }

    void checkContractors()
    {
        for (const MonthContractor &c : m_month.contractors) {
            // Tested after rounding, so the finding agrees with the amount its text shows.
            const double net = roundToPence(c.net);
            if (net < 0.0)
                add(kProblem, QStringLiteral("negative-pay"), c.id, {},
                    QStringLiteral("net pay %1").arg(formatMoney(net)));
            else if (net == 0.0)
                add(kNote, QStringLiteral("zero-pay"), c.id, {}, QStringLiteral("net pay 0.00"));
            // Blank and malformed addresses share one kind; only the text tells them apart.
            if (!isAddress(c.email))
                add(kProblem, QStringLiteral("no-email"), c.id, {},
                    c.email.trimmed().isEmpty() ? QStringLiteral("no email address")
                                                : QStringLiteral("\"%1\" is not an email address").arg(c.email));
        }
    }

    void compare()
    {
        QHash<QString, const MonthContractor *> before;
        for (const MonthContractor &c : m_earlier->contractors)
            before.insert(c.id.toLower(), &c);
        for (const MonthContractor &c : m_month.contractors) {
            const MonthContractor *old = before.value(c.id.toLower());
            if (!old) {
                add(kNote, QStringLiteral("new"), c.id, {}, QStringLiteral("not in %1").arg(m_earlier->dataSet));
                // With no earlier figures there is nothing more to compare for this contractor.
                continue;
            }
            const double net = roundToPence(c.net);
            const double oldNet = roundToPence(old->net);
            const double change = std::abs(net - oldNet);
            // The change must exceed the limit, not just reach it: at 20 percent and an earlier
            // 500.00, 600.00 passes and 600.01 is noted. After an earlier net of zero any change
            // is noted. The second test matters only for a negative percentage.
            if (change > std::abs(oldNet) * m_changePercent / 100.0 && change > 0.0)
                add(kNote, QStringLiteral("change"), c.id, {},
                    QStringLiteral("net pay %1 against %2 in %3").arg(formatMoney(net), formatMoney(oldNet),
                                                                       m_earlier->dataSet));
            QStringList changed;
            if (c.annuity != old->annuity)
                changed << QStringLiteral("annuity %1 -> %2").arg(percentText(old->annuity), percentText(c.annuity));
            if (c.noSolo != old->noSolo)
                changed << QStringLiteral("no-Solo %1 -> %2").arg(yesNo(old->noSolo), yesNo(c.noSolo));
            if (c.payGross != old->payGross)
                changed << QStringLiteral("paid gross %1 -> %2").arg(yesNo(old->payGross), yesNo(c.payGross));
            if (!changed.isEmpty())
                add(kNote, QStringLiteral("settings-changed"), c.id, {}, changed.join(QStringLiteral("; ")));
        }
        // Added directly, not through add(), which looks surnames up among this month's
        // contractors and would find none for these.
        for (const MonthContractor &old : m_earlier->contractors)
            if (!m_contractors.contains(old.id.toLower()))
                m_findings.append({kNote, QStringLiteral("absent"), old.id, old.sname, {},
                                   QStringLiteral("in %1 but not in %2").arg(m_earlier->dataSet, m_month.dataSet)});
    }

    static QString yesNo(bool flag) { return flag ? QStringLiteral("Y") : QStringLiteral("N"); }

    // Both months belong to the caller and are not copied.
    const MonthData &m_month;
    const MonthData *m_earlier;
    double m_changePercent;
    QHash<QString, const MonthContractor *> m_contractors;
    QHash<QString, std::optional<ShiftSpan>> m_spans;
    Keys m_ids;
    Keys m_times;
    Keys m_locations;
    QList<MonthFinding> m_findings;
};

} // namespace

std::optional<QDate> monthOfDates(const QList<QDate> &dates)
{
    QList<QPair<QDate, int>> counts;
    counts.reserve(dates.size());
    for (const QDate &date : dates)
        counts.append({date, 1});
    return monthOfDates(counts);
}

std::optional<QDate> monthOfDates(const QList<QPair<QDate, int>> &dateCounts)
{
    QMap<QDate, int> months;   // by first day, so the earliest wins a tie
    for (const auto &[date, count] : dateCounts)
        if (date.isValid())
            months[QDate(date.year(), date.month(), 1)] += count;
    // Stays empty when no date is valid. A month must beat the best count so far, so with five
    // shifts each in March and April, March is chosen.
    std::optional<QDate> best;
    int most = 0;
    for (auto it = months.cbegin(); it != months.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

std::optional<ShiftSpan> readShiftTimes(const QString &times)
{
    // Minutes are optional and follow a colon or a dot: "9-17" and "08:30 - 12.45" both match.
    // Groups 1 and 3 are the hours, each followed by its minutes.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,2})(?:[:.](\\d{2}))?\\s*-\\s*(\\d{1,2})(?:[:.](\\d{2}))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(times);
    if (!match.hasMatch())
        return std::nullopt;
    const auto minutes = [&match](int hourGroup) -> std::optional<int> {
        const int hours = match.captured(hourGroup).toInt();
        const int mins = match.captured(hourGroup + 1).isEmpty() ? 0 : match.captured(hourGroup + 1).toInt();
        // 24:00 is allowed as the end of a day, but 24:30 is not.
        if (hours > 24 || mins > 59 || (hours == 24 && mins > 0))
            return std::nullopt;
        return hours * 60 + mins;
    };
    const std::optional<int> start = minutes(1);
    const std::optional<int> end = minutes(3);
    if (!start || !end)
        return std::nullopt;
    // An end not later than the start belongs to the next day: 22:00-06:00 becomes 1320 to 1800.
    // Equal times mean a full day, so 08:00-08:00 becomes 480 to 1920.
    return ShiftSpan{*start, *end > *start ? *end : *end + 1440};
}

// Without an earlier month the comparison is left out and changePercent has no effect.
QList<MonthFinding> checkMonth(const MonthData &month, const MonthData *earlier, double changePercent)
{
    return Checker(month, earlier, changePercent).run();
}

int problemCount(const QList<MonthFinding> &findings)
{
    return int(std::count_if(findings.cbegin(), findings.cend(),
                             [](const MonthFinding &f) { return f.severity == kProblem; }));
}

QString monthProblemsLine(int problems)
{
    return problems > 0 ? QStringLiteral("The month check found %1 problems (Check > Month Check).").arg(problems)
                        : QString();
}

QList<NetPair> netPairs(const MonthCheckResult &result)
{
    QHash<QString, const MonthContractor *> before;
    for (const MonthContractor &c : result.earlier.contractors)
        before.insert(c.id.toLower(), &c);
    // Findings of either severity flag a contractor, notes included.
    QSet<QString> flagged;
    for (const MonthFinding &f : result.findings)
        flagged.insert(f.id.toLower());
    QList<NetPair> pairs;
    pairs.reserve(result.month.contractors.size());
    for (const MonthContractor &c : result.month.contractors) {
        const MonthContractor *old = before.value(c.id.toLower());
        // One pair for each contractor of this month, in its order; those only in the earlier
        // month get none. A missing earlier net is given as 0.0, and the flag after it tells that
        // from a real zero.
        pairs.append({c.id, c.sname, roundToPence(c.net), old ? roundToPence(old->net) : 0.0, old != nullptr,
                      flagged.contains(c.id.toLower())});
    }
    return pairs;
}

double totalNet(const MonthData &month)
{
    double total = 0.0;
    // Each net is rounded before it is added, so the total is that of the rounded amounts. The
    // last rounding removes what binary fractions leave behind: 0.1 added three times is not
    // exactly 0.3.
    for (const MonthContractor &c : month.contractors)
        total += roundToPence(c.net);
    return roundToPence(total);
}
