/*
 * Checks a month's shifts and contractors and reports findings, each a problem or a note. The
 * shifts go first and can be checked on their own, before the contractors are known; checkMonth
 * takes those findings or makes them itself, adds the checks of pay, address and the earlier
 * month, then fills in names and sorts. A large month is split over threads that each write to
 * their own lists, which are joined between the stages. Texts are cached by the address of their
 * characters, so the shifts must stay alive and unchanged while a check runs.
 */
#include "payments/check/MonthCheck.h"

#include "payments/pay/Money.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>
#include <tuple>
#include <vector>
#include <span>
#include <cmath>

namespace {

const QString kProblem = QStringLiteral("problem");
const QString kNote = QStringLiteral("note");

QString monthText(const QDate &first)
{
    return first.toString(QStringLiteral("yyyy-MM"));
}

// One @ with something on both sides and no space within: "a@b" passes, "a b@c" and "a@b@c" do
// not. Spaces around the address are ignored.
bool isAddress(const QString &email)
{
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+$"));
    return address.match(email.trimmed()).hasMatch();
}

// The shift lines of a finding: "dd/MM/yyyy times location".
// A date as "dd/MM/yyyy": by hand for the years of four digits, which
// thousands of findings need, as QDate::toString writes them.
QString dayText(const QDate &date)
{
    int year, month, day;
    date.getDate(&year, &month, &day);
    if (year < 1000 || year > 9999)
        return date.toString(QStringLiteral("dd/MM/yyyy"));
    // Gives the last decimal digit of n, so dividing first picks any other digit: for 2024, 2024 /
    // 100 is 20 and gives 0.
    const auto digit = [](int n) { return QChar(u'0' + n % 10); };
    const QChar text[10] = {digit(day / 10), digit(day), u'/', digit(month / 10), digit(month), u'/',
                            digit(year / 1000), digit(year / 100), digit(year / 10), digit(year)};
    return QString(text, 10);
}

QString shiftText(const MonthShift &shift)
{
    return (shift.date.isValid() ? dayText(shift.date) : QStringLiteral("no date")) + QLatin1Char(' ')
        + shift.times.trimmed() + QLatin1Char(' ') + shift.location.trimmed();
}

// Ten significant digits without trailing zeros: 6.5 stays "6.5" and 14.38 stays "14.38".
QString percentText(double value)
{
    return QString::number(value, 'g', 10);
}

// Named because run() must recognise it: such a contractor is not in this month's list, so
// compare() sets the surname itself.
const QString kAbsent = QStringLiteral("absent");

// The checks add findings with the contractor's id as they find it; the
// names of this month's contractors are filled in at the end, so that the
// shifts can be checked before the contractors are read.
class Checker
{
public:
    // The parts of a month's shifts, as read, or one list in as many parts
    // as there are threads to check them.
    using Parts = std::vector<std::span<const MonthShift>>;

    // A month of fewer shifts is checked in this thread alone.
    static constexpr qsizetype kShiftsForThreads = 20000;
    static int threadsFor(qsizetype shifts)
    {
        // At least one thread and at most eight, whatever the machine reports.
        return shifts < kShiftsForThreads ? 1 : std::clamp(QThread::idealThreadCount(), 1, 8);
    }
    static Parts partsOf(const QList<MonthShift> &shifts)
    {
        const int threads = threadsFor(shifts.size());
        Parts parts;
        for (int t = 0; t < threads; ++t) {
            // Multiplying before dividing spreads the remainder and leaves no gap: 20001 shifts in
            // 8 parts begin at 0, 2500, 5000 and so on, and the last part runs from 17500 to
            // 20001. The spans only point into the list, which must outlive them.
            const qsizetype from = shifts.size() * t / threads, to = shifts.size() * (t + 1) / threads;
            parts.emplace_back(shifts.constData() + from, size_t(to - from));
        }
        return parts;
    }

