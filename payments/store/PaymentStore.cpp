#include "payments/store/PaymentStore.h"

#include "common/messages/MessageService.h"
#include "common/messages/QuietMessageService.h"
#include "payments/store/LibPq.h"
#include "payments/store/Statement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QSqlDriverPlugin>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

namespace {

// How long a statement waits for another program's write to end.
constexpr int kBusyTimeoutMs = 10000;

} // namespace

PaymentStore::PaymentStore(MessageService &messages)
    : m_messages(messages)
    , m_connectionName(QStringLiteral("payments-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

PaymentStore::~PaymentStore()
{
    close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

namespace {

// Qt finds a driver by name by reading the description of every driver in
// its plugin folder; the store's own is loaded by its file name instead,
// which took a fifth off a small command's start. Qt's own search where
// that file is missing (QT_PLUGIN_PATH, a driver beside the program).
QSqlDatabase addStoreDatabase(bool postgres, const QString &connection)
{
    const QString type = postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    const auto load = [](const char *file) -> QSqlDriverPlugin * {
        QPluginLoader loader(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/sqldrivers/")
                             + QLatin1String(file));
        return qobject_cast<QSqlDriverPlugin *>(loader.instance());
    };
    static QSqlDriverPlugin *const sqlite = load("libqsqlite.so");
    QSqlDriverPlugin *plugin = sqlite;
    if (postgres) {
        static QSqlDriverPlugin *const psql = load("libqsqlpsql.so");
        plugin = psql;
    }
    QSqlDriver *driver = plugin ? plugin->create(type) : nullptr;
    return driver ? QSqlDatabase::addDatabase(driver, connection) : QSqlDatabase::addDatabase(type, connection);
}

} // namespace

bool PaymentStore::open(const QString &path, QString *error)
{
    StoreLocation location;
    location.path = path;
    return open(location, error);
}

bool PaymentStore::open(const StoreLocation &location, QString *error)
{
    return open(location, error, SetUp::MakeMissing);
}

bool PaymentStore::openBeside(const PaymentStore &other, QString *error)
{
    if (!open(other.m_location, error, SetUp::AsItIs))
        return false;
    // The view an older read-only store is read through belongs to each
    // connection.
    if (other.m_readOnlyView) {
        QSqlQuery query(database());
        m_readOnlyView = query.exec(dialect().readOnlyHeadersView());
    }
    return true;
}

bool PaymentStore::open(const StoreLocation &location, QString *error, SetUp setUp)
{
    close();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
    m_location = location;
    m_dialect = location.isPostgres() ? &StoreDialect::postgres() : &StoreDialect::sqlite();
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("The database %1 cannot be opened: %2").arg(m_location.display(), reason);
        close();
        return false;
    };
    QSqlDatabase db = addStoreDatabase(location.isPostgres(), m_connectionName);
    if (!db.isValid())
        return fail(location.isPostgres()
                        ? QStringLiteral("the PostgreSQL database driver is not installed (package libqt6sql6-psql).")
                        : QStringLiteral("the SQLite database driver is not installed."));
    QString reason;
    m_readOnlyView = false;
    if (!(location.isPostgres() ? openPostgres(db, &reason) : openSQLite(db, &reason))
        || (setUp == SetUp::MakeMissing && !createSchema(&reason)))
        return fail(reason);
    return true;
}

bool PaymentStore::openSQLite(QSqlDatabase &db, QString *reason)
{
    const QString &path = m_location.path;
    // SQLite's name for a store in memory, which Qt's file classes would
    // take for one of the program's resources.
    const bool inMemory = isInMemory();
    const QFileInfo info(path);
    if (!inMemory && info.isDir()) {
        *reason = QStringLiteral("it is a folder.");
        return false;
    }
    if (!inMemory && !info.exists() && !QFileInfo(info.absolutePath()).isDir()) {
        *reason = QStringLiteral("its folder %1 does not exist.").arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }

    // Without SQLite's count of its memory, which every allocation of every
    // connection updated under one lock: readers of a month in parts waited
    // on it more than they read. It can only be set before SQLite starts, so
    // the first store opened in a program sets it; later calls are refused.
    static const int memoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(memoryCount);
    db.setDatabaseName(path);
    // Two programs on one store wait for each other rather than fail.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) {
        *reason = db.lastError().text();
        return false;
    }

    // The first statement reads the file, so a file that is not a database
    // fails here rather than at the first command.
    // A program that starts while another is making the same new store may
    // find the file locked for the switch to WAL, which does not wait by
    // itself: try again for as long as any statement would wait.
    QSqlQuery query(db);
    QElapsedTimer waited;
    waited.start();
    while (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        const Refusal refusal = refusalOf(query.lastError());
        if (refusal == Refusal::ReadOnly)
            break;   // a store that cannot be written is read in the mode it has
        if (refusal != Refusal::Busy || waited.elapsed() > kBusyTimeoutMs) {
            *reason = explain(query.lastError());
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

bool PaymentStore::openPostgres(QSqlDatabase &db, QString *reason)
{
    const StoreLocation &at = m_location;
    if (at.host.isEmpty() || at.name.isEmpty()) {
        *reason = QStringLiteral("the settings name no server or database (Host and Name in [Database]).");
        return false;
    }
    // The mode goes into the connection text as it stands, so only the
    // client library's own words are taken.
    if (!at.settingsProblem.isEmpty()) {
        *reason = at.settingsProblem;
        return false;
    }
    if (!isKnownSslMode(at.sslMode)) {
        *reason = QStringLiteral("unknown SSL mode %1: use disable, allow, prefer, require, verify-ca or"
                                 " verify-full.").arg(at.sslMode);
        return false;
    }
    db.setHostName(at.host);
    db.setPort(at.port);
    db.setDatabaseName(at.name);
    db.setUserName(at.user);
    // Without a password of its own the client library looks in PGPASSWORD
    // and ~/.pgpass.
    if (!at.password.isEmpty())
        db.setPassword(at.password);
    db.setConnectOptions(QStringLiteral("sslmode=%1;connect_timeout=10").arg(at.sslMode));
    if (!db.open()) {
        // The client library's text runs over several indented lines.
        *reason = db.lastError().databaseText().simplified();
        if (reason->isEmpty())
            *reason = db.lastError().text();
        if (!at.passwordProblem.isEmpty())
            *reason += QStringLiteral(" The saved password ([Database] Password) %1: type it again on"
                                      " VorControl's Database tab.")
                           .arg(at.passwordProblem);
        return false;
    }
    // A write waits for another clerk's as long as on SQLite, then is
    // refused as busy; notices of tables already there stay quiet.
    QSqlQuery query(db);
    // Every double as the shortest text that reads back the same, whatever
    // the server's or a pooler's default: money never loses a bit.
    if (!query.exec(QStringLiteral("SET lock_timeout = %1").arg(kBusyTimeoutMs))
        || !query.exec(QStringLiteral("SET client_min_messages = warning"))
        || !query.exec(QStringLiteral("SET extra_float_digits = 3"))
        // Sums are added in the order rows are given (see the dialect);
        // a parallel plan would add partial sums instead.
        || !query.exec(QStringLiteral("SET max_parallel_workers_per_gather = 0"))) {
        *reason = explain(query.lastError());
        return false;
    }
    return true;
}

bool PaymentStore::testConnection(const StoreLocation &location, QString *message)
{
    // The probe shows nothing: what it finds goes into *message.
    QuietMessageService quiet;
    PaymentStore probe(quiet);
    probe.m_location = location;
    QSqlDatabase db = QSqlDatabase::addDatabase(
        location.isPostgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), probe.m_connectionName);
    QString reason;
    bool ok = db.isValid();
    if (!ok)
        reason = location.isPostgres() ? QStringLiteral("the PostgreSQL database driver is not installed.")
                                       : QStringLiteral("the SQLite database driver is not installed.");
    if (ok && location.isPostgres())
        ok = probe.openPostgres(db, &reason);
    if (ok && !location.isPostgres()) {
        if (!QFileInfo::exists(location.path)) {
            ok = false;
            reason = QStringLiteral("the file does not exist yet; it is made when VorPayments first starts.");
        } else {
            db.setDatabaseName(location.path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            ok = db.open();
            if (!ok)
                reason = db.lastError().text();
        }
    }
    int dataSets = -1;
    if (ok) {
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT count(*) FROM FileNames")) && query.next())
            dataSets = query.value(0).toInt();
        else if (!db.tables().isEmpty() || !location.isPostgres())
            ok = false, reason = probe.explain(query.lastError());
    }
    if (!ok) {
        *message = QStringLiteral("The database %1 cannot be opened: %2").arg(location.display(), reason);
    } else if (dataSets < 0) {
        *message = QStringLiteral("Connected to %1. The database is empty: its tables are made when VorPayments"
                                  " first opens it.").arg(location.display());
    } else {
        *message = QStringLiteral("Connected to %1. It holds %2 data set(s).").arg(location.display()).arg(dataSets);
    }
    return ok;
}

bool PaymentStore::isOwnFile(const QString &path) const
{
    if (isPostgres() || m_location.path.isEmpty())
        return false;
    const QFileInfo given(path);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QFileInfo own(m_location.path + QLatin1String(suffix));
        const QString a = given.canonicalFilePath(), b = own.canonicalFilePath();
        if (!a.isEmpty() && !b.isEmpty() ? a == b : given.absoluteFilePath() == own.absoluteFilePath())
            return true;
    }
    return false;
}

bool PaymentStore::beginWrite(QString *reason)
{
    if (m_readOnlyView) {
        if (reason)
            *reason = explain(QSqlError(QString(), QStringLiteral("attempt to write a readonly database"),
                                        QSqlError::StatementError, QStringLiteral("8")));
        return false;
    }
    QSqlQuery query(database());
    const auto refused = [&] {
        if (reason)
            *reason = explain(query.lastError());
        return false;
    };
    const QStringList statements = dialect().beginWriteStatements();
    for (qsizetype i = 0; i < statements.size(); ++i) {
        if (!query.exec(statements.at(i))) {
            refused();
            if (i > 0)
                QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    return true;
}

bool PaymentStore::runStep(const std::function<bool()> &step)
{
    if (!dialect().failedStatementEndsTransaction() || !inTransaction())
        return step();
    QSqlQuery mark(database());
    mark.exec(QStringLiteral("SAVEPOINT step"));
    const bool done = step();
    mark.exec(done ? QStringLiteral("RELEASE SAVEPOINT step") : QStringLiteral("ROLLBACK TO SAVEPOINT step"));
    return done;
}

bool PaymentStore::inTransaction() const
{
    PGconn *connection = postgresConnection(database());
    if (!connection)
        return false;
    const PGTransactionStatusType status = libPq().transactionStatus(connection);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

bool PaymentStore::commitWrite(QString *reason)
{
    QSqlQuery query(database());
    // The server answers COMMIT of a failed transaction by rolling it back,
    // without an error: that is a failure here.
    PGconn *connection = postgresConnection(database());
    if (connection && libPq().transactionStatus(connection) == PQTRANS_INERROR) {
        rollbackWrite();
        if (reason)
            *reason = QStringLiteral("A statement of the transaction failed, so nothing of it was stored.");
        return false;
    }
    if (query.exec(QStringLiteral("COMMIT")))
        return true;
    if (reason)
        *reason = explain(query.lastError());
    return false;
}

void PaymentStore::rollbackWrite()
{
    QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
}

bool PaymentStore::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && database().isOpen();
}

void PaymentStore::close()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
}

QSqlDatabase PaymentStore::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool PaymentStore::ExecuteStatement(const QString &statement)
{
    QSqlQuery query(database());
    if (query.exec(statement))
        return true;
    // The statement's text first; a refusal the clerk can act on after it.
    QString message = QStringLiteral("SQL Error: %1").arg(statement);
    const QSqlError error = query.lastError();
    if (isActionable(error))
        message += QLatin1Char('\n') + explain(error);
    m_messages.showMessage(message);
    return false;
}

int PaymentStore::NextRecordNumber()
{
    const QString statement = QStringLiteral("SELECT MAX(recno) as recno from Details");
    QSqlQuery query(database());
    if (!runStep([&] { return query.exec(statement); })) {
        m_messages.showMessage(QStringLiteral("Error in query: %1").arg(statement));
        return -1;
    }
    if (!query.next())
        return 1;
    return query.value(0).toInt() + 1;  // a missing maximum reads as 0
}
