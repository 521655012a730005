#include "payments/check/MonthCheck.h"

#include "payments/pay/Money.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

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
    return QString::number(value, 'g', 10);
}

class Checker
{
public:
    Checker(const MonthData &month, const MonthData *earlier, double changePercent)
        : m_month(month), m_earlier(earlier), m_changePercent(changePercent)
    {
        for (const MonthContractor &c : month.contractors)
            m_contractors.insert(c.id.toLower(), &c);
    }

    QList<MonthFinding> run()
    {
        checkShifts();
        checkContractors();
        if (m_earlier)
            compare();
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
        return m_findings;
    }

private:
    void add(const QString &severity, const QString &kind, const QString &id, QList<int> recnos,
             const QString &detail)
    {
        const MonthContractor *c = m_contractors.value(id.toLower());
        m_findings.append({severity, kind, c ? c->id : id, c ? c->sname : QString(), std::move(recnos), detail});
    }

    void checkShifts()
    {
        QList<QDate> dates;
        for (const MonthShift &s : m_month.shifts)
            dates << s.date;
        const std::optional<QDate> month = monthOfDates(dates);

        QMap<QString, QList<const MonthShift *>> byContractor;
        for (const MonthShift &s : m_month.shifts) {
            byContractor[s.id.toLower()].append(&s);
            if (!month || !s.date.isValid() || s.date.year() != month->year() || s.date.month() != month->month())
                add(kProblem, QStringLiteral("outside-month"), s.id, {s.recno},
                    QStringLiteral("%1 is outside %2").arg(shiftText(s), month ? monthText(*month) : QStringLiteral("the month")));
        }
        for (const QList<const MonthShift *> &shifts : std::as_const(byContractor))
            checkPairs(shifts);
    }

    // Duplicates and overlaps among one contractor's shifts.
    void checkPairs(const QList<const MonthShift *> &shifts)
    {
        struct Placed
        {
            const MonthShift *shift;
            qint64 start;
            qint64 end;
        };
        QList<Placed> placed;
        for (const MonthShift *s : shifts) {
            const std::optional<ShiftSpan> span = readShiftTimes(s->times);
            if (!span) {
                add(kNote, QStringLiteral("times-unread"), s->id, {s->recno},
                    QStringLiteral("the times \"%1\" of %2 cannot be read").arg(s->times.trimmed(), shiftText(*s)));
                continue;
            }
            if (!s->date.isValid())
                continue;
            const qint64 day = s->date.toJulianDay() * 1440;
            placed.append({s, day + span->start, day + span->end});
        }
        std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
            return a.start != b.start ? a.start < b.start : a.shift->recno < b.shift->recno;
        });
        // Duplicates among all of them, times read or not.
        for (int i = 0; i < shifts.size(); ++i)
            for (int j = i + 1; j < shifts.size(); ++j)
                if (isDuplicate(*shifts[i], *shifts[j]))
                    add(kProblem, QStringLiteral("duplicate-shift"), shifts[i]->id,
                        sortedPair(shifts[i]->recno, shifts[j]->recno),
                        QStringLiteral("%1 is stored twice").arg(shiftText(*shifts[i])));
        for (int i = 0; i < placed.size(); ++i)
            for (int j = i + 1; j < placed.size() && placed[j].start < placed[i].end; ++j) {
                const MonthShift &a = *placed[i].shift;
                const MonthShift &b = *placed[j].shift;
                if (isDuplicate(a, b))
                    continue;
                add(kProblem, QStringLiteral("overlap"), a.id, sortedPair(a.recno, b.recno),
                    QStringLiteral("%1 overlaps %2").arg(shiftText(a), shiftText(b)));
            }
    }

    static bool isDuplicate(const MonthShift &a, const MonthShift &b)
    {
        return a.date == b.date && a.times.trimmed() == b.times.trimmed()
            && a.location.trimmed().compare(b.location.trimmed(), Qt::CaseInsensitive) == 0;
    }

    static QList<int> sortedPair(int a, int b) { return a < b ? QList<int>{a, b} : QList<int>{b, a}; }

    void checkContractors()
    {
        for (const MonthContractor &c : m_month.contractors) {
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

    void compare()
    {
        QHash<QString, const MonthContractor *> before;
        for (const MonthContractor &c : m_earlier->contractors)
            before.insert(c.id.toLower(), &c);
        for (const MonthContractor &c : m_month.contractors) {
            const MonthContractor *old = before.value(c.id.toLower());
            if (!old) {
                add(kNote, QStringLiteral("new"), c.id, {}, QStringLiteral("not in %1").arg(m_earlier->dataSet));
                continue;
            }
            const double net = roundToPence(c.net);
            const double oldNet = roundToPence(old->net);
            const double change = std::abs(net - oldNet);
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
        for (const MonthContractor &old : m_earlier->contractors)
            if (!m_contractors.contains(old.id.toLower()))
                m_findings.append({kNote, QStringLiteral("absent"), old.id, old.sname, {},
                                   QStringLiteral("in %1 but not in %2").arg(m_earlier->dataSet, m_month.dataSet)});
    }

    static QString yesNo(bool flag) { return flag ? QStringLiteral("Y") : QStringLiteral("N"); }

    const MonthData &m_month;
    const MonthData *m_earlier;
    double m_changePercent;
    QHash<QString, const MonthContractor *> m_contractors;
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
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,2})(?:[:.](\\d{2}))?\\s*-\\s*(\\d{1,2})(?:[:.](\\d{2}))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(times);
    if (!match.hasMatch())
        return std::nullopt;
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
    return ShiftSpan{*start, *end > *start ? *end : *end + 1440};
}

QList<MonthFinding> checkMonth(const MonthData &month, const MonthData *earlier, double changePercent)
{
    return Checker(month, earlier, changePercent).run();
}

int problemCount(const QList<MonthFinding> &findings)
{
    return int(std::count_if(findings.cbegin(), findings.cend(),
                             [](const MonthFinding &f) { return f.severity == kProblem; }));
}
