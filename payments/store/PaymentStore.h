#pragma once

#include "common/settings/StoreLocation.h"
#include "payments/store/StoreDialect.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

class QSqlError;
class QSqlQuery;
struct StoreTable;

class MessageService;

// The payment database: the tables Headers, Details, FileNames and MailLog,
// in one SQLite file or in a database on a PostgreSQL server that several
// clerks share. This class is the one place that opens it; the statements of
// each part of the program are named functions in this folder that run on
// database(), always with outside values bound as parameters, and behave
// alike on both (text compares without regard to case, money is a double).
class PaymentStore
{
public:
    explicit PaymentStore(MessageService &messages);
    ~PaymentStore();
    PaymentStore(const PaymentStore &) = delete;
    PaymentStore &operator=(const PaymentStore &) = delete;

    // Opens (and, when the file does not exist yet, creates) the database at
    // path; tables and indexes that are missing are made in one write
    // transaction. On failure returns false and sets *error to a text that
    // names the path and the reason; the store then stays closed and every
    // statement fails.
    bool open(const QString &path, QString *error);
    // The same for either kind of store; a PostgreSQL database must exist
    // (its tables are made when missing).
    bool open(const StoreLocation &location, QString *error);
    // A second connection to the store that other has open, for another
    // thread: other has set the store up, so nothing is made or mended
    // (a table gone meanwhile stays gone, as it is for other).
    bool openBeside(const PaymentStore &other, QString *error);
    bool isOpen() const;
    void close();
    // The SQLite file; empty for a PostgreSQL store.
    QString path() const { return m_location.isPostgres() ? QString() : m_location.path; }
    // Whether path names the SQLite file or its -wal, -shm or -journal file,
    // by another spelling too. Only the database engine may open these: a
    // descriptor of ours closed on the file would drop the engine's locks.
    bool isOwnFile(const QString &path) const;
    const StoreLocation &location() const { return m_location; }
    bool isPostgres() const { return m_location.isPostgres(); }
    // SQLite's store in memory, which no second connection can open.
    bool isInMemory() const { return !isPostgres() && m_location.path == QLatin1String(":memory:"); }
    // What differs between the engines, for the store's location (SQLite's
    // before the first open()).
    const StoreDialect &dialect() const { return *m_dialect; }

    // Connects to the store, reads from it and disconnects, changing
    // nothing: for "Test Connection". *message says what was found or why
    // it failed.
    static bool testConnection(const StoreLocation &location, QString *message);

    // One writer at a time: a transaction that keeps every other program's
    // writes (and a second import) waiting until commitWrite() or
    // rollbackWrite(), while readers go on. *reason explains a refusal.
    bool beginWrite(QString *reason = nullptr);
    // Runs one step of a write transaction whose failure the transaction
    // outlives, as it does on SQLite: on PostgreSQL, where a failed
    // statement would end the whole transaction, the step runs inside a
    // savepoint that is rolled back when it fails.
    bool runStep(const std::function<bool()> &step);
    bool commitWrite(QString *reason = nullptr);
    void rollbackWrite();

    QSqlDatabase database() const;
    MessageService &messages() const { return m_messages; }

    // Brings an older thirteen-column Details table up to fifteen columns
    // and gives it the index of the pay and summary passes.
    void UpgradeSchema();
    // Data sets stored more than once (letter case ignored), which an older
    // release could leave behind; empty for a sound store.
    QStringList duplicateDataSets() const;
    // What SQLite's integrity check finds wrong with the file (empty: ok)
    // and every duplicated data set, one line each. False with *error when
    // the check itself cannot run.
    bool checkProblems(QStringList *problems, QString *error) const;
    // The database's refusal as a clerk can act on it: a busy, read-only or
    // full store says so and names the file; anything else is the
    // database's own text.
    QString explain(const QSqlError &error) const;
    // Whether explain() has a text of its own for this refusal.
    bool isActionable(const QSqlError &error) const;
    // Runs a statement that returns no rows; a failure shows
    // "SQL Error: %s" with the statement's text. Returns whether it ran.
    bool ExecuteStatement(const QString &statement);
    // Highest recno plus one, 1 for an empty table, -1 when the query fails
    // (after "Error in query: %s").
    int NextRecordNumber();

    // --- Statements of the main window ---
    struct ContractorRow
    {
        QString id;
        QString fname;
        QString sname;
    };
    struct DataSetRow
    {
        QString dataSet;
        QString label;
    };
    // id, fname, sname of one data set's contractors, ordered by sname, then
    // in the order they were stored.
    bool contractorsOf(const QString &dataSet, QList<ContractorRow> *rows, QString *error) const;
    // Every FileNames row, in stored order.
    bool fileNames(QList<DataSetRow> *rows, QString *error) const;
    // Label of one data set; empty when there is none.
    bool labelOf(const QString &dataSet, QString *label, QString *error) const;

private:
    enum class SetUp { MakeMissing, AsItIs };
    bool open(const StoreLocation &location, QString *error, SetUp setUp);
    using Refusal = StoreDialect::Refusal;
    Refusal refusalOf(const QSqlError &error) const;
    // PostgreSQL: whether a transaction is open on the connection.
    bool inTransaction() const;
    bool openSQLite(QSqlDatabase &db, QString *reason);
    bool openPostgres(QSqlDatabase &db, QString *reason);
    bool schemaIsReady(bool *uniqueIndexPossible) const;
    // Whether Details has superfee and nonsuperfee (an older table has not).
    bool hasFeeColumns() const;
    bool createSchema(QString *reason);
    // Whether table has its order key, the number its rows tie by (or needs
    // none, or is not made yet).
    bool hasOrderColumn(const StoreTable &table) const;
    // Gives a table of an older release its order key, inside the schema's write
    // transaction; false with query's error when a statement fails.
    bool addOrderColumn(const StoreTable &table, QSqlQuery *query);

    MessageService &m_messages;
    QString m_connectionName;
    StoreLocation m_location;
    const StoreDialect *m_dialect = &StoreDialect::sqlite();
    // An older store opened read-only, read through a view (createSchema):
    // beginWrite() refuses at once.
    bool m_readOnlyView = false;
};
