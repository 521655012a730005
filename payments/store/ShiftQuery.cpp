/*
 * Builds the SQL that reads Details and Headers and runs most of it through runStatement, which
 * gets the data set and contractor id as bound values in the order of the ? marks. The statement
 * texts stand in functions of their own, and the open functions pair a text with its values.
 * Queries run on the store's database(), and a failure's reason comes back through the error
 * pointer.
 */
#include "payments/store/ShiftQuery.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"
#include "payments/store/StoreDialect.h"

QString shiftQueryStatement()
{
    // One arg() call with three strings fills %1 to %3 in a single pass, so a % inside an inserted
    // formula is not taken for a placeholder. Details.* repeats names such as recno; a look-up by
    // name in a QSqlRecord finds the first.
    return QStringLiteral("SELECT recno, DataSet, Shift_Date, Location, Shift, Times, Rate, Total, %1 AS Adj_Time,"
                          " AdjustmentRate, %2 AS Adjustment, %3 AS Net, Notes, Details.*"
                          " FROM Details WHERE DataSet = ? AND id = ? ORDER BY recno")
        .arg(shiftFormula::adjustmentHours(), shiftFormula::adjustment(), shiftFormula::net());
}

QString shiftQueryColumnName(const QString &name)
{
    static const char *const names[] = {"recno",       "DataSet",        "Shift_Date", "Location", "Shift",
                                        "Times",       "Rate",           "Total",      "Adj_Time", "AdjustmentRate",
                                        "Adjustment",  "Net",            "Notes",      "id",       "AdjustmentTime",
                                        "Extra",       "superfee",       "nonsuperfee"};
    // Case is ignored: "adj_time" comes back as "Adj_Time".
    for (const char *known : names)
        if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return QLatin1String(known);
    // A name missing from the list keeps the database's spelling.
    return name;
}

bool openShiftQuery(QSqlQuery &query, const QString &dataSet, const QString &contractorId, QString *error)
{
    return runStatement(query, shiftQueryStatement(), {dataSet, contractorId}, error);
}

QSqlQuery shiftQuery(const PaymentStore &store, const QString &dataSet, const QString &contractorId,
                     QString *error, bool forwardOnly)
{
    QSqlQuery query(store.database());
    // Must come before the query runs to take effect on its result.
    query.setForwardOnly(forwardOnly);
    openShiftQuery(query, dataSet, contractorId, error);
    return query;
}

QString headersBySurnameStatement(const QStringList &columns)
{
    // Column names are pasted into the text, not bound: "id" and "sname" give "SELECT id, sname
    // FROM Headers".
    return QStringLiteral("SELECT %1 FROM Headers WHERE DataSet = ? ORDER BY sname, seq")
        .arg(columns.isEmpty() ? QStringLiteral("*") : columns.join(QLatin1String(", ")));
}

bool openHeadersBySurname(QSqlQuery &query, const QString &dataSet, QString *error)
{
    return runStatement(query, headersBySurnameStatement(), {dataSet}, error);
}

bool findContractor(const PaymentStore &store, const QString &dataSet, const QString &contractorId,
                    QSqlRecord *header, QString *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query, QStringLiteral("SELECT * FROM Headers WHERE DataSet = ? AND id = ? ORDER BY sname, seq"),
                       {dataSet, contractorId}, error))
        return false;
    // Cleared so that text left from an earlier call cannot make a missing contractor look like a
    // failed query.
    error->clear();
    if (!query.next())
        return false;
    *header = query.record();
    return true;
}

QString shiftAmountsOfDataSetStatement()
{
    // ShiftAmountsCursor numbers its columns 0 to 3 in this order.
    return QStringLiteral("SELECT id, %1 AS Net, superfee, nonsuperfee FROM Details WHERE DataSet = ? ORDER BY id, recno")
        .arg(shiftFormula::net());
}
