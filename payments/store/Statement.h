#pragma once

#include <QString>
#include <QVariantList>

class QSqlQuery;

// Prepares a statement on query, binds the values in order and runs it: how
// every named statement of the store passes outside values. The query keeps
// the forward-only setting its caller gave it. On failure *error (when given)
// is the database's reason; a failed prepare keeps its own reason rather than
// the one a later exec() would give. The statement runs as written: words
// that differ between the engines come from the store's dialect.
bool runStatement(QSqlQuery &query, const QString &statement, const QVariantList &values, QString *error);

class QSqlDatabase;
struct pg_conn;
// The connection of PostgreSQL's client library under an open database of
// Qt's PostgreSQL driver; null for any other database (Qt names the
// handle's type by the library's typedef or by its struct). Where it is not
// null, libPq() is ready to use on it.
pg_conn *postgresConnection(const QSqlDatabase &db);

struct sqlite3;
// The SQLite connection under an open database of Qt's SQLite driver; null
// for any other database.
sqlite3 *sqliteConnection(const QSqlDatabase &db);