    Checker(const MonthData &month, const MonthData *earlier, double changePercent)
        : m_month(month), m_earlier(earlier), m_changePercent(changePercent)
    {
    }

    // Returns the findings unsorted and without surnames, which run() adds later. The list is
    // moved out, so a Checker serves for one call.
    QList<MonthFinding> shiftFindings(const Parts &parts)
    {
        checkShifts(parts);
        return std::move(m_findings);
    }

    QList<MonthFinding> run(std::optional<QList<MonthFinding>> shiftFindings)
    {
        // Findings handed in replace the shift check altogether, so they must come from this same
        // month's shifts.
        if (shiftFindings)
            m_findings = std::move(*shiftFindings);
        else
            checkShifts(partsOf(m_month.shifts));
        checkContractors();
        if (m_earlier)
            compare();
        // Ids are matched in lower case. If two contractors share an id, the later one replaces
        // the earlier.
        QHash<QString, const MonthContractor *> contractors;
        for (const MonthContractor &c : m_month.contractors)
            contractors.insert(c.id.toLower(), &c);
        // The shifts' findings share their id's text: each is looked up once.
        QHash<const QChar *, const MonthContractor *> byPlace;
        for (MonthFinding &f : m_findings)
            if (f.kind != kAbsent) {
                auto seen = byPlace.constFind(f.id.constData());
                // A missing contractor is cached as null too, so its id is not looked up again.
                if (seen == byPlace.cend())
                    seen = byPlace.insert(f.id.constData(), contractors.value(f.id.toLower()));
                // Takes the id as the contractor's record spells it. Without a contractor the
                // finding keeps the shift's id and an empty surname.
                if (const MonthContractor *c = *seen) {
                    f.id = c->id;
                    f.sname = c->sname;
                }
            }
        sortFindings();
        return std::move(m_findings);
    }

private:
    // Problems first, then by kind, surname and id (letter case aside) and
    // the shifts concerned. Each distinct text is ranked once and the
    // findings sorted by their ranks: comparing texts without regard to
    // case for every pair of thousands of findings cost more than finding
    // them.
    void sortFindings()
    {
        struct Ranked
        {
            int severity, kind, sname, id;
            const QList<int> *recnos;
            qsizetype index;
        };
        // Returns one rank for each finding by the given text field. Texts that less holds equal
        // share a rank: with letter case aside, "Ash", "ASH" and "Bell" get 0, 0 and 1.
        const auto ranks = [this](QString MonthFinding::*field, auto less) {
            QList<QString> texts;
            QHash<const QChar *, int> byPlace;
            for (const MonthFinding &f : m_findings)
                if (!byPlace.contains((f.*field).constData())) {
                    byPlace.insert((f.*field).constData(), 0);
                    texts.append(f.*field);
                }
            std::sort(texts.begin(), texts.end(), less);
            QHash<QString, int> rank;
            for (qsizetype i = 0, r = 0; i < texts.size(); ++i) {
                // The texts are sorted, so the rank rises only where a text is truly greater than
                // its neighbour.
                if (i > 0 && less(texts[i - 1], texts[i]))
                    ++r;
                rank.insert(texts[i], int(r));
            }
            // Marks each place as not yet ranked; the first finding that uses it looks the rank up
            // by text, and the rest reuse it.
            for (auto it = byPlace.begin(); it != byPlace.end(); ++it)
                it.value() = -1;
            std::vector<int> of(size_t(m_findings.size()));
            for (qsizetype i = 0; i < m_findings.size(); ++i) {
                int &known = byPlace[(m_findings[i].*field).constData()];
                if (known < 0)
                    known = rank.value(m_findings[i].*field);
                of[size_t(i)] = known;
            }
            return of;
        };
        const auto plain = [](const QString &a, const QString &b) { return a < b; };
        const auto withoutCase = [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        };
        const std::vector<int> kinds = ranks(&MonthFinding::kind, plain);
        const std::vector<int> snames = ranks(&MonthFinding::sname, withoutCase);
        const std::vector<int> ids = ranks(&MonthFinding::id, withoutCase);
        std::vector<Ranked> order;
        order.reserve(size_t(m_findings.size()));
        for (qsizetype i = 0; i < m_findings.size(); ++i)
            order.push_back({m_findings[i].severity == kProblem ? 0 : 1, kinds[size_t(i)], snames[size_t(i)],
                             ids[size_t(i)], &m_findings[i].recnos, i});
        // Record numbers are compared as lists, and only when all ranks are equal. Full ties keep
        // the order in which they were added.
        std::stable_sort(order.begin(), order.end(), [](const Ranked &a, const Ranked &b) {
            return std::forward_as_tuple(a.severity, a.kind, a.sname, a.id, *a.recnos)
                < std::forward_as_tuple(b.severity, b.kind, b.sname, b.id, *b.recnos);
        });
        QList<MonthFinding> sorted;
        sorted.reserve(m_findings.size());
        // Findings are moved only now, after the sort, because the comparison reads their record
        // numbers through pointers into the old list.
        for (const Ranked &r : order)
            sorted.append(std::move(m_findings[r.index]));
        m_findings = std::move(sorted);
    }

