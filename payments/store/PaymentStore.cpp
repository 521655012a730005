#include "payments/store/PaymentStore.h"

#include "common/messages/MessageService.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// Tables of a new store. Text compares without regard to case, as every
// condition and ordering of the program expects; money is REAL so that
// arithmetic over it never falls back to integers.
const char *const kCreateStatements[] = {
    "CREATE TABLE Headers ("
    " DataSet TEXT COLLATE NOCASE NOT NULL,"
    " id TEXT COLLATE NOCASE, title TEXT COLLATE NOCASE, fname TEXT COLLATE NOCASE,"
    " sname TEXT COLLATE NOCASE, add1 TEXT COLLATE NOCASE, add2 TEXT COLLATE NOCASE,"
    " town TEXT COLLATE NOCASE, county TEXT COLLATE NOCASE, postcode TEXT COLLATE NOCASE,"
    " annuity REAL, email TEXT COLLATE NOCASE, nino TEXT COLLATE NOCASE,"
    " nhspsno TEXT COLLATE NOCASE, pct TEXT COLLATE NOCASE, paygross TEXT COLLATE NOCASE,"
    " nosolo TEXT COLLATE NOCASE)",
    "CREATE TABLE Details ("
    " recno INTEGER PRIMARY KEY,"
    " DataSet TEXT COLLATE NOCASE NOT NULL, id TEXT COLLATE NOCASE, Shift_Date DATE,"
    " Location TEXT COLLATE NOCASE, Shift TEXT COLLATE NOCASE, Times TEXT COLLATE NOCASE,"
    " Rate REAL, Total REAL, AdjustmentTime INTEGER, AdjustmentRate REAL, Extra INTEGER,"
    " Notes TEXT COLLATE NOCASE, superfee REAL DEFAULT 0, nonsuperfee REAL DEFAULT 0)",
    "CREATE TABLE FileNames (DataSet TEXT COLLATE NOCASE NOT NULL, Label TEXT COLLATE NOCASE)",
    "CREATE INDEX HeadersByDataSet ON Headers (DataSet, sname)",
    "CREATE INDEX HeadersById ON Headers (DataSet, id)",
    "CREATE INDEX DetailsById ON Details (DataSet, id)",
    "CREATE INDEX FileNamesByDataSet ON FileNames (DataSet)",
};

QString lastError(const QSqlQuery &query)
{
    return query.lastError().text();
}

// Prepares and runs a statement with its values bound in order; on failure
// sets *error to the database layer's text.
bool run(QSqlQuery &query, const QString &statement, const QVariantList &values, QString *error)
{
    query.setForwardOnly(true);
    bool ok = query.prepare(statement);
    if (ok) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok && error)
        *error = lastError(query);
    return ok;
}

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
    const QFileInfo info(path);
    const bool isNew = !info.exists() || (info.isFile() && info.size() == 0);

    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
        ? QSqlDatabase::database(m_connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (!db.isValid()) {
        if (error)
            *error = QStringLiteral("The SQLite database driver is not installed.");
        return false;
    }
    db.setDatabaseName(path);
    // Two programs on one store wait for each other rather than fail.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }

    // The first statement reads the file, so a file that is not a database
    // fails here rather than at the first command.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        if (error)
            *error = lastError(query);
        query.finish();
        db.close();
        return false;
    }
    query.finish();
    if (isNew) {
        db.transaction();
        for (const char *statement : kCreateStatements) {
            if (!query.exec(QString::fromLatin1(statement))) {
                if (error)
                    *error = lastError(query);
                db.rollback();
                db.close();
                return false;
            }
        }
        db.commit();
    }
    return true;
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

void PaymentStore::UpgradeSchema()
{
    {
        QSqlQuery probe(database());
        if (probe.exec(QStringLiteral("SELECT superfee FROM Details")))
            return;
    }
    ExecuteStatement(QStringLiteral("ALTER TABLE Details ADD COLUMN superfee decimal(10,2) default 0"));
    ExecuteStatement(QStringLiteral("ALTER TABLE Details ADD COLUMN nonsuperfee decimal(10,2) default 0"));
    // 60.0: an older table may hold whole-number amounts, and integer
    // division would drop the pence of the adjustment.
    ExecuteStatement(QStringLiteral(
        "Update Details set superfee = (Total + (Extra * AdjustmentRate * AdjustmentTime / 60.0))"));
    ExecuteStatement(QStringLiteral("Update Details set nonsuperfee = 0.0"));
}

bool PaymentStore::ExecuteStatement(const QString &statement)
{
    QSqlQuery query(database());
    if (query.exec(statement))
        return true;
    m_messages.showMessage(QStringLiteral("SQL Error: %1").arg(statement));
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
    if (!run(query, QStringLiteral("SELECT id, fname, sname FROM Headers WHERE DataSet = ? ORDER BY sname"),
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
    if (!run(query, QStringLiteral("SELECT DataSet, Label FROM FileNames"), {}, error))
        return false;
    while (query.next())
        rows->append({query.value(0).toString(), query.value(1).toString()});
    return true;
}

bool PaymentStore::labelOf(const QString &dataSet, QString *label, QString *error) const
{
    label->clear();
    QSqlQuery query(database());
    if (!run(query, QStringLiteral("SELECT Label FROM FileNames WHERE DataSet = ?"), {dataSet}, error))
        return false;
    if (query.next())
        *label = query.value(0).toString();
    return true;
}
