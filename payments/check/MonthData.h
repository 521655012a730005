#pragma once

#include "payments/check/MonthCheck.h"

#include <QString>

class PaymentStore;
struct PaymentRules;

// A data set as the month check reads it: every contractor with the pay
// the invoice shows, and every shift. False with the store's reason.
bool readMonthData(const PaymentStore &store, const QString &dataSet, const PaymentRules &rules, MonthData *month,
                   QString *error);

// The stored data set whose month (monthOfDates of its shifts) is the
// latest before dataSet's; "" when there is none. False with the store's
// reason.
bool earlierDataSet(const PaymentStore &store, const QString &dataSet, QString *earlier, QString *error);