    void add(const QString &severity, const QString &kind, const QString &id, QList<int> recnos,
             const QString &detail)
    {
        addTo(m_findings, severity, kind, id, std::move(recnos), detail);
    }
    // Static, with the list passed in, so that each thread can add to a list of its own. The
    // surname is left empty for run() to fill.
    static void addTo(QList<MonthFinding> &out, const QString &severity, const QString &kind, const QString &id,
                      QList<int> recnos, const QString &detail)
    {
        out.append({severity, kind, id, QString(), std::move(recnos), detail});
    }

    // Works in stages, each needing the one before: number the texts and count the dates, choose
    // the month and report shifts outside it, bring the threads' numbers into one numbering, group
    // the shifts by contractor, then look for duplicates and overlaps in each group.
    void checkShifts(const Parts &parts)
    {
        // The parts are numbered at once, each thread's texts on their own,
        // then numbered alike. Thread t takes parts t, t + threads, ...
        std::vector<size_t> offset(parts.size() + 1, 0);
        // Running totals give each part its own stretch of keyed: parts of 3, 0 and 5 shifts start
        // at 0, 3 and 3, and the total is 8.
        for (size_t p = 0; p < parts.size(); ++p)
            offset[p + 1] = offset[p] + parts[p].size();
        // Never more threads than parts, as a thread without a part would have nothing to do;
        // still one when there are no parts.
        const int threads = std::min(threadsFor(qsizetype(offset.back())), std::max(1, int(parts.size())));
        std::vector<Keyed> keyed(offset.back());
        const auto partsOfThread = [&](int t, auto f) {
            for (size_t p = size_t(t); p < parts.size(); p += size_t(threads))
                f(parts[p], keyed.data() + offset[p]);
        };

        // Each date counted once, then the months (a month has a few dozen
        // dates and a hundred thousand shifts), while the texts are
        // numbered.
        std::vector<QHash<qint64, int>> perDay(static_cast<size_t>(threads));
        std::vector<Keying> keyings(static_cast<size_t>(threads));
        std::vector<QList<MonthFinding>> found(static_cast<size_t>(threads));
        // Each thread writes only to its own keying, findings and day counts and to its own parts'
        // stretches of keyed, so no locks are used.
        inThreads(threads, [&](int t) {
            Keying &keying = keyings[size_t(t)];
            QList<MonthFinding> &out = found[size_t(t)];
            QHash<qint64, int> &days = perDay[size_t(t)];
            partsOfThread(t, [&](std::span<const MonthShift> part, Keyed *k) {
                for (const MonthShift &s : part) {
                    const qint64 day = s.date.isValid() ? s.date.toJulianDay() : 0;
                    if (s.date.isValid())
                        ++days[day];
                    *k = Keyed{&s, day, Keying::keyOf(keying.ids, s.id, &folded),
                               Keying::keyOf(keying.times, s.times, &trimmed),
                               Keying::keyOf(keying.locations, s.location, &trimmedFolded), keying.spanOf(s.times)};
                    // The shift stays in the list: unread times keep it out of the overlap check
                    // but not out of the duplicate check.
                    if (!k->span)
                        addTo(out, kNote, QStringLiteral("times-unread"), s.id, {s.recno},
                              QStringLiteral("the times \"%1\" of %2 cannot be read")
                                  .arg(s.times.trimmed(), shiftText(s)));
                    ++k;
                }
            });
        });
        // All counts must be in the first table before the month is chosen, since the month with
        // most shifts may differ from thread to thread.
        for (int t = 1; t < threads; ++t)
            for (auto it = perDay[size_t(t)].cbegin(); it != perDay[size_t(t)].cend(); ++it)
                perDay[0][it.key()] += it.value();
        QList<QPair<QDate, int>> dateCounts;
        dateCounts.reserve(perDay[0].size());
        for (auto it = perDay[0].cbegin(); it != perDay[0].cend(); ++it)
            dateCounts.append({QDate::fromJulianDay(it.key()), it.value()});
        const std::optional<QDate> month = monthOfDates(dateCounts);
        // The month as a range of days: a date's year and month cost a
        // calendar sum each, a hundred thousand times.
        const qint64 firstDay = month ? month->toJulianDay() : 0;
        // The day before the next month's first, so February 2024 ends on the 29th. With no month
        // the range 0 to -1 is empty.
        const qint64 lastDay = month ? month->addMonths(1).toJulianDay() - 1 : -1;
        for (const Keyed &k : keyed)
            if (!month || !k.shift->date.isValid() || k.day < firstDay || k.day > lastDay)
                add(kProblem, QStringLiteral("outside-month"), k.shift->id, {k.shift->recno},
                    QStringLiteral("%1 is outside %2")
                        .arg(shiftText(*k.shift), month ? monthText(*month) : QStringLiteral("the month")));
        // The other parts' numbers onto the first's.
        for (int t = 1; t < threads; ++t) {
            // Until this is done the same number can mean different texts in two threads, so
            // nothing may compare or group the keys of different parts earlier.
            const std::vector<int> ids = keyings[0].ids.adopt(keyings[size_t(t)].ids);
            const std::vector<int> times = keyings[0].times.adopt(keyings[size_t(t)].times);
            const std::vector<int> locations = keyings[0].locations.adopt(keyings[size_t(t)].locations);
            partsOfThread(t, [&](std::span<const MonthShift> part, Keyed *first) {
                for (Keyed &k : std::span<Keyed>(first, part.size())) {
                    k.id = ids[size_t(k.id)];
                    k.times = times[size_t(k.times)];
                    k.location = locations[size_t(k.location)];
                }
            });
        }
        for (QList<MonthFinding> &part : found)
            m_findings.append(std::move(part));
        // The lists were moved from, so they are set to empty ones before the second round of
        // threads fills them.
        found.assign(static_cast<size_t>(threads), {});

        // Each contractor's shifts together, and within them the shifts
        // with equal keys; the contractors are then checked apart, several
        // at once in a large month.
        std::vector<qsizetype> from(size_t(keyings[0].ids.byForm.size()) + 1, 0);
        for (const Keyed &k : std::as_const(keyed))
            ++from[size_t(k.id) + 1];
        std::partial_sum(from.begin(), from.end(), from.begin());
        std::vector<Keyed> byId(keyed.size());
        {
            // A copy that moves on as places are filled; from itself must stay as it is, since it
            // bounds the groups below.
            std::vector<qsizetype> next(from.begin(), from.end() - 1);
            for (const Keyed &k : std::as_const(keyed))
                byId[size_t(next[size_t(k.id)]++)] = k;
        }
        const int contractors = int(from.size()) - 1;
        // Shared by all threads, each taking the next contractor when it is done with one, so a
        // contractor with many shifts does not hold up the rest.
        std::atomic<int> nextContractor{0};
        const auto work = [&](QList<MonthFinding> *out) {
            for (int c = nextContractor++; c < contractors; c = nextContractor++) {
                const auto first = byId.begin() + from[size_t(c)], last = byId.begin() + from[size_t(c) + 1];
                // Puts equal keys side by side, which checkPairs relies on; the record number only
                // orders shifts that are otherwise the same.
                std::sort(first, last, [](const Keyed &a, const Keyed &b) {
                    return std::tie(a.day, a.times, a.location, a.shift->recno)
                        < std::tie(b.day, b.times, b.location, b.shift->recno);
                });
                // Taking the address of the first shift needs a group that is not empty. That
                // holds because an id gets a number only when a shift carries it.
                checkPairs(std::span<const Keyed>(&*first, size_t(last - first)), *out);
            }
        };
        inThreads(threads, [&](int t) { work(&found[size_t(t)]); });
        // run() sorts them all.
        for (QList<MonthFinding> &part : found)
            m_findings.append(std::move(part));
    }

