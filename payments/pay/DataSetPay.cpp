#include "payments/pay/DataSetPay.h"

#include "payments/pay/PayFromQuery.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/ShiftQuery.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Contractor ids compare as the store compares them (NOCASE folds A-Z only),
// so a contractor gets exactly the rows its shift query would return.
QString idKey(const QString &id)
{
    QString key = id;
    for (QChar &c : key) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return key;
}

} // namespace

bool PayOfDataSet(const PaymentStore &store, const QString &dataSet, const PaymentRules &rules,
                  QList<ContractorPay> *rows, QString *error)
{
    rows->clear();

    QSqlQuery amounts(store.database());
    amounts.setForwardOnly(true);
    if (!OpenShiftAmountsOfDataSet(amounts, dataSet, error))
        return false;
    // Rows arrive grouped by id and in storage order within it, so each
    // contractor's sums are added in the same order as over the shift query.
    QHash<QString, ShiftSums> sumsById;
    ShiftSums *current = nullptr;
    QString currentKey;
    while (amounts.next()) {
        // A shift without an id belongs to no contractor: the shift query's
        // "id = ?" never matches NULL.
        if (amounts.value(0).isNull())
            continue;
        const QString key = idKey(amounts.value(0).toString());
        if (!current || key != currentKey) {
            currentKey = key;
            current = &sumsById[key];
        }
        current->add({payNumber(amounts.value(1)), payNumber(amounts.value(2)), payNumber(amounts.value(3))});
    }
    if (amounts.lastError().isValid()) {
        *error = amounts.lastError().text();
        return false;
    }

    QSqlQuery headers(store.database());
    headers.setForwardOnly(true);
    if (!OpenHeadersBySurname(headers, dataSet, error))
        return false;
    while (headers.next()) {
        const QSqlRecord header = headers.record();
        // Nor does a contractor without an id have shifts (NULL is bound).
        const QVariant id = header.value(QStringLiteral("id"));
        const ShiftSums sums = id.isNull() ? ShiftSums() : sumsById.value(idKey(id.toString()));
        rows->append({header, CalculatePayment(contractorPayInputs(header), sums, rules)});
    }
    if (headers.lastError().isValid()) {
        *error = headers.lastError().text();
        return false;
    }
    error->clear();
    return true;
}
