#include "payments/store/PaymentStore.h"

#include "common/messages/MessageService.h"
#include "payments/store/MailLog.h"
#include "payments/store/Statement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// Tables of a new store. Text compares without regard to case, as every
// condition and ordering of the program expects; money is REAL so that
// arithmetic over it never falls back to integers.
const char *const kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS Headers ("
    " DataSet TEXT COLLATE NOCASE NOT NULL,"
    " id TEXT COLLATE NOCASE, title TEXT COLLATE NOCASE, fname TEXT COLLATE NOCASE,"
    " sname TEXT COLLATE NOCASE, add1 TEXT COLLATE NOCASE, add2 TEXT COLLATE NOCASE,"
    " town TEXT COLLATE NOCASE, county TEXT COLLATE NOCASE, postcode TEXT COLLATE NOCASE,"
    " annuity REAL, email TEXT COLLATE NOCASE, nino TEXT COLLATE NOCASE,"
    " nhspsno TEXT COLLATE NOCASE, pct TEXT COLLATE NOCASE, paygross TEXT COLLATE NOCASE,"
    " nosolo TEXT COLLATE NOCASE)",
    "CREATE TABLE IF NOT EXISTS Details ("
    " recno INTEGER PRIMARY KEY,"
    " DataSet TEXT COLLATE NOCASE NOT NULL, id TEXT COLLATE NOCASE, Shift_Date DATE,"
    " Location TEXT COLLATE NOCASE, Shift TEXT COLLATE NOCASE, Times TEXT COLLATE NOCASE,"
    " Rate REAL, Total REAL, AdjustmentTime INTEGER, AdjustmentRate REAL, Extra INTEGER,"
    " Notes TEXT COLLATE NOCASE, superfee REAL DEFAULT 0, nonsuperfee REAL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS FileNames (DataSet TEXT COLLATE NOCASE NOT NULL, Label TEXT COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS HeadersByDataSet ON Headers (DataSet, sname)",
    "CREATE INDEX IF NOT EXISTS HeadersById ON Headers (DataSet, id)",
    "CREATE INDEX IF NOT EXISTS DetailsById ON Details (DataSet, id)",
    "CREATE INDEX IF NOT EXISTS FileNamesByDataSet ON FileNames (DataSet)",
};

// Every column the pay and summary passes read, contractor by contractor in
// storage order. A real month lists shifts by date, so without it each
// contractor's rows would be fetched from all over the table, a page read
// per shift. An older thirteen-column Details table gets it with its two
// new columns (UpgradeSchema()).
const char kAmountsIndex[] = "CREATE INDEX IF NOT EXISTS DetailsAmounts ON Details (DataSet, id, recno, Total, Extra,"
                             " AdjustmentRate, AdjustmentTime, superfee, nonsuperfee)";

// One name per data set, whatever the letter case: a second copy of a month
// cannot be stored even by a writer that skips the existence test. A store
// that already holds a duplicate keeps working without it (see
// duplicateDataSets()).
const char kUniqueDataSets[] = "CREATE UNIQUE INDEX IF NOT EXISTS FileNamesUnique ON FileNames (DataSet COLLATE NOCASE)";

// Names of the tables and indexes a ready store has.
const char *const kSchemaObjects[] = {"Headers", "Details", "FileNames", "MailLog", "HeadersByDataSet",
                                      "HeadersById", "DetailsById", "DetailsAmounts", "FileNamesByDataSet"};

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

bool PaymentStore::open(const QString &path, QString *error)
{
    close();
    m_path = path;
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("The database %1 cannot be opened: %2").arg(QDir::toNativeSeparators(path), reason);
        close();
        return false;
    };

    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
        ? QSqlDatabase::database(m_connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (!db.isValid())
        return fail(QStringLiteral("the SQLite database driver is not installed."));
    const QFileInfo info(path);
    if (info.isDir())
        return fail(QStringLiteral("it is a folder."));
    if (!info.exists() && !QFileInfo(info.absolutePath()).isDir())
        return fail(QStringLiteral("its folder %1 does not exist.").arg(QDir::toNativeSeparators(info.absolutePath())));

    db.setDatabaseName(path);
    // Two programs on one store wait for each other rather than fail.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open())
        return fail(db.lastError().text());

    // The first statement reads the file, so a file that is not a database
    // fails here rather than at the first command.
    // A program that starts while another is making the same new store may
    // find the file locked for the switch to WAL, which does not wait by
    // itself: try again for as long as any statement would wait.
    {
        QSqlQuery query(db);
        QElapsedTimer waited;
        waited.start();
        while (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
            const int code = query.lastError().nativeErrorCode().toInt() & 0xff;
            if (code == 8)
                break;   // a store that cannot be written is read in the mode it has
            if ((code != 5 && code != 6) || waited.elapsed() > kBusyTimeoutMs)
                return fail(explain(query.lastError()));
            QThread::msleep(20);
        }
    }
    QString reason;
    if (!createSchema(&reason))
        return fail(reason);
    return true;
}

