#include "payments/check/MonthData.h"

#include "common/settings/PaymentSettings.h"
#include "payments/pay/DataSetPay.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/CheckQueries.h"
#include "payments/store/SideConnection.h"
#include "common/messages/QuietMessageService.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <thread>

bool readMonthData(const PaymentStore &store, const QString &dataSet, const PaymentRules &rules, MonthData *month,
                   QString *error, MonthParts parts, ShiftAmountsCursor::Reading reading)
{
    month->dataSet = dataSet;
    month->contractors.clear();
    month->shifts.clear();
    QList<ContractorPay> pay;
    if (!payOfDataSet(store, dataSet, rules, &pay, error,
                      {QStringLiteral("id"), QStringLiteral("sname"), QStringLiteral("email")}, reading))
        return false;
    month->contractors.reserve(pay.size());
    for (const ContractorPay &row : std::as_const(pay)) {
        MonthContractor c;
        c.id = row.header.value(QStringLiteral("id")).toString();
        c.sname = row.header.value(QStringLiteral("sname")).toString();
        c.email = row.header.value(QStringLiteral("email")).toString();
        c.annuity = row.header.value(QStringLiteral("annuity")).toDouble();
        c.noSolo = isYesFlag(row.header.value(QStringLiteral("nosolo")).toString());
        c.payGross = isYesFlag(row.header.value(QStringLiteral("paygross")).toString());
        c.net = row.figures.net;
        month->contractors.append(c);
    }
    if (parts == MonthParts::Contractors)
        return true;
    // In the index's order: the checks order what they find by record
    // number themselves, and a sort of the rows cost more than reading them.
    return readShiftPlaces(store, dataSet, &month->shifts, error);
}

namespace {

// dataSet's entry in months (names compare without regard to case), or end.
QList<DataSetMonth>::const_iterator findDataSet(const QList<DataSetMonth> &months, const QString &dataSet)
{
    return std::find_if(months.cbegin(), months.cend(), [&dataSet](const DataSetMonth &m) {
        return m.dataSet.compare(dataSet, Qt::CaseInsensitive) == 0;
    });
}

bool addTo(QSet<QString> &set, const QString &key)
{
    // QSet::insert does not tell whether the key was new, but the set grows only when it was.
    const qsizetype before = set.size();
    set.insert(key);
    return set.size() > before;
}

} // namespace

bool dataSetMonths(const PaymentStore &store, QList<DataSetMonth> *months, QString *error)
{
    months->clear();
    QList<DataSetDateRange> ranges;
    if (!readDataSetDateRanges(store, &ranges, error))
        return false;
    QSet<QString> seen;   // an older store may name a data set twice
    for (const DataSetDateRange &range : std::as_const(ranges)) {
        if (range.first.isNull() || !addTo(seen, range.dataSet.toLower()))
            continue;   // no shifts, or listed already
        const QDate first = range.first.toDate(), last = range.last.toDate();
        // Most months lie within one calendar month, which is then theirs;
        // only the others are counted date by date.
        if (first.isValid() && last.isValid() && first.year() == last.year() && first.month() == last.month()) {
            months->append({range.dataSet, QDate(first.year(), first.month(), 1)});
            continue;
        }
        QList<QPair<QDate, int>> counts;
        if (!readDateCounts(store, range.dataSet, &counts, error))
            return false;
        if (const std::optional<QDate> month = monthOfDates(counts))
            months->append({range.dataSet, *month});
    }
    std::sort(months->begin(), months->end(), [](const DataSetMonth &a, const DataSetMonth &b) {
        if (a.month != b.month)
            return a.month < b.month;
        return a.dataSet.compare(b.dataSet, Qt::CaseInsensitive) < 0;
    });
    return true;
}

bool earlierDataSet(const PaymentStore &store, const QString &dataSet, QString *earlier, QString *error)
{
    earlier->clear();
    QList<DataSetMonth> months;
    if (!dataSetMonths(store, &months, error))
        return false;
    const auto own = findDataSet(months, dataSet);
    // Without a dated shift there is no month to look back from: a success, with earlier left
    // empty.
    if (own == months.cend())
        return true;
    // The latest month before ours, and the first by name within it.
    QDate best;
    // Entries ahead of own may share its month, hence the first test; the strict > keeps the first
    // name within a month. With A in September, B and C in October and ours in November, best
    // moves to A's month, then to B's, and C changes nothing.
    for (auto it = months.cbegin(); it != own; ++it)
        if (it->month < own->month && (!best.isValid() || it->month > best)) {
            best = it->month;
            *earlier = it->dataSet;
        }
    return true;
}

