#include "payments/store/ImportStatements.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/LibPq.h"
#include "payments/store/Statement.h"
#include "payments/store/StoreSchema.h"

#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>


namespace {

// A failure here leaves the import's transaction going, on either store.
bool runBound(PaymentStore &store, const QString &statement, const QVariantList &values)
{
    return store.runStep([&] {
        QSqlQuery query(store.database());
        return runStatement(query, statement, values, nullptr);
    });
}

} // namespace

bool ImportDataSetExists(PaymentStore &store, const QString &dataSet, bool *exists)
{
    *exists = false;
    // Details and FileNames count too: a data set stored without contractors
    // would otherwise get a second copy of its shifts mixed into the new one.
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral(
            "SELECT DISTINCT DataSet FROM Headers WHERE DataSet = ?"
            " UNION SELECT DISTINCT DataSet FROM Details WHERE DataSet = ?"
            " UNION SELECT DISTINCT DataSet FROM FileNames WHERE DataSet = ?")))
        return false;
    query.addBindValue(dataSet);
    query.addBindValue(dataSet);
    query.addBindValue(dataSet);
    if (!query.exec())
        return false;
    *exists = query.next();
    return true;
}

bool ImportDeleteDataSet(PaymentStore &store, const QString &dataSet)
{
    return runBound(store, QStringLiteral("DELETE FROM Headers WHERE DataSet = ?"), {dataSet})
        && runBound(store, QStringLiteral("DELETE FROM Details WHERE DataSet = ?"), {dataSet})
        && runBound(store, QStringLiteral("DELETE FROM FileNames WHERE DataSet = ?"), {dataSet});
}

bool ImportInsertFileName(PaymentStore &store, const QString &dataSet, const QString &label)
{
    return runBound(store, QStringLiteral("INSERT INTO FileNames (DataSet, Label) VALUES (?, ?)"),
                    {dataSet, label});
}

int ImportWidenCache(PaymentStore &store)
{
    if (store.isPostgres())
        return 0;   // the server sizes its own cache
    QSqlQuery query(store.database());
    if (!query.exec(QStringLiteral("PRAGMA cache_size")) || !query.next())
        return 0;
    const int previous = query.value(0).toInt();
    query.finish();
    // 16 MiB of pages: a long month's inserts then rarely spill to the file
    // before the commit (a million shifts in a third of the time).
    query.exec(QStringLiteral("PRAGMA cache_size = -16384"));
    return previous;
}

void ImportRestoreCache(PaymentStore &store, int previous)
{
    if (previous == 0)
        return;
    QSqlQuery query(store.database());
    query.exec(QStringLiteral("PRAGMA cache_size = %1").arg(previous));
}

bool ImportBegin(PaymentStore &store, QString *reason)
{
    // The write lock from the start: the record numbers read then stay ours
    // until the commit, even with a second program on the same store.
    return store.beginWrite(reason);
}

bool ImportCommit(PaymentStore &store, QString *reason)
{
    if (!store.commitWrite(reason))
        return false;
    if (store.isPostgres()) {
        // Until the server has statistics of the new month it takes the
        // pay pass for a few hundred rows and sorts the whole month instead
        // of reading the amounts index in order: five times slower, until
        // its own vacuum comes round a minute later. A login that may not
        // vacuum gets a warning and nothing else.
        QSqlQuery(store.database()).exec(QStringLiteral("VACUUM (ANALYZE) Details (DataSet)"));
    }
    return true;
}

void ImportRollback(PaymentStore &store)
{
    store.rollbackWrite();
}

namespace {

// Every column of the table but its order key, which the store gives: the
// import binds or sends them in this order.
QString insertStatement(const StoreTable &table)
{
    const QStringList columns = storeSchema::columnNames(table);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QLatin1String(table.name), columns.join(QLatin1String(", ")),
             QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", ")));
}

QByteArray copyStatement(const StoreTable &table)
{
    return QStringLiteral("COPY %1 (%2) FROM STDIN").arg(QLatin1String(table.name), storeSchema::columnList(table)).toUtf8();
}

} // namespace

ImportInserts::ImportInserts(PaymentStore &store)
    : m_store(store)
{
}

