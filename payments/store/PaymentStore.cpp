#include "payments/store/PaymentStore.h"

#include "common/messages/MessageService.h"
#include "payments/store/MailLog.h"
#include "payments/store/SendRunClaim.h"
#include "payments/store/LibPq.h"
#include "payments/store/Statement.h"
#include "payments/store/AuditLog.h"
#include "payments/store/StoreSchema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <sqlite3.h>

namespace {

// The tables a ready store has besides its own three (their indexes are
// checked too): the logs of the mail, the send runs and the audit trail.
const char *const kLogTables[] = {"MailLog", "SendRuns", "AuditLog"};

// The index an older release ordered contractors by; its rows tied on the
// surname came in the order the engine kept them.
const char kOlderSurnameIndex[] = "HeadersByDataSet";

// How long a statement waits for another program's write to end.
constexpr int kBusyTimeoutMs = 10000;

// Taken by a program making the tables of a new PostgreSQL store, so that a
// second one starting at the same moment waits and then finds them made.
constexpr int kSchemaLockKey = 0x566f72;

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

bool PaymentStore::open(const QString &path, QString *error)
{
    StoreLocation location;
    location.path = path;
    return open(location, error);
}

bool PaymentStore::open(const StoreLocation &location, QString *error)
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
    QSqlDatabase db = QSqlDatabase::addDatabase(
        location.isPostgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_connectionName);
    if (!db.isValid())
        return fail(location.isPostgres()
                        ? QStringLiteral("the PostgreSQL database driver is not installed (package libqt6sql6-psql).")
                        : QStringLiteral("the SQLite database driver is not installed."));
    QString reason;
    m_readOnlyView = false;
    if (!(location.isPostgres() ? openPostgres(db, &reason) : openSQLite(db, &reason)) || !createSchema(&reason))
        return fail(reason);
    return true;
}

bool PaymentStore::openSQLite(QSqlDatabase &db, QString *reason)
{
    const QString &path = m_location.path;
    const QFileInfo info(path);
    if (info.isDir()) {
        *reason = QStringLiteral("it is a folder.");
        return false;
    }
    if (!info.exists() && !QFileInfo(info.absolutePath()).isDir()) {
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
        // Sums are added in the order rows are given (see ShiftQuery.cpp);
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
    struct Silent : MessageService
    {
        void showMessage(const QString &) override {}
        bool askYesNo(const QString &) override { return false; }
    } silent;
    PaymentStore probe(silent);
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

bool PaymentStore::schemaIsReady(bool *uniqueIndexPossible) const
{
    QSqlQuery query(database());
    const QString names = isPostgres()
        ? QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                         " WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'i')")
        : QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'index')");
    if (!query.exec(names))
        return false;
    QStringList found;
    while (query.next())
        found << query.value(0).toString();
    QStringList wanted;
    for (const StoreTable &table : storeSchema::tables())
        wanted << QLatin1String(table.name);
    for (const StoreIndex &index : storeSchema::indexes())
        wanted << QLatin1String(index.name);
    wanted << QLatin1String(storeSchema::amountsIndex().name);
    for (const char *table : kLogTables)
        wanted << QLatin1String(table);
    for (const QString &name : std::as_const(wanted))
        if (!found.contains(name, Qt::CaseInsensitive))
            return false;
    for (const StoreTable &table : storeSchema::tables())
        if (!hasOrderColumn(table))
            return false;
    if (found.contains(QLatin1String(storeSchema::uniqueDataSets().name), Qt::CaseInsensitive))
        return true;
    // Without the index only because duplicates keep it from being made.
    *uniqueIndexPossible = duplicateDataSets().isEmpty();
    return !*uniqueIndexPossible;
}

namespace {

// An older SQLite store that cannot be written lacks Headers' seq. A view of
// this connection alone gives it, in the order the file keeps the rows (the
// order such a store listed ties in): a temporary name comes first, so every
// statement reads it as from an upgraded store. beginWrite() refuses a
// write as for any read-only store.
const QLatin1String kReadOnlyHeadersView("CREATE TEMP VIEW Headers AS SELECT *, rowid AS seq FROM main.Headers");

} // namespace

