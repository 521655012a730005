/*
 * Runs one shift query, keeps it open and serves its rows to views and direct callers. reopen()
 * refills m_query, m_rows and m_columns inside a model reset. Later reads check the row against
 * m_rows and then seek, which moves the cursor shared with holders of query().
 */
#include "payments/review/ShiftQueryModel.h"

#include "payments/review/DetailRules.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/ShiftQuery.h"

ShiftQueryModel::ShiftQueryModel(PaymentStore &store, QObject *parent)
    : QAbstractTableModel(parent), m_store(store), m_query(store.database())
{
}

bool ShiftQueryModel::reopen(const QString &dataSet, const QString &contractorId, QString *error)
{
    m_dataSet = dataSet;
    m_contractorId = contractorId;
    return reopen(error);
}

bool ShiftQueryModel::reopen(QString *error)
{
    beginResetModel();
    m_query.finish();
    m_query = QSqlQuery(m_store.database());
    m_query.setForwardOnly(false);   // rows are read by position, more than once
    m_rows = 0;
    const bool ok = openShiftQuery(m_query, m_dataSet, m_contractorId, error);
    m_columns = m_query.record();
    if (ok) {
        // SQLite cannot tell the number of rows before they are read; read
        // them all once (the query keeps them), then go back to the first.
        while (m_query.next())
            ++m_rows;
        m_query.first();
    }
    // Reached after a failure too: the reset must be closed, and m_rows is then still 0, so views
    // show no rows.
    endResetModel();
    return ok;
}

QSqlRecord ShiftQueryModel::record(int row) const
{
    // seek() changes the query even in this const method, hence the mutable member. A row out of
    // range keeps the field names, with null values.
    if (row < 0 || row >= m_rows || !m_query.seek(row)) {
        QSqlRecord empty = m_columns;
        empty.clearValues();
        return empty;
    }
    return m_query.record();
}

int ShiftQueryModel::recnoAt(int row) const
{
    if (row < 0 || row >= m_rows || !m_query.seek(row))
        return -1;
    return m_query.value(ColRecno).toInt();
}

int ShiftQueryModel::rowCount(const QModelIndex &parent) const
{
    // Cells of a table have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : m_rows;
}

int ShiftQueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns.count();
}

QVariant ShiftQueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return QVariant();
    if (role == Qt::TextAlignmentRole) {
        // Numbers line up on the right.
        const bool number = index.column() == ColRecno || (index.column() >= ColRate && index.column() <= ColNet);
        return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    // The role is tested first, so requests for fonts or colours never move the shared cursor.
    if (role != Qt::DisplayRole || !m_query.seek(index.row()))
        return QVariant();
    return shiftColumnText(m_query.record(), index.column());
}

QVariant ShiftQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QVariant();   // the row indicator carries no number
    return shiftQueryColumnName(m_columns.fieldName(section));
}
