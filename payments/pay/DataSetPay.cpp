#include "payments/pay/DataSetPay.h"

#include "payments/pay/PayFromQuery.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/ShiftQuery.h"

#include <QMap>
#include <QSqlRecord>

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
                  QList<ContractorPay> *rows, QString *error, const QStringList &headerColumns)
{
    rows->clear();

    ShiftAmountsCursor amounts(store);
    if (!amounts.open(dataSet, error))
        return false;
    // The values as payNumber() reads them through Qt SQL, without a QVariant
    // for the numbers.
    const auto amount = [&amounts](int column) {
        return amounts.isNumber(column) ? amounts.number(column)
            : amounts.isNull(column)    ? 0.0
                                        : payNumber(QVariant(amounts.text(column)));
    };
    // Rows arrive grouped by id and in storage order within it, so each
    // contractor's sums are added in the same order as over the shift query.
    // A map rather than a hash: Qt's string hash switches between AVX and
    // SSE code, which stalled the processor on each of the 2,000 look-ups
    // of a 1,000-contractor month (a millisecond of vorpay pay).
    QMap<QString, ShiftSums> sumsById;
    ShiftSums *current = nullptr;
    QByteArray currentId;
    while (amounts.next(error)) {
        // A shift without an id belongs to no contractor: the shift query's
        // "id = ?" never matches NULL.
        if (amounts.isNull(0))
            continue;
        // Ids that differ only in letter case come together and add up as one.
        if (!current || amounts.idBytes() != currentId) {
            currentId = amounts.idBytes().toByteArray();
            current = &sumsById[idKey(amounts.text(0))];
        }
        current->add({amount(1), amount(2), amount(3)});
    }
    if (!error->isEmpty())
        return false;

    QStringList columns = headerColumns;
    if (!columns.isEmpty()) {
        for (const QString &name : QStringList{QStringLiteral("id")} + PayInputColumns::names()) {
            if (!columns.contains(name, Qt::CaseInsensitive))
                columns << name;
        }
    }
    QList<QSqlRecord> headers;
    if (!ReadHeadersBySurname(store, dataSet, &headers, error, columns))
        return false;
    if (headers.isEmpty())
        return true;
    const int idColumn = headers.first().indexOf(QStringLiteral("id"));
    const PayInputColumns inputColumns(headers.first());
    rows->reserve(headers.size());
    for (const QSqlRecord &header : std::as_const(headers)) {
        // Nor does a contractor without an id have shifts (NULL is bound).
        const QVariant id = header.value(idColumn);
        const ShiftSums sums = id.isNull() ? ShiftSums() : sumsById.value(idKey(id.toString()));
        rows->append({header, CalculatePayment(contractorPayInputs(header, inputColumns), sums, rules)});
    }
    error->clear();
    return true;
}