bool PaymentStore::createSchema(QString *reason)
{
    // Most starts find the store ready and write nothing: a store on a
    // read-only medium opens for reading.
    bool uniqueIndexPossible = true;
    if (schemaIsReady(&uniqueIndexPossible))
        return true;
    QSqlDatabase db = database();
    QSqlQuery query(db);
    // An older store that cannot be written still opens for reading when its
    // three tables are there; only what it lacks for writing (an index, the
    // mail log) waits for a store that can be written.
    const auto refused = [&](const QSqlError &error) {
        query.exec(QStringLiteral("ROLLBACK"));
        const QStringList tables = db.tables();
        if (refusalOf(error) == Refusal::ReadOnly && tables.contains(QStringLiteral("Headers"), Qt::CaseInsensitive)
            && tables.contains(QStringLiteral("Details"), Qt::CaseInsensitive)
            && tables.contains(QStringLiteral("FileNames"), Qt::CaseInsensitive)) {
            // Without Headers' seq, a view of this connection alone gives it
            // in the order the file keeps the rows (the order such a store
            // listed ties in), and the statements read it as from an
            // upgraded store: on SQLite a temporary name comes first.
            if (!isPostgres() && !db.record(QStringLiteral("Headers")).contains(QStringLiteral("seq")))
                m_readOnlyView = query.exec(kReadOnlyHeadersView);
            return true;
        }
        *reason = explain(error);
        return false;
    };
    // One write transaction: a second program starting on the same new store
    // waits here, then finds every table made.
    if (isPostgres()) {
        if (!query.exec(QStringLiteral("BEGIN"))
            || !query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLockKey)))
            return refused(query.lastError());
        // Made meanwhile by the program that held the lock: an index
        // statement would lock a table the other may be importing into.
        if (schemaIsReady(&uniqueIndexPossible)) {
            query.exec(QStringLiteral("COMMIT"));
            return true;
        }
        if (!query.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"))) {
            const QSqlError error = query.lastError();
            query.exec(QStringLiteral("ROLLBACK"));
            *reason = QStringLiteral("the server's extension citext cannot be used (%1). Install PostgreSQL's"
                                     " contrib package on the server, or ask its administrator to run"
                                     " CREATE EXTENSION citext in this database.")
                          .arg(error.databaseText().trimmed());
            return false;
        }
    } else if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        return refused(query.lastError());
    }
    // A store of an older release gets its order columns first: the
    // statements below then make the indexes over them.
    for (const StoreTable &table : storeSchema::tables()) {
        if (!addOrderColumn(table, &query) || !query.exec(storeSchema::createTable(table, dialect())))
            return refused(query.lastError());
    }
    for (const StoreIndex &index : storeSchema::indexes()) {
        if (!query.exec(storeSchema::createIndex(index, dialect())))
            return refused(query.lastError());
    }
    if (!query.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(kOlderSurnameIndex))))
        return refused(query.lastError());
    if (!query.exec(dialect().logTableStatement(MailLogCreateStatement()))
        || !query.exec(dialect().logTableStatement(SendRunClaim::createStatement()))
        || !query.exec(dialect().logTableStatement(AuditLogCreateStatement()))
        || !query.exec(AuditLogIndexStatement())
        || (hasFeeColumns() && !query.exec(storeSchema::createIndex(storeSchema::amountsIndex(), dialect()))))
        return refused(query.lastError());
    // Refused when an older SQLite store already holds a data set twice; it
    // keeps working. A PostgreSQL store has always had the index.
    const bool unique = query.exec(storeSchema::createIndex(storeSchema::uniqueDataSets(), dialect()));
    if (isPostgres() && !unique)
        return refused(query.lastError());
    if (!query.exec(QStringLiteral("COMMIT")))
        return refused(query.lastError());
    return true;
}

bool PaymentStore::hasOrderColumn(const StoreTable &description) const
{
    const char *key = storeSchema::orderKey(description);
    if (!key)
        return true;
    // The server keeps unquoted names in lower case.
    const QString table = QLatin1String(description.name);
    const QSqlRecord columns = database().record(isPostgres() ? table.toLower() : table);
    return columns.isEmpty() || columns.contains(QLatin1String(key));   // a table not made yet gets it
}

bool PaymentStore::addOrderColumn(const StoreTable &description, QSqlQuery *query)
{
    if (hasOrderColumn(description))
        return true;
    const QString table = QLatin1String(description.name);
    const QString key = QLatin1String(storeSchema::orderKey(description));
    const QString type = dialect().columnType(ColumnType::OrderKey);
    // Numbered in the order the older release listed its rows: by rowid on
    // SQLite; on PostgreSQL the new column is filled in the table's
    // physical order, the one its statements without an order gave.
    if (isPostgres())
        return query->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, key, type));
    // SQLite adds no key to a table that exists: the table is made again
    // with its own column declarations, so that every value reads back as
    // before, and the key after them. Its indexes go with the old table and
    // are made again by createSchema().
    if (!query->exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '%1' COLLATE NOCASE")
                         .arg(table))
        || !query->next())
        return false;
    const QString created = query->value(0).toString();
    query->finish();
    const qsizetype open = created.indexOf(QLatin1Char('(')), close = created.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return false;
    QStringList columns;
    const QSqlRecord record = database().record(table);   // SQLite: as the table spells its columns
    for (int i = 0; i < record.count(); ++i)
        columns << database().driver()->escapeIdentifier(record.fieldName(i), QSqlDriver::FieldName);
    const QString upgraded = table + QStringLiteral("InOrder");
    const QString list = columns.join(QLatin1String(", "));
    return query->exec(QStringLiteral("CREATE TABLE %1 (%2, %3 %4)")
                           .arg(upgraded, created.mid(open + 1, close - open - 1), key, type))
        && query->exec(QStringLiteral("INSERT INTO %1 (%2, %3) SELECT %2, rowid FROM %4 ORDER BY rowid")
                           .arg(upgraded, list, key, table))
        && query->exec(QStringLiteral("DROP TABLE %1").arg(table))
        && query->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(upgraded, table));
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

