/*
 * Decides whether a second SQLite connection may read alongside the store's own, and opens it. The
 * checks yield a file name for the opener; an empty name keeps all reading on the store's
 * connection.
 */
#include "payments/store/SideConnection.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"

#include <QFile>

#include <sqlite3.h>

#include <thread>

QString sideReadFile(const PaymentStore &store)
{
    sqlite3 *connection = sqliteConnection(store.database());
    // hardware_concurrency() may return 0 when the count is unknown, which also rules out a second
    // reader.
    if (!connection || std::thread::hardware_concurrency() < 2 || !sqlite3_get_autocommit(connection))
        return QString();
    for (sqlite3_stmt *statement = sqlite3_next_stmt(connection, nullptr); statement;
         statement = sqlite3_next_stmt(connection, statement))
        if (sqlite3_stmt_busy(statement))
            return QString();
    const char *file = sqlite3_db_filename(connection, "main");
    // A database in memory has a null or empty file name; both come back as an empty string.
    return file ? QFile::decodeName(file) : QString();
}

QString sideReadFile(const PaymentStore &store, const QString &dataSet)
{
    const QString file = sideReadFile(store);
    if (file.isEmpty())
        return file;
    sqlite3 *connection = sqliteConnection(store.database());
    sqlite3_stmt *range = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT max(recno) - min(recno) FROM Details WHERE DataSet = ?", -1, &range,
                           nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(range);
        return QString();
    }
    sqlite3_bind_text16(range, 1, dataSet.utf16(), int(dataSet.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    // Gaps count towards the span: recno 1 and 20001 alone give 20000, which is large. With no
    // shifts the result is NULL, read as 0.
    const bool large = sqlite3_step(range) == SQLITE_ROW && sqlite3_column_int64(range, 0) >= kSideReadFrom;
    sqlite3_finalize(range);
    return large ? file : QString();
}

sqlite3 *openSideConnection(const QString &file, QString *error)
{
    sqlite3 *connection = nullptr;
    // NOMUTEX drops SQLite's own locking, so two threads must not use this connection at once.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        // A failed open usually still leaves a handle, which holds the message and must be closed
        // after reading it.
        sqlite3_close(connection);
        return nullptr;
    }
    // As long as the store's own connection waits for a writer's lock.
    sqlite3_busy_timeout(connection, 10000);
    return connection;
}
