#include "payments/store/SummaryQueries.h"

#include "payments/store/PaymentStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

QString summaryStatement(SummaryOrder order, const StoreDialect &dialect)
{
    // The database adds up each contractor's shifts: the summaries print one
    // line per contractor, and reading every shift through Qt SQL cost more
    // than the whole PDF. Each engine adds the shifts one after the other in
    // the order the report saw them in before (id, then recno), so every
    // figure stays the same to the last bit (see the dialect).
    // A missing adjustment value counts as no adjustment, so the shift's fee
    // still counts in AdjTotal. The join after the grouping still leaves out
    // shifts without a Headers row.
    using shiftFormula::Missing;
    QString sql = QStringLiteral(
                      "SELECT Headers.sname, Headers.fname, Shifts.id AS id, Shifts.Total,"
                      " COALESCE(Headers.annuity, 0) AS annuity, Shifts.Adjustment, Shifts.AdjTotal,"
                      " Headers.pct, Headers.nosolo, Headers.paygross, Shifts.superfee"
                      " FROM (SELECT DataSet, id, %1 AS Total, %2 AS Adjustment,"
                      " %3 AS AdjTotal, %4 AS superfee"
                      " FROM %5 GROUP BY DataSet, id) AS Shifts"
                      " INNER JOIN Headers ON Headers.DataSet = Shifts.DataSet AND Headers.id = Shifts.id")
                      .arg(dialect.summaryTotal(QStringLiteral("COALESCE(Total, 0)")),
                           dialect.summaryTotal(shiftFormula::adjustment(Missing::Zero)),
                           dialect.summaryTotal(shiftFormula::net(Missing::Zero)),
                           dialect.summaryTotal(QStringLiteral("COALESCE(superfee, 0)")), dialect.summaryShiftSource());
    sql += order == SummaryOrder::ByName
               ? QStringLiteral(" ORDER BY Headers.sname, Headers.fname, Shifts.id")
               : QStringLiteral(" ORDER BY Headers.pct, Headers.sname, Headers.fname, Shifts.id");
    return sql;
}

bool summaryShiftRows(const PaymentStore &store, const QString &dataSet, SummaryOrder order,
                      QList<SummaryShiftRow> *rows, QString *error)
{
    rows->clear();
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!query.prepare(summaryStatement(order, store.dialect()))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    query.bindValue(QStringLiteral(":dataSet"), dataSet);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        SummaryShiftRow row;
        row.sname = query.value(0).toString();
        row.fname = query.value(1).toString();
        row.id = query.value(2).toString();
        row.Total = query.value(3).toDouble();
        row.annuity = query.value(4).toDouble();
        row.Adjustment = query.value(5).toDouble();
        row.AdjTotal = query.value(6).toDouble();
        row.pct = query.value(7).toString();
        row.nosolo = query.value(8).toString();
        row.superfee = query.value(10).toDouble();
        rows->append(row);
    }
    if (query.lastError().isValid()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}
