/*
 * Reads the Headers rows of one data set in one of two ways: by stepping a statement directly on
 * the SQLite connection where the store has one, else through QSqlQuery. Both ways give one shared
 * record of fields and a list of values per row, matched by position. readHeadersBySurname()
 * builds on that and turns each list into a full record.
 */
#include "payments/store/ShiftQuery.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/SqliteRows.h"
#include "payments/store/Statement.h"

#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

using namespace sqliteRows;

bool readHeadersBySurname(const PaymentStore &store, const QString &dataSet, QList<QSqlRecord> *rows,
                          QString *error, const QStringList &columns)
{
    rows->clear();
    QSqlRecord record;
    QList<QVariantList> values;
    if (!readHeaderValuesBySurname(store, dataSet, &record, &values, error, columns))
        return false;
    rows->reserve(values.size());
    for (const QVariantList &row : std::as_const(values)) {
        // One record serves for all rows: each pass overwrites every field, and append() stores a
        // copy.
        for (int i = 0; i < record.count(); ++i)
            record.setValue(i, row.at(i));
        rows->append(record);
    }
    return true;
}

bool readHeaderValuesBySurname(const PaymentStore &store, const QString &dataSet, QSqlRecord *fields,
                               QList<QVariantList> *rows, QString *error, const QStringList &columns)
{
    *fields = QSqlRecord();
    rows->clear();
    // Only the asked-for columns the table has, as SELECT * would give no
    // other; where it has none of them, every column.
    QStringList selected;
    if (!columns.isEmpty()) {
        // The fields SELECT * gives, spelt as it spells them (PostgreSQL
        // folds unquoted names to lower case), so that each field keeps its
        // name.
        QSqlQuery probe(store.database());
        // LIMIT 0 gives the field names without reading a row.
        if (!probe.exec(QStringLiteral("SELECT * FROM Headers LIMIT 0"))) {
            *error = probe.lastError().text();
            return false;
        }
        const QSqlRecord table = probe.record();
        const QSqlDriver *driver = store.database().driver();
        for (const QString &name : columns) {
            // indexOf() ignores letter case, so Surname finds PostgreSQL's surname; a name the
            // table lacks gives -1 and is left out. The table's own spelling is then quoted, since
            // PostgreSQL matches quoted names by exact case.
            const int index = table.indexOf(name);
            if (index >= 0)
                selected << driver->escapeIdentifier(table.fieldName(index), QSqlDriver::FieldName);
        }
    }
    const QString statementText = headersBySurnameStatement(selected);
    sqlite3 *connection = sqliteConnection(store.database());
    if (!connection) {
        QSqlQuery query(store.database());
        query.setForwardOnly(true);
        if (!runStatement(query, statementText, {dataSet}, error))
            return false;
        while (query.next()) {
            // The fields come from the first row, so a data set without rows succeeds with *fields
            // still empty.
            if (fields->isEmpty())
                *fields = query.record();
            QVariantList row;
            row.reserve(fields->count());
            for (int i = 0; i < fields->count(); ++i)
                row.append(query.value(i));
            rows->append(row);
        }
        // The loop also ends when a fetch fails; the rows read until then stay in *rows although
        // the call returns false.
        if (query.lastError().isValid()) {
            *error = query.lastError().text();
            return false;
        }
        error->clear();
        return true;
    }
    sqlite3_stmt *statement = prepareForDataSet(connection, statementText.toUtf8(), dataSet);
    if (!statement) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        return false;
    }
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        if (fields->isEmpty())
            *fields = qtRecordOf(statement);
        QVariantList row;
        row.reserve(fields->count());
        for (int i = 0; i < fields->count(); ++i)
            row.append(qtValue(statement, i));
        rows->append(row);
    }
    // The message belongs to the connection's latest call, so it is taken before the statement is
    // finalized. Finalizing follows on success and failure alike, as an open statement would keep
    // the connection from closing.
    if (status != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
    else
        error->clear();
    sqlite3_finalize(statement);
    return status == SQLITE_DONE;
}
