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

QString sideReadFile(const PaymentStore &store, const QString &dataSet)
{
    const QString file = sideReadFile(store);
    if (file.isEmpty())
        return file;
    long long first, last;
    QString error;
    const bool large = recordRange(sqliteConnection(store.database()), dataSet, &first, &last, &error)
        && last - first >= kSideReadFrom;
    return large ? file : QString();
}

bool recordRange(sqlite3 *connection, const QString &dataSet, long long *first, long long *last, QString *error)
{
    // Two seeks in DetailsById for each contractor, walking from id to id,
    // and two for the shifts without one: min() and max() of one statement
    // over the data set would read every entry of its index.
    static const char kRange[] =
        "WITH RECURSIVE ids(id) AS ("
        " SELECT min(id) FROM Details WHERE DataSet = ?1"
        " UNION ALL SELECT (SELECT min(id) FROM Details WHERE DataSet = ?1 AND id > ids.id)"
        " FROM ids WHERE ids.id IS NOT NULL),"
        " ends(first, last) AS ("
        " SELECT (SELECT min(recno) FROM Details d WHERE d.DataSet = ?1 AND d.id = ids.id),"
        " (SELECT max(recno) FROM Details d WHERE d.DataSet = ?1 AND d.id = ids.id)"
        " FROM ids WHERE ids.id IS NOT NULL"
        " UNION ALL SELECT (SELECT min(recno) FROM Details WHERE DataSet = ?1 AND id IS NULL),"
        " (SELECT max(recno) FROM Details WHERE DataSet = ?1 AND id IS NULL))"
        " SELECT min(first), max(last) FROM ends";
    sqlite3_stmt *range = nullptr;
    if (sqlite3_prepare_v2(connection, kRange, -1, &range, nullptr) != SQLITE_OK
        || sqlite3_bind_text16(range, 1, dataSet.utf16(), int(dataSet.size() * sizeof(char16_t)), SQLITE_TRANSIENT)
            != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        sqlite3_finalize(range);
        return false;
    }
    *first = 0;
    *last = -1;
    const int step = sqlite3_step(range);
    if (step == SQLITE_ROW && sqlite3_column_type(range, 0) != SQLITE_NULL) {
        *first = sqlite3_column_int64(range, 0);
        *last = sqlite3_column_int64(range, 1);
    }
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_finalize(range);
    return step == SQLITE_ROW || step == SQLITE_DONE;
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
