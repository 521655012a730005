/*
 * Runs statements with bound values through Qt SQL, and finds the native connection under a Qt
 * database for direct calls to the PostgreSQL or SQLite library.
 */
#include "payments/store/Statement.h"

#include "payments/store/LibPq.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

bool runStatement(QSqlQuery &query, const QString &statement, const QVariantList &values, QString *error)
{
    if (!query.prepare(statement)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

pg_conn *postgresConnection(const QSqlDatabase &db)
{
    const QVariant handle = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    // The cast below is unchecked, so the type name must match first; ready() is asked only for a
    // PostgreSQL handle.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        || !libPq().ready())
        return nullptr;
    return *static_cast<pg_conn *const *>(handle.constData());
}

sqlite3 *sqliteConnection(const QSqlDatabase &db)
{
    const QVariant handle = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant holds the pointer itself, hence the extra dereference. The connection still
    // belongs to the driver, so callers must not close it.
    return *static_cast<sqlite3 *const *>(handle.constData());
}
