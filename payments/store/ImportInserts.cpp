#include "payments/store/ImportStatements.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"
#include "payments/store/StoreSchema.h"

#include <QSqlError>

#include <sqlite3.h>

// The import's rows: prepared inserts on the store's own SQLite connection,
// or COPY where the store's engine takes it (ImportCopy.cpp).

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

ImportInserts::ImportInserts(PaymentStore &store)
    : m_store(store)
    , m_copies(store.dialect().bulkInsert() == StoreDialect::BulkInsert::Copy)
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
    if (m_copies)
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
    if (m_copies)
        return copyHeader(dataSet, fields, annuity);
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
    if (!row.shiftDate.isValid() || (!m_copies && !prepare(detailsStatement(), &m_details)))
        return false;
    // Dates are kept as ISO text, as Qt writes a bound QDate.
    int year = 0, month = 0, day = 0;
    row.shiftDate.getDate(&year, &month, &day);
    if (year < 1 || year > 9999)
        return false;
    const char date[10] = {char('0' + year / 1000), char('0' + year / 100 % 10), char('0' + year / 10 % 10),
                           char('0' + year % 10), '-', char('0' + month / 10), char('0' + month % 10), '-',
                           char('0' + day / 10), char('0' + day % 10)};
    if (m_copies)
        return copyDetail(dataSet, row, QByteArrayView(date, sizeof date));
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
