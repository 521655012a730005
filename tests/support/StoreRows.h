#pragma once

#include "payments/store/PaymentStore.h"
#include "payments/store/StoreSchema.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

// A test's fixture rows in a store's own tables (FileNames, Headers,
// Details), on either engine: each row one INSERT with every value bound.
// A row gives only the columns named (the others stay NULL or take their
// default, as a hand-made or older row may), and each name must be a column
// of the store's description of that table, so a misspelt column fails here
// rather than leaving a value unset.
//
// A call whose columns or values do not fit writes nothing. Otherwise it
// stops at the first row the store refuses (the rows before it stay), and
// returns false with error naming the table, the row and the store's reason:
//     StoreRows rows(store);
//     QVERIFY2(rows.dataSet("NOV2026", "November 2026"), qPrintable(rows.error));
//     QVERIFY2(rows.contractors("NOV2026", {"id", "sname", "annuity"},
//                               {{"1", "Adams", 2.0}, {"2", "Cole", 6.5}}), qPrintable(rows.error));
//     QVERIFY2(rows.shifts("NOV2026", {"recno", "id", "Total"}, {{1, "1", 100.0}}), qPrintable(rows.error));
// The connection may also be one opened on an older store's file, whose
// tables lack later columns.
class StoreRows
{
public:
    explicit StoreRows(const QSqlDatabase &database) : m_db(database) {}
    explicit StoreRows(const PaymentStore &store) : m_db(store.database()) {}

    // Why the last call failed; empty after one that succeeded.
    QString error;

    // A data set: its FileNames row.
    bool dataSet(const QString &name, const QString &label)
    {
        return write(storeSchema::fileNames(), {QStringLiteral("DataSet"), QStringLiteral("Label")},
                     {{name, label}});
    }

    // Contractors of a data set: a Headers row each, the values in the
    // order of columns.
    bool contractors(const QString &dataSet, const QStringList &columns, const QList<QVariantList> &rows)
    {
        return write(storeSchema::headers(), dataSet, columns, rows);
    }

    // Shifts of a data set: a Details row each, likewise.
    bool shifts(const QString &dataSet, const QStringList &columns, const QList<QVariantList> &rows)
    {
        return write(storeSchema::details(), dataSet, columns, rows);
    }

private:
    bool write(const StoreTable &table, const QString &dataSet, const QStringList &columns,
               const QList<QVariantList> &rows)
    {
        QList<QVariantList> withDataSet;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            if (rows.at(r).size() != columns.size()) {
                error = QStringLiteral("%1 row %2 has %3 values for %4 columns")
                            .arg(QLatin1String(table.name))
                            .arg(r + 1)
                            .arg(rows.at(r).size())
                            .arg(columns.size());
                return false;
            }
            withDataSet.append(QVariantList{dataSet} + rows.at(r));
        }
        return write(table, QStringList{QStringLiteral("DataSet")} + columns, withDataSet);
    }

    bool write(const StoreTable &table, const QStringList &columns, const QList<QVariantList> &rows)
    {
        error.clear();
        const QString name = QLatin1String(table.name);
        const QStringList known = storeSchema::columnNames(table);
        for (const QString &column : columns) {
            if (!known.contains(column)) {
                error = QStringLiteral("%1 has no column %2").arg(name, column);
                return false;
            }
        }
        const QStringList marks(columns.size(), QStringLiteral("?"));
        const QString statement = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(name, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
        QSqlQuery query(m_db);
        if (!query.prepare(statement)) {
            error = QStringLiteral("%1: %2").arg(statement, query.lastError().text());
            return false;
        }
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QVariantList &row = rows.at(r);
            for (qsizetype i = 0; i < row.size(); ++i)
                query.bindValue(int(i), row.at(i));
            if (!query.exec()) {
                error = QStringLiteral("%1 row %2 (%3): %4").arg(name).arg(r + 1).arg(statement, query.lastError().text());
                return false;
            }
        }
        return true;
    }

    QSqlDatabase m_db;
};
