/*
 * Reads one contractor's Headers row and reads, inserts, changes or deletes single Details rows on
 * the store's connection. Each function hands its SQL and a list of values to runStatement and
 * returns whether the statement ran; a row that does not exist is no failure. Values meet the ?
 * marks by position, so a statement and its value list must change together. superfee and
 * nonsuperfee are stored as given.
 */
#include "payments/store/ReviewStatements.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"
#include "payments/store/StoreDialect.h"
#include "payments/store/StoreSchema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Texts are stored as typed; a null text would be stored as NULL, which the
// windows and documents read back as an empty text anyway, but the import
// never stores one, so neither does an edit.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

} // namespace

QString reviewHeaderStatement()
{
    // Should several rows match, reviewOpenHeader takes the first, so this order decides which
    // one; seq settles equal snames.
    return QStringLiteral("SELECT * FROM Headers WHERE DataSet = ? AND id = ? ORDER BY sname, seq");
}

bool reviewOpenHeader(const PaymentStore &store, const QString &dataSet, const QString &contractorId,
                      QSqlRecord *header, QString *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query, reviewHeaderStatement(), {dataSet, contractorId}, error))
        return false;
    if (query.next()) {
        *header = query.record();
    } else {
        // With no row to point at, record() still carries the result's columns. clearValues()
        // nulls the values but keeps the fields, so a lookup by column name still works.
        QSqlRecord columns = query.record();
        columns.clearValues();
        *header = columns;
    }
    return true;
}

QString reviewInsertStatement()
{
    // Names and ? marks both come from the schema's list: columns a, b, c would give (a, b, c)
    // VALUES (?, ?, ?). A column added there changes this text by itself, but reviewInsertShift
    // must then pass its value at the same place.
    const QStringList columns = storeSchema::columnNames(storeSchema::details());
    return QStringLiteral("INSERT INTO Details (%1) VALUES (%2)")
        .arg(columns.join(QLatin1String(", ")), QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", ")));
}

bool reviewInsertShift(const PaymentStore &store, int recno, const QString &dataSet, const QString &contractorId,
                       const ShiftRecordValues &values, double superfee, double nonsuperfee, QString *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    // Fifteen values, which must stand in the schema's column order. recno is the caller's choice;
    // none is picked here.
    return runStatement(query, reviewInsertStatement(),
                    {recno, dataSet, text(contractorId), values.date, text(values.location), text(values.shift),
                     text(values.times), values.rate, values.total, values.adjustmentTime, values.adjustmentRate,
                     values.extra, text(values.notes), superfee, nonsuperfee},
                    error);
}

QString reviewDeleteStatement()
{
    // Both keys must match, so a recno that exists only in another data set deletes nothing.
    return QStringLiteral("DELETE FROM Details WHERE DataSet = ? AND recno = ?");
}

bool reviewDeleteShift(const PaymentStore &store, const QString &dataSet, int recno, QString *error, bool *deleted)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    const bool ok = runStatement(query, reviewDeleteStatement(), {dataSet, recno}, error);
    // A DELETE that matches no row still succeeds, so only the row count tells the cases apart:
    // for a recno not stored, the function returns true with *deleted false.
    if (deleted)
        *deleted = ok && query.numRowsAffected() > 0;
    return ok;
}

bool reviewReadShiftFees(const PaymentStore &store, const QString &dataSet, int recno, StoredShiftFees *fees,
                         bool *found, QString *error)
{
    *fees = StoredShiftFees();
    *found = false;
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    // The net fee is the shift query's expression.
    if (!runStatement(query,
                      QStringLiteral("SELECT id, %1, superfee, nonsuperfee, Shift_Date, Location, Shift, Times,"
                                     " Rate, Total, AdjustmentTime, AdjustmentRate, Extra, Notes"
                                     " FROM Details WHERE DataSet = ? AND recno = ?")
                          .arg(shiftFormula::net()),
                      {dataSet, recno}, error))
        return false;
    if (query.next()) {
        *found = true;
        // The indexes follow the SELECT list: 0 is id, 1 the net expression, 4 to 13 Shift_Date to
        // Notes. A column put in between moves every index after it. NULL reads as 0, an empty
        // text or an invalid date.
        fees->contractorId = query.value(0).toString();
        fees->net = query.value(1).toDouble();
        fees->superfee = query.value(2).toDouble();
        fees->nonsuperfee = query.value(3).toDouble();
        ShiftRecordValues &v = fees->values;
        v.date = query.value(4).toDate();
        v.location = query.value(5).toString();
        v.shift = query.value(6).toString();
        v.times = query.value(7).toString();
        v.rate = query.value(8).toDouble();
        v.total = query.value(9).toDouble();
        v.adjustmentTime = query.value(10).toInt();
        v.adjustmentRate = query.value(11).toDouble();
        v.extra = query.value(12).toInt();
        v.notes = query.value(13).toString();
    }
    return true;
}

QString reviewUpdateStatement()
{
    // id, DataSet and recno are not among the columns set, so an edit cannot move a shift to
    // another contractor or data set.
    return QStringLiteral(
        "UPDATE Details SET Shift_Date = ?, Location = ?, Shift = ?, Times = ?, Rate = ?, Total = ?,"
        " AdjustmentTime = ?, AdjustmentRate = ?, Extra = ?, Notes = ?, superfee = ?, nonsuperfee = ?"
        " WHERE DataSet = ? AND recno = ?");
}

bool reviewUpdateShift(const PaymentStore &store, const QString &dataSet, int recno, const ShiftRecordValues &values,
                       double superfee, double nonsuperfee, QString *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    // Twelve new values, then the two keys of the WHERE clause. A recno that is not stored changes
    // nothing and still returns true.
    return runStatement(query, reviewUpdateStatement(),
                    {values.date, text(values.location), text(values.shift), text(values.times), values.rate,
                     values.total, values.adjustmentTime, values.adjustmentRate, values.extra, text(values.notes),
                     superfee, nonsuperfee, dataSet, recno},
                    error);
}
