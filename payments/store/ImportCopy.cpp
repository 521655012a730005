/*
 * Gathers the import's rows as COPY text in two buffers, one for Headers and one for Details, and
 * sends them over the store's PostgreSQL connection. Headers rows wait for flush(); Details rows
 * also go whenever their buffer reaches the chunk size. Values travel by position, so the order in
 * which a row is built must match the column list in its COPY statement.
 */
#include "payments/store/ImportStatements.h"

#include "payments/store/LibPq.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"
#include "payments/store/StoreSchema.h"

#include <QLocale>
#include <QSqlError>

// The import's rows sent through COPY, for an engine that takes them so
// (StoreDialect::bulkInsert()).

namespace {

QByteArray copyStatement(const StoreTable &table)
{
    return QStringLiteral("COPY %1 (%2) FROM STDIN").arg(QLatin1String(table.name), storeSchema::columnList(table)).toUtf8();
}

// A PostgreSQL store takes the rows through COPY in its text form: the
// values travel apart from any statement, as bound values do. One row:
// fields separated by tabs, ended by a newline when the row goes.
class CopyRow
{
public:
    explicit CopyRow(QByteArray &rows) : m_rows(rows) {}
    // The row ends when its object is destroyed. In copyDetail() that is a temporary, gone at the
    // end of its statement, so the newline is in place before the buffer is measured or sent.
    ~CopyRow() { m_rows += '\n'; }
    CopyRow(const CopyRow &) = delete;
    CopyRow &operator=(const CopyRow &) = delete;

    CopyRow &text(const QString &value)
    {
        next();
        for (const char c : value.toUtf8()) {
            // These four characters have a meaning in COPY's text form: a bare tab in a note would
            // start a new field. Going byte by byte is sound because UTF-8 never uses these values
            // inside a longer character. The text \N goes out as \\N and so stays text instead of
            // becoming a null.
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
    // Adds the bytes unescaped, so it suits only values without tabs, line ends or backslashes,
    // such as the digits and hyphens of insertDetail()'s date.
    CopyRow &plain(QByteArrayView value)
    {
        next();
        m_rows += value;
        return *this;
    }

private:
    void next()
    {
        // A flag is needed because the buffer may already hold earlier rows, and an empty first
        // field must still be followed by a tab.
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
        // Both texts point into the result, so they are copied before it is cleared. Without a
        // message there, the connection's own is used.
        const QString message = QString::fromUtf8(text ? text : pq.errorMessage(m_pg)).trimmed();
        m_pgError = m_store.explain(QSqlError(QString(), message, QSqlError::StatementError,
                                              QString::fromLatin1(state ? state : "")));
        pq.clear(result);
        // The connection takes no new command until getResult() has returned null.
        while (PGresult *rest = pq.getResult(m_pg))
            pq.clear(rest);
        return false;
    };
    PGresult *result = pq.exec(m_pg, statement);
    if (pq.resultStatus(result) != PGRES_COPY_IN)
        return failed(result);
    pq.clear(result);
    const bool sent = pq.putCopyData(m_pg, rows.constData(), int(rows.size())) == 1;
    // A message instead of null makes the server fail the COPY, so a batch sent in part is not
    // stored.
    pq.putCopyEnd(m_pg, sent ? nullptr : "the import could not send its rows");
    // Emptied whatever the outcome: a refused batch is not sent again.
    rows.clear();
    result = pq.getResult(m_pg);
    // Sending only hands over the bytes; whether the server accepted the rows shows here.
    if (pq.resultStatus(result) != PGRES_COMMAND_OK)
        return failed(result);
    pq.clear(result);
    while (PGresult *rest = pq.getResult(m_pg))
        pq.clear(rest);
    return true;
}

bool ImportInserts::copyHeader(const QString &dataSet, const QStringList &fields, double annuity)
{
    CopyRow copy(m_headerRows);
    copy.text(dataSet);
    // Field 0 is not stored. insertHeader() has already checked that there are at least 17
    // entries, so index 16 exists.
    for (int field = 1; field <= 16; ++field) {
        if (field == 10)
            copy.number(annuity);
        else
            copy.text(fields[field]);
    }
    return true;
}

bool ImportInserts::copyDetail(const QString &dataSet, const ImportDetailRow &row, QByteArrayView date)
{
    CopyRow(m_detailRows)
        .whole(row.recno).text(dataSet).text(row.id).plain(date)
        .text(row.location).text(row.shift).text(row.times).number(row.rate).number(row.total)
        .whole(row.adjustmentTime).number(row.adjustmentRate).whole(row.extra).text(row.notes)
        .number(row.superfee).number(row.nonsuperfee);
    static const QByteArray details = copyStatement(storeSchema::details());
    // Below 4194304 bytes the row just waits and the call succeeds; from that size on, the whole
    // buffer goes, this row included.
    return m_detailRows.size() < kCopyChunkBytes || copyRows(details.constData(), m_detailRows);
}

bool ImportInserts::flush()
{
    if (!m_copies)
        return true;
    static const QByteArray headers = copyStatement(storeSchema::headers());
    static const QByteArray details = copyStatement(storeSchema::details());
    // If the Headers batch fails, the Details batch is not sent.
    return copyRows(headers.constData(), m_headerRows) && copyRows(details.constData(), m_detailRows);
}
