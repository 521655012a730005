#pragma once

#include <QByteArray>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// Rows read straight from SQLite as Qt's SQLite driver would give them: the
// store's row readers skip Qt SQL where it costs more than the query.
namespace sqliteRows {

// statement prepared with dataSet bound to its one parameter; null when
// SQLite refuses it (sqlite3_errmsg() says why).
sqlite3_stmt *prepareForDataSet(sqlite3 *connection, const QByteArray &statement, const QString &dataSet);

// The fields of statement's result as Qt's SQLite driver describes them,
// read on its first row.
QSqlRecord qtRecordOf(sqlite3_stmt *statement);

// A text of the current row as Qt's SQLite driver reads it.
QString qtText(sqlite3_stmt *statement, int column);

// A value of the current row as Qt's SQLite driver gives it: a 64-bit
// integer, a double, NULL as a null string, a blob as bytes and text as a
// string.
QVariant qtValue(sqlite3_stmt *statement, int column);

} // namespace sqliteRows
