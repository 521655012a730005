#pragma once

#include <QAbstractTableModel>
#include <QSqlQuery>
#include <QSqlRecord>

class PaymentStore;

// The detail window's shift query as a table model: one contractor's shift
// rows with the columns of the shift query (ShiftQuery.h). The query stays
// open between reopenings, so CalculatePayment and the documents read it as
// it is; the model reads every row by position and does not depend on where
// they left it. Display texts are shiftColumnText's; titles are the column
// names. Read-only.
class ShiftQueryModel : public QAbstractTableModel
{
public:
    explicit ShiftQueryModel(PaymentStore &store, QObject *parent = nullptr);

    // Closes the query and runs it again for the data set and contractor.
    // False with *error (the database's reason) when it cannot be run; the
    // model is then empty.
    bool reopen(const QString &dataSet, const QString &contractorId, QString *error);
    // Runs it again with the last data set and contractor.
    bool reopen(QString *error);

    QSqlQuery &query() { return m_query; }
    // The row at position row (a record with no values when out of range).
    QSqlRecord record(int row) const;
    // recno of the row, -1 when out of range.
    int recnoAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    PaymentStore &m_store;
    QString m_dataSet;
    QString m_contractorId;
    mutable QSqlQuery m_query;
    QSqlRecord m_columns;
    int m_rows = 0;
};