ImportInserts::~ImportInserts()
{
    finish();
}

QString ImportInserts::headersStatement()
{
    return insertStatement(storeSchema::headers());
}

QString ImportInserts::detailsStatement()
{
    return insertStatement(storeSchema::details());
}

namespace {

bool prepareStatement(sqlite3 *db, const QString &text, sqlite3_stmt **statement)
{
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), statement, nullptr) == SQLITE_OK;
}

// Bound as UTF-8, the store's own encoding: Qt converts faster than SQLite
// would from UTF-16 when it stores the row.
inline void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Runs a bound statement once and makes it ready for the next row.
bool step(sqlite3_stmt *statement)
{
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    return done;
}

} // namespace

namespace {

// A PostgreSQL store takes the rows through COPY in its text form: the
// values travel apart from any statement, as bound values do. One row:
// fields separated by tabs, ended by a newline when the row goes.
class CopyRow
{
public:
    explicit CopyRow(QByteArray &rows) : m_rows(rows) {}
    ~CopyRow() { m_rows += '\n'; }
    CopyRow(const CopyRow &) = delete;
    CopyRow &operator=(const CopyRow &) = delete;

    CopyRow &text(const QString &value)
    {
        next();
        for (const char c : value.toUtf8()) {
            switch (c) {
            case '\\': m_rows += "\\\\"; break;
            case '\t': m_rows += "\\t"; break;
            case '\n': m_rows += "\\n"; break;
            case '\r': m_rows += "\\r"; break;
            default: m_rows += c;
            }
        }
        return *this;
    }
    // The shortest text that reads back as the same double.
    CopyRow &number(double value)
    {
        next();
        m_rows += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        return *this;
    }
    CopyRow &whole(int value)
    {
        next();
        m_rows += QByteArray::number(value);
        return *this;
    }
    CopyRow &plain(QByteArrayView value)
    {
        next();
        m_rows += value;
        return *this;
    }

private:
    void next()
    {
        if (m_started)
            m_rows += '\t';
        m_started = true;
    }

    QByteArray &m_rows;
    bool m_started = false;
};

// Rows of Details sent in one COPY: large enough that the statement costs
// nothing per row, small enough that a million shifts never sit in memory.
constexpr qsizetype kCopyChunkBytes = 4 << 20;


} // namespace

bool ImportInserts::postgresConnection()
{
    if (m_pg)
        return true;
    m_pg = ::postgresConnection(m_store.database());
    return m_pg != nullptr;
}

bool ImportInserts::copyRows(const char *statement, QByteArray &rows)
{
    if (rows.isEmpty())
        return true;
    if (!postgresConnection()) {
        m_pgError = QStringLiteral("The store is not an open PostgreSQL database.");
        return false;
    }
    const LibPq &pq = libPq();
    const auto failed = [this, &pq](PGresult *result) {
        const char *state = result ? pq.resultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const char *text = result ? pq.resultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const QString message = QString::fromUtf8(text ? text : pq.errorMessage(m_pg)).trimmed();
        m_pgError = m_store.explain(QSqlError(QString(), message, QSqlError::StatementError,
                                              QString::fromLatin1(state ? state : "")));
        pq.clear(result);
        while (PGresult *rest = pq.getResult(m_pg))
            pq.clear(rest);
        return false;
    };
    PGresult *result = pq.exec(m_pg, statement);
    if (pq.resultStatus(result) != PGRES_COPY_IN)
        return failed(result);
    pq.clear(result);
    const bool sent = pq.putCopyData(m_pg, rows.constData(), int(rows.size())) == 1;
    pq.putCopyEnd(m_pg, sent ? nullptr : "the import could not send its rows");
    rows.clear();
    result = pq.getResult(m_pg);
    if (pq.resultStatus(result) != PGRES_COMMAND_OK)
        return failed(result);
    pq.clear(result);
    while (PGresult *rest = pq.getResult(m_pg))
        pq.clear(rest);
    return true;
}

bool ImportInserts::flush()
{
    if (!m_store.isPostgres())
        return true;
    static const QByteArray headers = copyStatement(storeSchema::headers());
    static const QByteArray details = copyStatement(storeSchema::details());
    return copyRows(headers.constData(), m_headerRows) && copyRows(details.constData(), m_detailRows);
}

