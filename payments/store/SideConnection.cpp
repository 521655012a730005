#include "payments/store/SideConnection.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"

#include <QFile>

#include <sqlite3.h>

#include <sched.h>

#include <thread>

namespace {

// The cores this program may run on (taskset, a container's set), not all
// the machine has.
int usableCores()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
}

} // namespace

QString sideReadFile(const PaymentStore &store)
{
    sqlite3 *connection = sqliteConnection(store.database());
    if (!connection || usableCores() < 2 || !sqlite3_get_autocommit(connection))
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
    // A side connection reads each page once. With the default cache of
    // 2 MB each of eight readers kept faulting in fresh memory, and they
    // waited on the kernel's lock of the process's memory map (a third of
    // vorpay pay's time on a large month); 64 KiB holds a read's path.
    sqlite3_exec(connection, "PRAGMA cache_size=-64", nullptr, nullptr, nullptr);
    return connection;
}

void closeSideConnection(sqlite3 *connection)
{
    sqlite3_close(connection);
}

long long storeDataVersion(const PaymentStore &store)
{
    sqlite3 *connection = sqliteConnection(store.database());
    sqlite3_stmt *statement = nullptr;
    long long version = -1;
    if (connection && sqlite3_prepare_v2(connection, "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

int sideReaders()
{
    return std::clamp(usableCores(), 2, 8);
}
