/*
 * Reads the data sets, their labels and one data set's contractors over the store's own
 * connection, emptying each output before its statement runs so that a failed call leaves no old
 * rows behind.
 */
#include "payments/store/PaymentStore.h"

#include "payments/store/Statement.h"

#include <QSqlQuery>

// The statements of the main window: its data sets and their contractors.

bool PaymentStore::contractorsOf(const QString &dataSet, QList<ContractorRow> *rows, QString *error) const
{
    rows->clear();
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // Contractors with the same sname come in seq order.
    if (!runStatement(query, QStringLiteral("SELECT id, fname, sname FROM Headers WHERE DataSet = ? ORDER BY sname, seq"),
             {dataSet}, error))
        return false;
    // The values are taken by position, so the SELECT's columns and ContractorRow's members must
    // change together.
    while (query.next())
        rows->append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return true;
}

bool PaymentStore::fileNames(QList<DataSetRow> *rows, QString *error) const
{
    rows->clear();
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // Without an ORDER BY the rows come in no promised order.
    if (!runStatement(query, QStringLiteral("SELECT DataSet, Label FROM FileNames"), {}, error))
        return false;
    while (query.next())
        rows->append({query.value(0).toString(), query.value(1).toString()});
    return true;
}

bool PaymentStore::labelOf(const QString &dataSet, QString *label, QString *error) const
{
    label->clear();
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!runStatement(query, QStringLiteral("SELECT Label FROM FileNames WHERE DataSet = ?"), {dataSet}, error))
        return false;
    // An unknown data set is no failure: the label stays empty and the result is true, just as for
    // a NULL label.
    if (query.next())
        *label = query.value(0).toString();
    return true;
}
