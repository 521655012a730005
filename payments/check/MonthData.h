#pragma once

#include "payments/check/MonthCheck.h"
#include "payments/store/ShiftQuery.h"

#include <QDate>
#include <QList>
#include <QString>

#include <future>
#include <optional>

class PaymentStore;
struct PaymentRules;

// What of a data set readMonthData reads: the contractors with their pay
// always, the shifts only when asked (a month compared against needs none).
enum class MonthParts { Contractors, ContractorsAndShifts };

// A data set as the month check reads it: every contractor with the pay
// the invoice shows, and every shift. False with the store's reason.
// The pay is read as reading says (ShiftAmountsCursor).
bool readMonthData(const PaymentStore &store, const QString &dataSet, const PaymentRules &rules, MonthData *month,
                   QString *error, MonthParts parts = MonthParts::ContractorsAndShifts,
                   ShiftAmountsCursor::Reading reading = ShiftAmountsCursor::Reading::InParts);

// A stored data set and its month (monthOfDates of its shifts; invalid for
// a data set without a dated shift).
struct DataSetMonth
{
    QString dataSet;
    QDate month;
};

// Every stored data set with a dated shift, in month order (by name within
// a month). False with the store's reason.
bool dataSetMonths(const PaymentStore &store, QList<DataSetMonth> *months, QString *error);

// The stored data set whose month is the latest before dataSet's; "" when
// there is none (the first by name among several of that month). False with
// the store's reason.
bool earlierDataSet(const PaymentStore &store, const QString &dataSet, QString *earlier, QString *error);

// Checks dataSet against `against`, or against earlierDataSet() when that
// is nothing. False with the store's reason.
bool runMonthCheck(const PaymentStore &store, const QString &dataSet, const std::optional<QString> &against,
                   const PaymentRules &rules, double changePercent, MonthCheckResult *result, QString *error);

struct PaymentSettings;
// The problems the month check finds in dataSet with the settings' rules,
// as monthProblemsLine() words them; "" when there are none or the check
// could not run (it never stands in the way of a send).
QString monthProblemsNotice(const PaymentStore &store, const QString &dataSet, const PaymentSettings &settings);
// The same notice worked out on a thread and a connection of its own, while
// the caller goes on (on the caller's thread for a store in memory).
std::future<QString> monthProblemsNoticeAside(const PaymentStore &store, const QString &dataSet,
                                              const PaymentSettings &settings);

// The total net pay of each of the `count` latest data sets by month up to
// dataSet's own (fewer when fewer are stored), in month order, dataSet's
// marked. Months already read (known) are not read again. False with the
// store's reason.
bool readMonthTotals(const PaymentStore &store, const QString &dataSet, const PaymentRules &rules, int count,
                     const QList<const MonthData *> &known, QList<MonthTotal> *totals, QString *error);
