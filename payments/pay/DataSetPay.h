#pragma once

#include "payments/pay/CalculatePayment.h"
#include "payments/store/ShiftQuery.h"

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>

class PaymentStore;

// One contractor's row of Headers with the pay worked out from its shifts.
struct ContractorPay
{
    QSqlRecord header;
    PaymentFigures figures;
};

// The pay of every contractor of a data set, in surname order (the invoice
// run's order). Reads the data set's shift amounts in one pass rather than
// one shift query per contractor; the amounts, their order and the rules are
// those of the shift query, so every figure is the one the detail window and
// the invoice show. Each header holds every column of Headers, or with
// headerColumns those and the ones the pay rules read. False with the
// database's reason in *error on failure.
// reading as ShiftAmountsCursor takes it.
bool payOfDataSet(const PaymentStore &store, const QString &dataSet, const PaymentRules &rules,
                  QList<ContractorPay> *rows, QString *error, const QStringList &headerColumns = {},
                  ShiftAmountsCursor::Reading reading = ShiftAmountsCursor::Reading::InParts);

// One contractor's values of some Headers columns with the pay worked out.
struct ContractorPayValues
{
    QVariantList values;   // in the order of the columns asked for; null where Headers has no such column
    PaymentFigures figures;
};

// The same pay, in the same order, with only the values of the columns
// asked for (the rules still read theirs): for output of a few columns of
// every contractor (vorpay pay), where a record a contractor cost more than
// adding up its shifts.
bool payOfDataSet(const PaymentStore &store, const QString &dataSet, const PaymentRules &rules,
                  const QStringList &columns, QList<ContractorPayValues> *rows, QString *error);