    // A shift as the pair checks compare it: two shifts of a contractor
    // with equal keys are the same shift stored twice. Texts are compared
    // by a number given to each distinct form (times trimmed, ids and
    // places trimmed and folded).
    struct Keyed
    {
        // Points into the caller's list; the shift is not copied.
        const MonthShift *shift;
        qint64 day;           // Julian day; 0 for no date
        int id;
        int times;
        int location;
        // Empty when the times could not be read.
        std::optional<ShiftSpan> span;

        // Leaves out the id, so it is meant for shifts of one contractor. Times are compared as
        // text: "9-17" and "09:00-17:00" on one day are not the same shift here, and are reported
        // as an overlap.
        bool sameShift(const Keyed &other) const
        {
            return day == other.day && times == other.times && location == other.location;
        }
    };

    // f(0) here and f(1) ... f(threads - 1) in threads of their own, all
    // done on return.
    template<class F>
    static void inThreads(int threads, F f)
    {
        std::vector<std::thread> helpers;
        for (int t = 1; t < threads; ++t)
            helpers.emplace_back(f, t);
        f(0);
        // Joining before the return matters, because the functions passed in refer to the caller's
        // local variables.
        for (std::thread &helper : helpers)
            helper.join();
    }

    // A month repeats a few hundred texts a hundred thousand times: each is
    // read, trimmed or folded once, cached by the text as stored, and found
    // again by where its characters lie (the store's reader gives equal
    // texts one copy), which is cheaper than hashing it. One for each part
    // of the shifts read at once.
    struct Keys
    {
        QHash<const QChar *, int> byPlace;
        QHash<QString, int> byStored;
        // A new form takes the current size as its number, so the numbers run from 0 without gaps.
        // adopt() and the grouping by contractor use them as indexes and depend on that.
        QHash<QString, int> byForm;

