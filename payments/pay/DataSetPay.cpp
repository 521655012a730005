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

// A map rather than a hash: Qt's string hash switches between AVX and SSE
// code, which stalled the processor on each of the 2,000 look-ups of a
// 1,000-contractor month (a millisecond of vorpay pay).
using SumsById = QMap<QString, ShiftSums>;

// Every contractor's sums of the data set's shifts, by idKey.
bool readSums(const PaymentStore &store, const QString &dataSet, SumsById *sumsById, QString *error,
              ShiftAmountsCursor::Reading reading = ShiftAmountsCursor::Reading::InParts)
{
    ShiftAmountsCursor amounts(store, reading);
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
            current = &(*sumsById)[idKey(amounts.text(0))];
        }
        current->add({amount(1), amount(2), amount(3)});
    }
    return error->isEmpty();
}

// A contractor's sums; none without an id (the shift query binds NULL).
ShiftSums sumsOf(const SumsById &sumsById, const QVariant &id)
{
    return id.isNull() ? ShiftSums() : sumsById.value(idKey(id.toString()));
}

// columns and, after them, the ones the pay rules read that are not among
// them.
QStringList withPayColumns(const QStringList &columns)
{
    QStringList all = columns;
    for (const QString &name : QStringList{QStringLiteral("id")} + PayInputColumns::names()) {
        if (!all.contains(name, Qt::CaseInsensitive))
            all << name;
    }
    return all;
}

} // namespace

bool payOfDataSet(const PaymentStore &store, const QString &dataSet, const PaymentRules &rules,
                  QList<ContractorPay> *rows, QString *error, const QStringList &headerColumns,
                  ShiftAmountsCursor::Reading reading)
{
    rows->clear();
    SumsById sumsById;
    if (!readSums(store, dataSet, &sumsById, error, reading))
        return false;

    QList<QSqlRecord> headers;
    if (!readHeadersBySurname(store, dataSet, &headers, error,
                              headerColumns.isEmpty() ? QStringList() : withPayColumns(headerColumns)))
        return false;
    if (headers.isEmpty())
        return true;
    const int idColumn = headers.first().indexOf(QStringLiteral("id"));
    const PayInputColumns inputColumns(headers.first());
    rows->reserve(headers.size());
    for (const QSqlRecord &header : std::as_const(headers)) {
        const ShiftSums sums = sumsOf(sumsById, header.value(idColumn));
        rows->append({header, CalculatePayment(contractorPayInputs(header, inputColumns), sums, rules)});
    }
    error->clear();
    return true;
}

bool payOfDataSet(const PaymentStore &store, const QString &dataSet, const PaymentRules &rules,
                  const QStringList &columns, QList<ContractorPayValues> *rows, QString *error)
{
    rows->clear();
    SumsById sumsById;
    if (!readSums(store, dataSet, &sumsById, error))
        return false;

    QSqlRecord fields;
    QList<QVariantList> headers;
    if (!readHeaderValuesBySurname(store, dataSet, &fields, &headers, error, withPayColumns(columns)))
        return false;
    // Where each asked-for column, and each the rules read, is in a row.
    QList<int> positions;
    for (const QString &name : columns)
        positions << int(fields.indexOf(name));
    const int idColumn = fields.indexOf(QStringLiteral("id"));
    const PayInputColumns inputColumns(fields);
    const auto value = [](const QVariantList &row, int position) {
        return position < 0 ? QVariant() : row.at(position);
    };
    rows->reserve(headers.size());
    for (const QVariantList &header : std::as_const(headers)) {
        const ContractorPayInputs inputs = contractorPayInputs(header, inputColumns);
        ContractorPayValues row;
        row.values.reserve(positions.size());
        for (const int position : std::as_const(positions))
            row.values.append(value(header, position));
        row.figures = CalculatePayment(inputs, sumsOf(sumsById, value(header, idColumn)), rules);
        rows->append(std::move(row));
    }
    error->clear();
    return true;
}
