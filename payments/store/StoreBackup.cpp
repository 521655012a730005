#include "payments/store/StoreBackup.h"

#include "payments/leftovers/Leftovers.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// As long as any statement of the store waits for another program's write.
constexpr int kBusyTimeoutMs = 10000;

QString sqliteText(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Closes a connection when it goes out of scope.
struct Connection
{
    sqlite3 *db = nullptr;
    ~Connection() { sqlite3_close(db); }
};

// Copies every page of source's main database into dest's in one step, so
// the copy is one snapshot; waits out a lock another program holds.
bool copyPages(sqlite3 *source, sqlite3 *dest, QString *reason)
{
    sqlite3_backup *backup = sqlite3_backup_init(dest, "main", source, "main");
    if (!backup) {
        *reason = sqliteText(dest);
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    int rc;
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (waited.elapsed() > kBusyTimeoutMs)
            break;
        QThread::msleep(20);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        *reason = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

// Runs a statement and gathers the first column of every row.
bool rowsOf(sqlite3 *db, const char *statement, QStringList *rows, QString *reason)
{
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(db, statement, -1, &query, nullptr) != SQLITE_OK) {
        *reason = sqliteText(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW)
        if (rows)
            *rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
    if (rc != SQLITE_DONE) {
        *reason = sqliteText(db);
        return false;
    }
    return true;
}

} // namespace

bool backupStore(PaymentStore &store, const QString &target, QStringList *problems, QString *error)
{
    problems->clear();
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("The backup %1 cannot be written: %2").arg(QDir::toNativeSeparators(target), reason);
        return false;
    };
    if (store.isPostgres())
        return fail(QStringLiteral("the store is on a PostgreSQL server: copy it into a file with"
                                   " vorpay copy-store, or ask the server's administrator for pg_dump."));
    sqlite3 *own = sqliteConnection(store.database());
    if (!own)
        return fail(QStringLiteral("the database is not open."));
    if (store.isOwnFile(target))
        return fail(QStringLiteral("it is the database itself."));
    const QFileInfo targetInfo(target);
    if (targetInfo.isDir())
        return fail(QStringLiteral("it is a folder."));

    // Inside its own write transaction the store's connection cannot be read
    // from by a backup, and would show its uncommitted changes if it could:
    // a second connection reads the last committed state instead.
    Connection second;
    sqlite3 *source = own;
    if (sqlite3_txn_state(own, "main") == SQLITE_TXN_WRITE) {
        const QByteArray path = QFile::encodeName(store.path());
        if (sqlite3_open_v2(path.constData(), &second.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return fail(sqliteText(second.db));
        sqlite3_busy_timeout(second.db, kBusyTimeoutMs);
        source = second.db;
    }

    // Written under a passing name beside the target: a failed copy never
    // takes the place of an earlier good one. Private to the user (0600).
    // Listed as a leftover while it is written, so a kill leaves it only
    // until the next start.
    LeftoverEntry listed;
    QTemporaryFile partial(
        targetInfo.absoluteDir().filePath(targetInfo.fileName() + QStringLiteral(".partial-XXXXXX")));
    if (!partial.open())
        return fail(partial.errorString());
    listed.list(partial.fileName());
    partial.close();
    QString reason;
    {
        Connection copy;
        const QByteArray partialPath = QFile::encodeName(partial.fileName());
        if (sqlite3_open_v2(partialPath.constData(), &copy.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return fail(sqliteText(copy.db));
        if (!copyPages(source, copy.db, &reason))
            return fail(reason);
        // The store keeps a write-ahead log; the copy is one file without.
        if (!rowsOf(copy.db, "PRAGMA journal_mode=DELETE", nullptr, &reason))
            return fail(reason);
        if (!rowsOf(copy.db, "PRAGMA integrity_check", problems, &reason))
            return fail(reason);
        problems->removeAll(QStringLiteral("ok"));
    }
    if (std::rename(QFile::encodeName(partial.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    partial.setAutoRemove(false);
    listed.done();
    return true;
}

QString beforeImportPath(const PaymentStore &store)
{
    return store.path() + QStringLiteral(".before-import");
}

bool keepBeforeImportCopy(PaymentStore &store, bool *written, QString *error)
{
    *written = false;
    // A store held in memory (or not yet on disk) has no file to keep a copy beside.
    sqlite3 *own = sqliteConnection(store.database());
    const char *file = own ? sqlite3_db_filename(own, "main") : nullptr;
    if (!file || !*file)
        return true;
    if (QFileInfo(store.path()).size() > kBeforeImportSizeLimit)
        return true;
    QStringList problems;
    if (!backupStore(store, beforeImportPath(store), &problems, error))
        return false;
    *written = true;
    return true;
}
