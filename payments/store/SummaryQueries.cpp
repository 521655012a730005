#include "payments/store/SummaryQueries.h"

#include "payments/store/PaymentStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

QString summaryStatement(SummaryOrder order)
{
    // Real division (60.0): Extra and AdjustmentTime are integers. The
    // adjustment expression is repeated for AdjTotal because a select list
    // cannot use its own alias. A missing adjustment value counts as no
    // adjustment, so the shift's fee still counts in AdjTotal.
    const QString adjustment = QStringLiteral(
        "(COALESCE(Details.Extra, 0) * COALESCE(Details.AdjustmentTime, 0)"
        " * COALESCE(Details.AdjustmentRate, 0) / 60.0)");
    QString sql = QStringLiteral(
                      "SELECT Headers.sname, Headers.fname, Details.id AS id,"
                      " COALESCE(Details.Total, 0) AS Total, Details.AdjustmentTime, Details.AdjustmentRate,"
                      " COALESCE(Headers.annuity, 0) AS annuity,"
                      " %1 AS Adjustment,"
                      " COALESCE(Details.Total, 0) + %1 AS AdjTotal,"
                      " Headers.pct, Headers.nosolo, Headers.paygross, COALESCE(Details.superfee, 0) AS superfee"
                      " FROM Details INNER JOIN Headers"
                      " ON Headers.DataSet = Details.DataSet AND Headers.id = Details.id"
                      " WHERE Details.DataSet = :dataSet")
                      .arg(adjustment);
    sql += order == SummaryOrder::ByName
               ? QStringLiteral(" ORDER BY Headers.sname, Headers.fname, Details.id")
               : QStringLiteral(" ORDER BY Headers.pct, Headers.sname, Headers.fname, Details.id");
    return sql;
}

bool summaryShiftRows(const PaymentStore &store, const QString &dataSet, SummaryOrder order,
                      QList<SummaryShiftRow> *rows, QString *error)
{
    rows->clear();
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!query.prepare(summaryStatement(order))) {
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
        row.annuity = query.value(6).toDouble();
        row.Adjustment = query.value(7).toDouble();
        row.AdjTotal = query.value(8).toDouble();
        row.pct = query.value(9).toString();
        row.nosolo = query.value(10).toString();
        row.superfee = query.value(12).toDouble();
        rows->append(row);
    }
    if (query.lastError().isValid()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}