QStringList PaymentStore::duplicateDataSets() const
{
    QStringList names;
    QSqlQuery query(database());
    if (query.exec(dialect().duplicateDataSetsStatement()))
        while (query.next())
            names << query.value(0).toString();
    return names;
}

bool PaymentStore::checkProblems(QStringList *problems, QString *error) const
{
    problems->clear();
    QSqlQuery query(database());
    // The server keeps its own files sound; what can be asked of it is
    // whether the store answers.
    if (!query.exec(dialect().integrityStatement())) {
        if (error)
            *error = explain(query.lastError());
        return false;
    }
    while (dialect().integrityRowsAreProblems() && query.next()) {
        const QString line = query.value(0).toString();
        if (line != QLatin1String("ok"))
            *problems << line;
    }
    for (const QString &name : duplicateDataSets())
        *problems << QStringLiteral("The data set %1 is stored more than once: import it again with"
                                    " overwrite to keep one copy.").arg(name);
    // The audit trail is written in time order; a row earlier than the one
    // before it means a clock set back or rows written by something else.
    if (database().tables().contains(QStringLiteral("auditlog"), Qt::CaseInsensitive)
        && !AuditTimeProblems(*this, problems, error))
        return false;
    return true;
}

PaymentStore::Refusal PaymentStore::refusalOf(const QSqlError &error) const
{
    return dialect().refusalOf(error);
}

bool PaymentStore::isActionable(const QSqlError &error) const
{
    const Refusal refusal = refusalOf(error);
    return refusal == Refusal::Busy || refusal == Refusal::ReadOnly || refusal == Refusal::Full;
}

QString PaymentStore::explain(const QSqlError &error) const
{
    const QString where = m_location.display();
    switch (refusalOf(error)) {
    case Refusal::Busy:
        return QStringLiteral("The database %1 is busy: another program is writing to it. Try again in a moment.")
            .arg(where);
    case Refusal::ReadOnly:
        return isPostgres()
            ? QStringLiteral("The database %1 is read-only: check that your login may write to it.").arg(where)
            : QStringLiteral("The database %1 is read-only: check that you may write to the file and its folder.")
                  .arg(where);
    case Refusal::Full:
        return QStringLiteral("The disk holding the database %1 is full.").arg(where);
    case Refusal::NotADatabase:
        return QStringLiteral("%1 is not a payment database.").arg(where);
    case Refusal::Other:
        break;
    }
    return dialect().errorText(error);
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
    if (!isPostgres() || !inTransaction())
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

bool PaymentStore::hasFeeColumns() const
{
    QSqlQuery probe(database());
    return probe.exec(QStringLiteral("SELECT superfee, nonsuperfee FROM Details LIMIT 0"));
}

void PaymentStore::UpgradeSchema()
{
    const auto upgraded = [this] { return hasFeeColumns(); };
    if (upgraded())
        return;
    // Tested again under the write lock: of two programs starting on an older
    // store, the second finds the columns there and adds nothing.
    const bool locked = beginWrite();
    if (locked && upgraded()) {
        commitWrite();
        return;
    }
    ExecuteStatement(QStringLiteral("ALTER TABLE Details ADD COLUMN superfee decimal(10,2) default 0"));
    ExecuteStatement(QStringLiteral("ALTER TABLE Details ADD COLUMN nonsuperfee decimal(10,2) default 0"));
    // 60.0: an older table may hold whole-number amounts, and integer
    // division would drop the pence of the adjustment.
    ExecuteStatement(QStringLiteral("Update Details set superfee = (%1)").arg(shiftFormula::net()));
    ExecuteStatement(QStringLiteral("Update Details set nonsuperfee = 0.0"));
    ExecuteStatement(storeSchema::createIndex(storeSchema::amountsIndex(), dialect()));
    if (locked)
        commitWrite();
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

bool PaymentStore::contractorsOf(const QString &dataSet, QList<ContractorRow> *rows, QString *error) const
{
    rows->clear();
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!runStatement(query, QStringLiteral("SELECT id, fname, sname FROM Headers WHERE DataSet = ? ORDER BY sname, seq"),
             {dataSet}, error))
        return false;
    while (query.next())
        rows->append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return true;
}

bool PaymentStore::fileNames(QList<DataSetRow> *rows, QString *error) const
{
    rows->clear();
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!runStatement(query, QStringLiteral("SELECT DataSet, Label FROM FileNames"), {}, error))
        return false;
    while (query.next())
        rows->append({query.value(0).toString(), query.value(1).toString()});
    return true;
}

bool PaymentStore::labelOf(const QString &dataSet, QString *label, QString *error) const
{
    label->clear();
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!runStatement(query, QStringLiteral("SELECT Label FROM FileNames WHERE DataSet = ?"), {dataSet}, error))
        return false;
    if (query.next())
        *label = query.value(0).toString();
    return true;
}