        // The number in these keys of each of other's numbers; forms new
        // here get new numbers.
        std::vector<int> adopt(const Keys &other)
        {
            // Indexed by the other's number. If the other holds a as 0 and b as 1, and b is
            // already 0 here, a becomes 1 and the result is 1, 0.
            std::vector<int> numbers(size_t(other.byForm.size()));
            for (auto it = other.byForm.cbegin(); it != other.byForm.cend(); ++it) {
                auto key = byForm.constFind(it.key());
                if (key == byForm.cend())
                    key = byForm.insert(it.key(), int(byForm.size()));
                numbers[size_t(it.value())] = *key;
            }
            return numbers;
        }
    };
    struct Keying
    {
        Keys ids;
        Keys times;
        Keys locations;
        QHash<QString, std::optional<ShiftSpan>> spans;
        QHash<const QChar *, std::optional<ShiftSpan>> spanAt;

        // Looks by address, then by text, and parses only a text that is new. Times that cannot be
        // read are cached as well, so they too are parsed once.
        std::optional<ShiftSpan> spanOf(const QString &text)
        {
            const auto seen = spanAt.constFind(text.constData());
            if (seen != spanAt.cend())
                return *seen;
            auto known = spans.constFind(text);
            if (known == spans.cend())
                known = spans.insert(text, readShiftTimes(text));
            return *spanAt.insert(text.constData(), *known);
        }

