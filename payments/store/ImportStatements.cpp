#include "payments/store/ImportStatements.h"

#include "payments/store/PaymentStore.h"

#include <QVariant>

namespace {

bool runBound(PaymentStore &store, const QString &statement, const QVariantList &values)
{
    QSqlQuery query(store.database());
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

bool runPlain(PaymentStore &store, const QString &statement)
{
    QSqlQuery query(store.database());
    return query.exec(statement);
}

} // namespace

bool ImportDataSetExists(PaymentStore &store, const QString &dataSet, bool *exists)
{
    *exists = false;
    // Details and FileNames count too: a data set stored without contractors
    // would otherwise get a second copy of its shifts mixed into the new one.
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral(
            "SELECT DISTINCT DataSet FROM Headers WHERE DataSet = ?"
            " UNION SELECT DISTINCT DataSet FROM Details WHERE DataSet = ?"
            " UNION SELECT DISTINCT DataSet FROM FileNames WHERE DataSet = ?")))
        return false;
    query.addBindValue(dataSet);
    query.addBindValue(dataSet);
    query.addBindValue(dataSet);
    if (!query.exec())
        return false;
    *exists = query.next();
    return true;
}

bool ImportDeleteDataSet(PaymentStore &store, const QString &dataSet)
{
    return runBound(store, QStringLiteral("DELETE FROM Headers WHERE DataSet = ?"), {dataSet})
        && runBound(store, QStringLiteral("DELETE FROM Details WHERE DataSet = ?"), {dataSet})
        && runBound(store, QStringLiteral("DELETE FROM FileNames WHERE DataSet = ?"), {dataSet});
}

bool ImportInsertFileName(PaymentStore &store, const QString &dataSet, const QString &label)
{
    return runBound(store, QStringLiteral("INSERT INTO FileNames (DataSet, Label) VALUES (?, ?)"),
                    {dataSet, label});
}

bool ImportBegin(PaymentStore &store)
{
    // IMMEDIATE: the record numbers read at the start stay ours until the
    // commit, even with a second program on the same store.
    return runPlain(store, QStringLiteral("BEGIN IMMEDIATE"));
}

bool ImportCommit(PaymentStore &store)
{
    return runPlain(store, QStringLiteral("COMMIT"));
}

void ImportRollback(PaymentStore &store)
{
    runPlain(store, QStringLiteral("ROLLBACK"));
}

ImportInserts::ImportInserts(PaymentStore &store)
    : m_headers(store.database())
    , m_details(store.database())
{
}

QString ImportInserts::headersStatement()
{
    return QStringLiteral(
        "INSERT INTO Headers (DataSet, id, title, fname, sname, add1, add2, town, county, postcode,"
        " annuity, email, nino, nhspsno, pct, paygross, nosolo)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

QString ImportInserts::detailsStatement()
{
    return QStringLiteral(
        "INSERT INTO Details (recno, DataSet, id, Shift_Date, Location, Shift, Times, Rate, Total,"
        " AdjustmentTime, AdjustmentRate, Extra, Notes, superfee, nonsuperfee)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

bool ImportInserts::prepare()
{
    m_headers.setForwardOnly(true);
    m_details.setForwardOnly(true);
    return m_headers.prepare(headersStatement()) && m_details.prepare(detailsStatement());
}

bool ImportInserts::insertHeader(const QString &dataSet, const QStringList &fields, double annuity)
{
    if (fields.size() < 17)
        return false;
    m_headers.bindValue(0, dataSet);
    for (int field = 1; field <= 16; ++field)
        m_headers.bindValue(field, field == 10 ? QVariant(annuity) : QVariant(fields[field]));
    return m_headers.exec();
}

bool ImportInserts::insertDetail(const QString &dataSet, const ImportDetailRow &row)
{
    if (!row.shiftDate.isValid())
        return false;
    m_details.bindValue(0, row.recno);
    m_details.bindValue(1, dataSet);
    m_details.bindValue(2, row.id);
    m_details.bindValue(3, row.shiftDate);   // ISO text in the store
    m_details.bindValue(4, row.location);
    m_details.bindValue(5, row.shift);
    m_details.bindValue(6, row.times);
    m_details.bindValue(7, row.rate);
    m_details.bindValue(8, row.total);
    m_details.bindValue(9, row.adjustmentTime);
    m_details.bindValue(10, row.adjustmentRate);
    m_details.bindValue(11, row.extra);
    m_details.bindValue(12, row.notes);
    m_details.bindValue(13, row.superfee);
    m_details.bindValue(14, row.nonsuperfee);
    return m_details.exec();
}

void ImportInserts::finish()
{
    m_headers.finish();
    m_details.finish();
}