namespace {

// Both months' pay and the month's shifts at once, for a large month of a
// SQLite file: the shifts are read in parts on connections of their own
// and checked in one thread, the earlier month's pay is read on a store
// connection of its own in another, while this one reads the month's pay.
// False with *done false when they did not all read one state of the store
// (another program committed meanwhile): then read all again in turn.
bool readAtOnce(const PaymentStore &store, const QString &dataSet, const QString &earlier, const PaymentRules &rules,
                const ShiftPlaceParts &parts, MonthCheckResult *result, QList<MonthFinding> *shiftFindings,
                bool *done, QString *error)
{
    *done = false;
    const long long before = storeDataVersion(store);
    QString shiftsError, earlierError;
    bool shiftsRead = false, earlierRead = true;
    std::thread shifts([&] {
        QList<QList<MonthShift>> rows;
        shiftsRead = readShiftPlacesInParts(parts, dataSet, &rows, &shiftsError);
        if (shiftsRead)
            *shiftFindings = checkShifts(rows);
        // The rows go here, while the pay may still be read: a hundred
        // thousand of them take a while to free.
    });
    std::thread earlierPay;
    if (!earlier.isEmpty())
        earlierPay = std::thread([&] {
            // Its reasons come back in earlierError.
            QuietMessageService quiet;
            PaymentStore side(quiet);
            earlierRead = side.open(store.location(), &earlierError)
                && readMonthData(side, earlier, rules, &result->earlier, &earlierError, MonthParts::Contractors,
                                 ShiftAmountsCursor::Reading::OnePass);
        });
    // The shifts are read in parts meanwhile: the pay of each month in one
    // pass leaves them the cores.
    const bool payRead = readMonthData(store, dataSet, rules, &result->month, error, MonthParts::Contractors,
                                       ShiftAmountsCursor::Reading::OnePass);
    shifts.join();
    if (earlierPay.joinable())
        earlierPay.join();
    if (!payRead)
        return false;
    if (!shiftsRead || !earlierRead) {
        *error = !shiftsRead ? shiftsError : earlierError;
        return false;
    }
    *done = before >= 0 && storeDataVersion(store) == before;
    return true;
}

} // namespace

bool runMonthCheck(const PaymentStore &store, const QString &dataSet, const std::optional<QString> &against,
                   const PaymentRules &rules, double changePercent, MonthCheckResult *result, QString *error)
{
    QString earlier = against.value_or(QString());
    if (!against && !earlierDataSet(store, dataSet, &earlier, error))
        return false;
    result->earlier = MonthData();
    if (ShiftPlaceParts parts; shiftPlacesInParts(store, dataSet, &parts)) {
        QList<MonthFinding> shiftFindings;
        bool done = false;
        if (!readAtOnce(store, dataSet, earlier, rules, parts, result, &shiftFindings, &done, error))
            return false;
        if (done) {
            result->findings = checkMonth(result->month, earlier.isEmpty() ? nullptr : &result->earlier,
                                          changePercent, std::move(shiftFindings));
            return true;
        }
        result->earlier = MonthData();
    }
    if (!readMonthData(store, dataSet, rules, &result->month, error, MonthParts::ContractorsAndShifts)
        || (!earlier.isEmpty()
            && !readMonthData(store, earlier, rules, &result->earlier, error, MonthParts::Contractors)))
        return false;
    result->findings = checkMonth(result->month, earlier.isEmpty() ? nullptr : &result->earlier, changePercent);
    return true;
}

QString monthProblemsNotice(const PaymentStore &store, const QString &dataSet, const PaymentSettings &settings)
{
    MonthCheckResult result;
    QString error;
    if (dataSet.isEmpty()
        || !runMonthCheck(store, dataSet, std::nullopt, PaymentRules::fromSettings(settings),
                          settings.CheckChangePercent, &result, &error))
        return QString();
    return monthProblemsLine(problemCount(result.findings));
}

std::future<QString> monthProblemsNoticeAside(const PaymentStore &store, const QString &dataSet,
                                              const PaymentSettings &settings)
{
    if (store.isInMemory())
        return std::async(std::launch::deferred, monthProblemsNotice, std::cref(store), dataSet, settings);
    return std::async(std::launch::async, [&store, dataSet, settings] {
        QuietMessageService quiet;
        PaymentStore own(quiet);
        QString error;
        return own.openBeside(store, &error) ? monthProblemsNotice(own, dataSet, settings) : QString();
    });
}

bool readMonthTotals(const PaymentStore &store, const QString &dataSet, const PaymentRules &rules, int count,
                     const QList<const MonthData *> &known, QList<MonthTotal> *totals, QString *error)
{
    totals->clear();
    QList<DataSetMonth> months;
    if (!dataSetMonths(store, &months, error))
        return false;
    const auto own = findDataSet(months, dataSet);
    if (own == months.cend())
        return true;
    // Steps back count - 1 places, but not past the first month. With count 6 and own at index 8
    // it runs from 3 to 8; with own at index 2, min(5, 2) starts it at 0 and gives three totals.
    for (auto it = own - std::min<qsizetype>(count - 1, own - months.cbegin()); it <= own; ++it) {
        MonthTotal total{it->dataSet, it->month, 0.0, it == own};
        const auto read = std::find_if(known.cbegin(), known.cend(), [&it](const MonthData *m) {
            return m && m->dataSet.compare(it->dataSet, Qt::CaseInsensitive) == 0;
        });
        // The total needs only the contractors, so a known month read without its shifts serves as
        // well. Its pay must have been worked out with the same rules, or the totals do not
        // compare.
        if (read != known.cend()) {
            total.net = totalNet(**read);
        } else {
            MonthData month;
            if (!readMonthData(store, it->dataSet, rules, &month, error, MonthParts::Contractors))
                return false;
            total.net = totalNet(month);
        }
        totals->append(total);
    }
    return true;
}
