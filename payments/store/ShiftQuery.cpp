#include "payments/store/ShiftQuery.h"

#include "payments/store/PaymentStore.h"

#include <QSqlError>

namespace {

// The one place the per-shift formulas are written; "/ 60.0" keeps SQLite
// from dividing whole minutes as integers (90 / 60 would give 1).
#define VOR_ADJ_TIME "AdjustmentTime / 60.0"
#define VOR_ADJUSTMENT "Extra * AdjustmentRate * AdjustmentTime / 60.0"
#define VOR_NET "Total + Extra * AdjustmentRate * AdjustmentTime / 60.0"

bool prepareAndRun(QSqlQuery &query, const QString &statement, const QStringList &values, QString *error)
{
    // A failed prepare leaves exec() with a meaningless reason; keep the real one.
    if (!query.prepare(statement)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    for (const QString &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

} // namespace

QString ShiftQueryStatement()
{
    return QStringLiteral(
        "SELECT recno, DataSet, Shift_Date, Location, Shift, Times, Rate, Total,"
        " " VOR_ADJ_TIME " AS Adj_Time, AdjustmentRate,"
        " " VOR_ADJUSTMENT " AS Adjustment,"
        " " VOR_NET " AS Net,"
        " Notes, Details.*"
        " FROM Details WHERE DataSet = ? AND id = ? ORDER BY recno");
}

bool OpenShiftQuery(QSqlQuery &query, const QString &dataSet, const QString &contractorId, QString *error)
{
    return prepareAndRun(query, ShiftQueryStatement(), {dataSet, contractorId}, error);
}

QSqlQuery ShiftQuery(const PaymentStore &store, const QString &dataSet, const QString &contractorId,
                     QString *error, bool forwardOnly)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(forwardOnly);
    OpenShiftQuery(query, dataSet, contractorId, error);
    return query;
}

QString HeadersBySurnameStatement()
{
    return QStringLiteral("SELECT * FROM Headers WHERE DataSet = ? ORDER BY sname");
}

bool OpenHeadersBySurname(QSqlQuery &query, const QString &dataSet, QString *error)
{
    return prepareAndRun(query, HeadersBySurnameStatement(), {dataSet}, error);
}

bool FindContractor(const PaymentStore &store, const QString &dataSet, const QString &contractorId,
                    QSqlRecord *header, QString *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!prepareAndRun(query, QStringLiteral("SELECT * FROM Headers WHERE DataSet = ? AND id = ? ORDER BY sname"),
                       {dataSet, contractorId}, error))
        return false;
    error->clear();
    if (!query.next())
        return false;
    *header = query.record();
    return true;
}

QString ShiftAmountsOfDataSetStatement()
{
    return QStringLiteral("SELECT id, " VOR_NET " AS Net, superfee, nonsuperfee"
                          " FROM Details WHERE DataSet = ? ORDER BY id, recno");
}

bool OpenShiftAmountsOfDataSet(QSqlQuery &query, const QString &dataSet, QString *error)
{
    return prepareAndRun(query, ShiftAmountsOfDataSetStatement(), {dataSet}, error);
}
