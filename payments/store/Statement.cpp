#include "payments/store/Statement.h"

#include "payments/store/LibPq.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The few places where PostgreSQL needs other words for the same result:
// a whole number divided by 60.0 would be an exact decimal there, not the
// double SQLite gives; and rows that tie on the surname come in the order
// they were stored, as SQLite's index gives them.
QString forServer(const QSqlQuery &query, const QString &statement)
{
    if (!query.driver() || query.driver()->dbmsType() != QSqlDriver::PostgreSQL)
        return statement;
    QString text = statement;
    text.replace(QLatin1String("AdjustmentTime / 60.0 AS Adj_Time"), QLatin1String("AdjustmentTime / 60.0::float8 AS Adj_Time"));
    if (text.endsWith(QLatin1String(" ORDER BY sname")))
        text += QLatin1String(", ctid");
    return text;
}

} // namespace

bool runStatement(QSqlQuery &query, const QString &statement, const QVariantList &values, QString *error)
{
    if (!query.prepare(forServer(query, statement))) {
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
    return *static_cast<sqlite3 *const *>(handle.constData());
}