bool ImportInserts::prepare(const QString &text, sqlite3_stmt **statement)
{
    if (*statement)
        return true;
    if (!m_db)
        m_db = sqliteConnection(m_store.database());
    return m_db && prepareStatement(m_db, text, statement);
}

QString ImportInserts::lastError() const
{
    if (m_store.isPostgres())
        return m_pgError;
    if (!m_db || sqlite3_errcode(m_db) == SQLITE_OK || sqlite3_errcode(m_db) == SQLITE_DONE)
        return QString();
    // The store explains a refusal the clerk can act on (read-only, busy, full).
    return m_store.explain(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(m_db)), QSqlError::StatementError,
                                     QString::number(sqlite3_extended_errcode(m_db))));
}

bool ImportInserts::insertHeader(const QString &dataSet, const QStringList &fields, double annuity)
{
    if (fields.size() < 17)
        return false;
    if (m_store.isPostgres()) {
        CopyRow copy(m_headerRows);
        copy.text(dataSet);
        for (int field = 1; field <= 16; ++field) {
            if (field == 10)
                copy.number(annuity);
            else
                copy.text(fields[field]);
        }
        return true;
    }
    if (!prepare(headersStatement(), &m_headers))
        return false;
    bindText(m_headers, 1, dataSet);
    for (int field = 1; field <= 16; ++field) {
        if (field == 10)
            sqlite3_bind_double(m_headers, field + 1, annuity);
        else
            bindText(m_headers, field + 1, fields[field]);
    }
    return step(m_headers);
}

bool ImportInserts::insertDetail(const QString &dataSet, const ImportDetailRow &row)
{
    if (!row.shiftDate.isValid() || (!m_store.isPostgres() && !prepare(detailsStatement(), &m_details)))
        return false;
    // Dates are kept as ISO text, as Qt writes a bound QDate.
    int year = 0, month = 0, day = 0;
    row.shiftDate.getDate(&year, &month, &day);
    if (year < 1 || year > 9999)
        return false;
    const char date[10] = {char('0' + year / 1000), char('0' + year / 100 % 10), char('0' + year / 10 % 10),
                           char('0' + year % 10), '-', char('0' + month / 10), char('0' + month % 10), '-',
                           char('0' + day / 10), char('0' + day % 10)};
    if (m_store.isPostgres()) {
        CopyRow(m_detailRows)
            .whole(row.recno).text(dataSet).text(row.id).plain(QByteArrayView(date, sizeof date))
            .text(row.location).text(row.shift).text(row.times).number(row.rate).number(row.total)
            .whole(row.adjustmentTime).number(row.adjustmentRate).whole(row.extra).text(row.notes)
            .number(row.superfee).number(row.nonsuperfee);
        static const QByteArray details = copyStatement(storeSchema::details());
        return m_detailRows.size() < kCopyChunkBytes || copyRows(details.constData(), m_detailRows);
    }
    sqlite3_bind_int(m_details, 1, row.recno);
    bindText(m_details, 2, dataSet);
    bindText(m_details, 3, row.id);
    sqlite3_bind_text(m_details, 4, date, sizeof date, SQLITE_TRANSIENT);
    bindText(m_details, 5, row.location);
    bindText(m_details, 6, row.shift);
    bindText(m_details, 7, row.times);
    sqlite3_bind_double(m_details, 8, row.rate);
    sqlite3_bind_double(m_details, 9, row.total);
    sqlite3_bind_int(m_details, 10, row.adjustmentTime);
    sqlite3_bind_double(m_details, 11, row.adjustmentRate);
    sqlite3_bind_int(m_details, 12, row.extra);
    bindText(m_details, 13, row.notes);
    sqlite3_bind_double(m_details, 14, row.superfee);
    sqlite3_bind_double(m_details, 15, row.nonsuperfee);
    return step(m_details);
}

void ImportInserts::finish()
{
    m_headerRows.clear();
    m_detailRows.clear();
    sqlite3_finalize(m_headers);
    sqlite3_finalize(m_details);
    m_headers = nullptr;
    m_details = nullptr;
}
