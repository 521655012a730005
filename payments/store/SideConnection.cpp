#include "payments/store/SideConnection.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"

#include <QFile>

#include <sqlite3.h>

#include <thread>

QString sideReadFile(const PaymentStore &store)
{
    sqlite3 *connection = sqliteConnection(store.database());
    if (!connection || std::thread::hardware_concurrency() < 2 || !sqlite3_get_autocommit(connection))
        return QString();
    for (sqlite3_stmt *statement = sqlite3_next_stmt(connection, nullptr); statement;
         statement = sqlite3_next_stmt(connection, statement))
        if (sqlite3_stmt_busy(statement))
            return QString();
    const char *file = sqlite3_db_filename(connection, "main");
    return file ? QFile::decodeName(file) : QString();
}

sqlite3 *openSideConnection(const QString &file, QString *error)
{
    sqlite3 *connection = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        sqlite3_close(connection);
        return nullptr;
    }
    // As long as the store's own connection waits for a writer's lock.
    sqlite3_busy_timeout(connection, 10000);
    return connection;
}
