/*
 * Reads one table in a single forward-only scan and reduces it to a row count and one sum per
 * checked column. Whole and record-key columns add up in 64-bit integers, the others in doubles.
 * The sums and the SELECT list share one numbering, so each loop over the columns must skip
 * unchecked ones the same way and move its index only for checked ones.
 */
#include "payments/store/CopyFigures.h"

#include "payments/store/CopyValues.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/StoreSchema.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <vector>

// Each sum adds its column's values in ascending
// order, so that the same values give the same double whichever order a
// database hands them over in; a database's own sum() adds in scan order
// (PostgreSQL's even in parallel parts), which can differ in the last bit.
bool figuresOf(const PaymentStore &store, const StoreTable &table, TableFigures *figures, QString *error)
{
    figures->table = QLatin1String(table.name);
    figures->rows = 0;
    figures->sums.clear();
    QStringList names;
    for (const StoreColumn &column : table.columns)
        if (column.checked)
            names << QLatin1String(column.name);
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    // Without checked columns the constant 1 still yields one value per row, so the rows are
    // counted.
    const QString what = names.isEmpty() ? QStringLiteral("1") : names.join(QLatin1String(", "));
    if (!query.exec(QStringLiteral("SELECT %1 FROM %2").arg(what, QLatin1String(table.name)))) {
        *error = store.explain(query.lastError());
        return false;
    }
    std::vector<std::vector<double>> money(names.size());
    std::vector<qint64> whole(names.size(), 0);
    while (query.next()) {
        ++figures->rows;
        int at = 0;
        for (const StoreColumn &column : table.columns) {
            if (!column.checked)
                continue;
            const QVariant value = query.value(at);
            // Nulls and values that are not numbers add nothing to the sum, but their row still
            // counts and the index still moves on.
            if (!value.isNull() && isNumber(value)) {
                if ((column.type == ColumnType::Whole || column.type == ColumnType::RecordKey))
                    whole[at] += value.toLongLong();
                else
                    money[at].push_back(value.toDouble());
            }
            ++at;
        }
    }
    // next() returns false at the end and on a failed read alike; without this test a broken scan
    // would pass for a shorter table.
    if (query.lastError().isValid()) {
        *error = store.explain(query.lastError());
        return false;
    }
    int at = 0;
    for (const StoreColumn &column : table.columns) {
        if (!column.checked)
            continue;
        ColumnSum sum;
        sum.column = QLatin1String(column.name);
        sum.whole = (column.type == ColumnType::Whole || column.type == ColumnType::RecordKey);
        sum.number = whole[at];
        // Order matters in doubles: 1 + 1 + 1e16 gives 10000000000000002, while 1e16 + 1 + 1 stays
        // at 1e16.
        std::sort(money[at].begin(), money[at].end());
        for (const double value : money[at])
            sum.money += value;
        figures->sums.append(sum);
        ++at;
    }
    return true;
}

QString ColumnSum::text() const
{
    return whole ? QString::number(number) : QString::number(money, 'g', QLocale::FloatingPointShortest);
}

bool ColumnSum::operator==(const ColumnSum &other) const
{
    // Compares the doubles bit by bit, without tolerance: 0.0 and -0.0 differ, and a NaN equals
    // one with the same bits.
    return column == other.column && whole == other.whole && number == other.number
        && std::bit_cast<quint64>(money) == std::bit_cast<quint64>(other.money);
}