bool PaymentStore::schemaIsReady(bool *uniqueIndexPossible) const
{
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'index')")))
        return false;
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    for (const char *name : kSchemaObjects)
        if (!names.contains(QLatin1String(name), Qt::CaseInsensitive))
            return false;
    if (names.contains(QStringLiteral("FileNamesUnique"), Qt::CaseInsensitive))
        return true;
    // Without the index only because duplicates keep it from being made.
    *uniqueIndexPossible = duplicateDataSets().isEmpty();
    return !*uniqueIndexPossible;
}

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
        const bool readOnly = (error.nativeErrorCode().toInt() & 0xff) == 8;
        const QStringList tables = db.tables();
        if (readOnly && tables.contains(QStringLiteral("Headers"), Qt::CaseInsensitive)
            && tables.contains(QStringLiteral("Details"), Qt::CaseInsensitive)
            && tables.contains(QStringLiteral("FileNames"), Qt::CaseInsensitive))
            return true;
        *reason = explain(error);
        return false;
    };
    // One write transaction: a second program starting on the same new store
    // waits here, then finds every table made.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return refused(query.lastError());
    for (const char *statement : kCreateStatements) {
        if (!query.exec(QString::fromLatin1(statement)))
            return refused(query.lastError());
    }
    if (!query.exec(MailLogCreateStatement())
        || (hasFeeColumns() && !query.exec(QString::fromLatin1(kAmountsIndex))))
        return refused(query.lastError());
    // Refused when the store already holds a data set twice; it keeps working.
    query.exec(QString::fromLatin1(kUniqueDataSets));
    if (!query.exec(QStringLiteral("COMMIT")))
        return refused(query.lastError());
    return true;
}

QStringList PaymentStore::duplicateDataSets() const
{
    QStringList names;
    QSqlQuery query(database());
    if (query.exec(QStringLiteral("SELECT DataSet FROM FileNames GROUP BY DataSet COLLATE NOCASE"
                                  " HAVING count(*) > 1 ORDER BY DataSet")))
        while (query.next())
            names << query.value(0).toString();
    return names;
}

bool PaymentStore::checkProblems(QStringList *problems, QString *error) const
{
    problems->clear();
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("PRAGMA integrity_check"))) {
        if (error)
            *error = explain(query.lastError());
        return false;
    }
    while (query.next()) {
        const QString line = query.value(0).toString();
        if (line != QLatin1String("ok"))
            *problems << line;
    }
    for (const QString &name : duplicateDataSets())
        *problems << QStringLiteral("The data set %1 is stored more than once: import it again with"
                                    " overwrite to keep one copy.").arg(name);
    return true;
}

QString PaymentStore::explain(const QSqlError &error) const
{
    // SQLite's primary result codes, the low byte of the extended ones.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    const QString where = QDir::toNativeSeparators(m_path);
    switch (code) {
    case 5:   // SQLITE_BUSY
    case 6:   // SQLITE_LOCKED
        return QStringLiteral("The database %1 is busy: another program is writing to it. Try again in a moment.")
            .arg(where);
    case 8:   // SQLITE_READONLY
        return QStringLiteral("The database %1 is read-only: check that you may write to the file and its folder.")
            .arg(where);
    case 13:  // SQLITE_FULL
        return QStringLiteral("The disk holding the database %1 is full.").arg(where);
    case 26:  // SQLITE_NOTADB
        return QStringLiteral("%1 is not a payment database.").arg(where);
    default:
        return error.text();
    }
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
    QSqlQuery lock(database());
    const bool locked = lock.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (locked && upgraded()) {
        lock.exec(QStringLiteral("COMMIT"));
        return;
    }
    ExecuteStatement(QStringLiteral("ALTER TABLE Details ADD COLUMN superfee decimal(10,2) default 0"));
    ExecuteStatement(QStringLiteral("ALTER TABLE Details ADD COLUMN nonsuperfee decimal(10,2) default 0"));
    // 60.0: an older table may hold whole-number amounts, and integer
    // division would drop the pence of the adjustment.
    ExecuteStatement(QStringLiteral(
        "Update Details set superfee = (Total + (Extra * AdjustmentRate * AdjustmentTime / 60.0))"));
    ExecuteStatement(QStringLiteral("Update Details set nonsuperfee = 0.0"));
    ExecuteStatement(QString::fromLatin1(kAmountsIndex));
    if (locked)
        lock.exec(QStringLiteral("COMMIT"));
}

bool PaymentStore::ExecuteStatement(const QString &statement)
{
    QSqlQuery query(database());
    if (query.exec(statement))
        return true;
    // The statement's text first; a refusal the clerk can act on after it.
    QString message = QStringLiteral("SQL Error: %1").arg(statement);
    const QSqlError error = query.lastError();
    const int code = error.nativeErrorCode().toInt() & 0xff;
    if (code == 5 || code == 6 || code == 8 || code == 13)
        message += QLatin1Char('\n') + explain(error);
    m_messages.showMessage(message);
    return false;
}

int PaymentStore::NextRecordNumber()
{
    const QString statement = QStringLiteral("SELECT MAX(recno) as recno from Details");
    QSqlQuery query(database());
    if (!query.exec(statement)) {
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
    if (!runStatement(query, QStringLiteral("SELECT id, fname, sname FROM Headers WHERE DataSet = ? ORDER BY sname"),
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