        // Tries the address, then the stored text, then the form made by formOf. The locations
        // "Clinic " and "clinic" are two stored texts but one form, so they get the same number.
        static int keyOf(Keys &keys, const QString &stored, QString (*formOf)(const QString &))
        {
            const auto placed = keys.byPlace.constFind(stored.constData());
            if (placed != keys.byPlace.cend())
                return *placed;
            auto known = keys.byStored.constFind(stored);
            if (known == keys.byStored.cend()) {
                const QString form = formOf(stored);
                auto key = keys.byForm.constFind(form);
                if (key == keys.byForm.cend())
                    key = keys.byForm.insert(form, int(keys.byForm.size()));
                known = keys.byStored.insert(stored, *key);
            }
            return *keys.byPlace.insert(stored.constData(), *known);
        }
    };
    // Used for ids, which are not trimmed: a space in front makes another contractor, as it does
    // in the lookups of run() and compare().
    static QString folded(const QString &text) { return text.toCaseFolded(); }
    static QString trimmed(const QString &text) { return text.trimmed(); }
    static QString trimmedFolded(const QString &text) { return text.trimmed().toCaseFolded(); }

    // Duplicates and overlaps among one contractor's shifts, sorted by key.
    static void checkPairs(std::span<const Keyed> keyed, QList<MonthFinding> &out)
    {
        // Duplicates among all of them, times read or not: every pair of a
        // run of equal keys.
        for (size_t i = 0; i < keyed.size();) {
            // Finds the end of the run that starts at i. Three equal shifts with record numbers 4,
            // 7 and 9 give the pairs 4 and 7, 4 and 9, and 7 and 9.
            size_t end = i + 1;
            while (end < keyed.size() && keyed[end].sameShift(keyed[i]))
                ++end;
            for (size_t a = i; a < end; ++a)
                for (size_t b = a + 1; b < end; ++b)
                    addTo(out, kProblem, QStringLiteral("duplicate-shift"), keyed[a].shift->id,
                        sortedPair(keyed[a].shift->recno, keyed[b].shift->recno),
                        QStringLiteral("%1 is stored twice").arg(shiftText(*keyed[a].shift)));
            i = end;
        }

        // A shift on one line of minutes running through all days, so that one passing midnight
        // can be compared with the next day's.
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
                // A shift 22:00-06:00 runs from minute 1320 to 1800 of its day. One at 05:00 the
                // next day starts at 1440 + 300 = 1740, which is before 1800, so the two overlap.
                const qint64 day = k.shift->date.toJulianDay() * 1440;
                placed.append({&k, day + k.span->start, day + k.span->end});
            }
        // The loop below needs this order by start. The record number settles equal starts, so the
        // wording does not depend on how the sort leaves them.
        std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
            return a.start != b.start ? a.start < b.start : a.keyed->shift->recno < b.keyed->shift->recno;
        });
        for (qsizetype i = 0; i < placed.size(); ++i)
            for (qsizetype j = i + 1; j < placed.size() && placed[j].start < placed[i].end; ++j) {
                // Already reported above as a duplicate.
                if (placed[i].keyed->sameShift(*placed[j].keyed))
                    continue;
                const MonthShift &a = *placed[i].keyed->shift;
                const MonthShift &b = *placed[j].keyed->shift;
                addTo(out, kProblem, QStringLiteral("overlap"), a.id, sortedPair(a.recno, b.recno),
                    QStringLiteral("%1 overlaps %2").arg(shiftText(a), shiftText(b)));
            }
    }

    // Lower number first, so that a pair reads the same whichever shift was met first and sorts by
    // its lower record.
    static QList<int> sortedPair(int a, int b) { return a < b ? QList<int>{a, b} : QList<int>{b, a}; }

    void checkContractors()
    {
        for (const MonthContractor &c : m_month.contractors) {
            // Rounded before the tests, so a tiny negative amount that rounds to nothing is a
            // zero-pay note and not a negative-pay problem.
            const double net = roundToPence(c.net);
            if (net < 0.0)
                add(kProblem, QStringLiteral("negative-pay"), c.id, {},
                    QStringLiteral("net pay %1").arg(formatMoney(net)));
            else if (net == 0.0)
                add(kNote, QStringLiteral("zero-pay"), c.id, {}, QStringLiteral("net pay 0.00"));
            if (!isAddress(c.email))
                add(kProblem, QStringLiteral("no-email"), c.id, {},
                    c.email.trimmed().isEmpty() ? QStringLiteral("no email address")
                                                : QStringLiteral("\"%1\" is not an email address").arg(c.email));
        }
    }

    // Goes over the months both ways: this month's contractors against the earlier ones for new,
    // changed pay and changed settings, then the earlier ones against this month for those gone.
    void compare()
    {
        QHash<QString, const MonthContractor *> before;
        for (const MonthContractor &c : m_earlier->contractors)
            before.insert(c.id.toLower(), &c);
        for (const MonthContractor &c : m_month.contractors) {
            const MonthContractor *old = before.value(c.id.toLower());
            if (!old) {
                add(kNote, QStringLiteral("new"), c.id, {}, QStringLiteral("not in %1").arg(m_earlier->dataSet));
                // Without an earlier record there is nothing to compare pay or settings with.
                continue;
            }
            const double net = roundToPence(c.net);
            const double oldNet = roundToPence(old->net);
            const double change = std::abs(net - oldNet);
            // The limit is a share of the earlier pay and must be exceeded: at 10 percent, 200.00
            // to 220.00 is not reported but 220.01 is. After an earlier net of zero, any change is
            // reported. The second test keeps equal pay out whatever the percentage.
            if (change > std::abs(oldNet) * m_changePercent / 100.0 && change > 0.0)
                add(kNote, QStringLiteral("change"), c.id, {},
                    QStringLiteral("net pay %1 against %2 in %3").arg(formatMoney(net), formatMoney(oldNet),
                                                                       m_earlier->dataSet));
            // All changed settings of a contractor go into one note, joined by semicolons.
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
        QSet<QString> now;
        for (const MonthContractor &c : m_month.contractors)
            now.insert(c.id.toLower());
        for (const MonthContractor &old : m_earlier->contractors)
            if (!now.contains(old.id.toLower()))
                m_findings.append({kNote, kAbsent, old.id, old.sname, {},
                                   QStringLiteral("in %1 but not in %2").arg(m_earlier->dataSet, m_month.dataSet)});
    }

    static QString yesNo(bool flag) { return flag ? QStringLiteral("Y") : QStringLiteral("N"); }

    // Both months belong to the caller and must outlive the Checker.
    const MonthData &m_month;
    const MonthData *m_earlier;
    double m_changePercent;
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

// Counts by month and returns the first day of the one with most dates: 3 dates in January and 40
// in February give 1 February. Invalid dates are left out, and with no valid date there is no
// month.
std::optional<QDate> monthOfDates(const QList<QPair<QDate, int>> &dateCounts)
{
    QMap<QDate, int> months;   // by first day, so the earliest wins a tie
    for (const auto &[date, count] : dateCounts)
        if (date.isValid())
            months[QDate(date.year(), date.month(), 1)] += count;
    std::optional<QDate> best;
    int most = 0;
    // Months come in date order and only a higher count replaces the best so far.
    for (auto it = months.cbegin(); it != months.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

// Returns start and end in minutes from midnight of the shift's day, or nothing when the text is
// not two times joined by a hyphen.
std::optional<ShiftSpan> readShiftTimes(const QString &times)
{
    // Minutes may be left out and may follow a colon or a full stop, so "9-17" and "09.30 - 13:00"
    // are both read.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,2})(?:[:.](\\d{2}))?\\s*-\\s*(\\d{1,2})(?:[:.](\\d{2}))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(times);
    if (!match.hasMatch())
        return std::nullopt;
    // Takes the number of the hour's group; its minutes are in the next group. 24:00 is accepted
    // as the end of a day, but 24:01 is not.
    const auto minutes = [&match](int hourGroup) -> std::optional<int> {
        const int hours = match.captured(hourGroup).toInt();
        const int mins = match.captured(hourGroup + 1).isEmpty() ? 0 : match.captured(hourGroup + 1).toInt();
        if (hours > 24 || mins > 59 || (hours == 24 && mins > 0))
            return std::nullopt;
        return hours * 60 + mins;
    };
    const std::optional<int> start = minutes(1);
    const std::optional<int> end = minutes(3);
    if (!start || !end)
        return std::nullopt;
    // An end not after the start belongs to the next day: 22:00-06:00 gives 1320 and 360 + 1440 =
    // 1800. Equal times therefore mean a full 24 hours.
    return ShiftSpan{*start, *end > *start ? *end : *end + 1440};
}

QList<MonthFinding> checkShifts(const QList<MonthShift> &shifts)
{
    // The empty month is enough because the shift check reads only the parts. It lives until the
    // end of this statement, as long as the Checker that refers to it.
    return Checker(MonthData(), nullptr, 0.0).shiftFindings(Checker::partsOf(shifts));
}

// Takes the shifts in the parts they were read in, without joining them. The result is the same
// kind of unsorted list, ready to pass to checkMonth.
QList<MonthFinding> checkShifts(const QList<QList<MonthShift>> &parts)
{
    Checker::Parts spans;
    for (const QList<MonthShift> &part : parts)
        spans.emplace_back(part.constData(), size_t(part.size()));
    return Checker(MonthData(), nullptr, 0.0).shiftFindings(spans);
}

QList<MonthFinding> checkMonth(const MonthData &month, const MonthData *earlier, double changePercent,
                               std::optional<QList<MonthFinding>> shiftFindings)
{
    return Checker(month, earlier, changePercent).run(std::move(shiftFindings));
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

// One pair for each of this month's contractors, in their order; those found only in the earlier
// month get none.
QList<NetPair> netPairs(const MonthCheckResult &result)
{
    QHash<QString, const MonthContractor *> before;
    for (const MonthContractor &c : result.earlier.contractors)
        before.insert(c.id.toLower(), &c);
    // Notes count here as well as problems: any finding flags its contractor.
    QSet<QString> flagged;
    for (const MonthFinding &f : result.findings)
        flagged.insert(f.id.toLower());
    QList<NetPair> pairs;
    pairs.reserve(result.month.contractors.size());
    for (const MonthContractor &c : result.month.contractors) {
        const MonthContractor *old = before.value(c.id.toLower());
        // The earlier net is 0.0 for a new contractor too, so the flag after it is what tells them
        // from one who was paid nothing.
        pairs.append({c.id, c.sname, roundToPence(c.net), old ? roundToPence(old->net) : 0.0, old != nullptr,
                      flagged.contains(c.id.toLower())});
    }
    return pairs;
}

double totalNet(const MonthData &month)
{
    double total = 0.0;
    // Each net is rounded before it is added, so the total agrees with the rounded amounts; the
    // last rounding removes what binary fractions leave behind.
    for (const MonthContractor &c : month.contractors)
        total += roundToPence(c.net);
    return roundToPence(total);
}
