#include "payments/store/ShiftQuery.h"

#include "payments/store/LibPq.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/SideConnection.h"
#include "payments/store/SqliteRows.h"
#include "payments/store/Statement.h"
#include "payments/store/StoreDialect.h"

#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <cstring>

using namespace sqliteRows;

namespace {

// shift_sums_in_order(Net, superfee, nonsuperfee): SQLite adds up each
// contractor's shifts itself, with no row handed out per shift, adding
// numbers from 0.0 in the order the rows come, as the pass over them would.
// A group that holds something other than a number or NULL gives NULL, and
// the caller then reads every shift instead.
struct ShiftSumsInOrder
{
    double sums[3];
    bool unusable;
};

void shiftSumsStep(sqlite3_context *context, int, sqlite3_value **values)
{
    auto *state = static_cast<ShiftSumsInOrder *>(sqlite3_aggregate_context(context, sizeof(ShiftSumsInOrder)));
    if (!state || state->unusable)
        return;
    for (int i = 0; i < 3; ++i) {
        // As the cursor reads a value: a whole number through a 64-bit
        // integer, NULL as 0.
        switch (sqlite3_value_type(values[i])) {
        case SQLITE_INTEGER: state->sums[i] += double(sqlite3_value_int64(values[i])); break;
        case SQLITE_FLOAT: state->sums[i] += sqlite3_value_double(values[i]); break;
        case SQLITE_NULL: state->sums[i] += 0.0; break;
        default: state->unusable = true; return;
        }
    }
}

void shiftSumsFinal(sqlite3_context *context)
{
    const auto *state = static_cast<ShiftSumsInOrder *>(sqlite3_aggregate_context(context, 0));
    if (!state || state->unusable)
        sqlite3_result_null(context);
    else
        sqlite3_result_blob(context, state->sums, sizeof state->sums, SQLITE_TRANSIENT);
}

// Whether statement, bound to dataSet, reads each contractor's rows in
// record order: only from the DetailsAmounts index, whose keys are (DataSet,
// id, recno, ...), and without sorting them again for GROUP BY. The plan
// decides the order in which an aggregate sees the rows, so it is asked
// before each run; reading recno per row to check instead cost a sixth of
// the query.
bool readsInRecordOrder(sqlite3 *connection, const QByteArray &statement, const QString &dataSet)
{
    sqlite3_stmt *plan = prepareForDataSet(connection, "EXPLAIN QUERY PLAN " + statement, dataSet);
    if (!plan)
        return false;
    int steps = 0;
    bool ordered = true;
    while (sqlite3_step(plan) == SQLITE_ROW) {
        ++steps;
        const QByteArray detail(reinterpret_cast<const char *>(sqlite3_column_text(plan, 3)));
        // "(DataSet=?)", or with a range of ids after it.
        ordered = ordered && detail.contains("USING COVERING INDEX DetailsAmounts (DataSet=?")
            && !detail.contains("TEMP B-TREE");
    }
    sqlite3_finalize(plan);
    return ordered && steps == 1;
}

using Summed = ShiftAmountsCursor::Summed;

bool addSumsFunction(sqlite3 *connection)
{
    return sqlite3_create_function_v2(connection, "shift_sums_in_order", 3, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                      nullptr, shiftSumsStep, shiftSumsFinal, nullptr)
        == SQLITE_OK;
}

// Steps a prepared statement of the sums to its end, appending a row per
// contractor; takes the statement. False with an empty *error where a
// group is unusable (its shifts must be read one by one).
bool readSummedRows(sqlite3_stmt *query, QList<Summed> *rows, QString *error)
{
    error->clear();
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(query)) == SQLITE_ROW) {
        // A shift without an id belongs to no contractor.
        if (sqlite3_column_type(query, 0) == SQLITE_NULL)
            continue;
        if (sqlite3_column_type(query, 1) != SQLITE_BLOB || sqlite3_column_bytes(query, 1) != sizeof(Summed::sums))
            break;
        Summed row;
        row.id = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)),
                            sqlite3_column_bytes(query, 0));
        std::memcpy(row.sums, sqlite3_column_blob(query, 1), sizeof row.sums);
        rows->append(row);
    }
    if (status != SQLITE_ROW && status != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(query)));
    sqlite3_finalize(query);
    return status == SQLITE_DONE;
}

// The sums' statement over the contractors of one part of the id order:
// ids below the first bound, from one bound to the next, or from the last
// bound on (?2 and ?3 are the bounds). The bounds compare as the ids do
// (NOCASE), so each contractor, all its shifts and their order, falls in
// one part.
QByteArray partStatement(const QByteArray &statement, int part, int parts)
{
    const QByteArray group = " GROUP BY id";
    const QByteArray range = part == 0       ? " AND id < ?2 COLLATE NOCASE"
        : part == parts - 1                  ? " AND id >= ?2 COLLATE NOCASE"
                                             : " AND id >= ?2 COLLATE NOCASE AND id < ?3 COLLATE NOCASE";
    QByteArray ranged = statement;
    const qsizetype at = ranged.lastIndexOf(group);
    return at < 0 ? QByteArray() : ranged.insert(at, range);
}

// Where each part of the contractors begins: ids of the month's contractors
// in the order the parts compare them, two parts for each connection that
// reads them. Empty for a month too small to be worth it.
QList<QByteArray> partBounds(sqlite3 *connection, const QString &dataSet)
{
    static const char kSize[] = "SELECT count(*) FROM (SELECT 1 FROM Details WHERE DataSet = ?1 LIMIT ?2)";
    sqlite3_stmt *size = prepareForDataSet(connection, kSize, dataSet);
    if (!size)
        return {};
    sqlite3_bind_int64(size, 2, kSideReadFrom);
    const bool large = sqlite3_step(size) == SQLITE_ROW && sqlite3_column_int64(size, 0) >= kSideReadFrom;
    sqlite3_finalize(size);
    if (!large)
        return {};
    sqlite3_stmt *ids = prepareForDataSet(
        connection, "SELECT id FROM Headers WHERE DataSet = ?1 AND id IS NOT NULL ORDER BY id COLLATE NOCASE", dataSet);
    if (!ids)
        return {};
    QList<QByteArray> all;
    while (sqlite3_step(ids) == SQLITE_ROW)
        all << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(ids, 0)), sqlite3_column_bytes(ids, 0));
    sqlite3_finalize(ids);
    const qsizetype parts = std::min<qsizetype>(all.size() / 2, sideReaders() * 2);
    QList<QByteArray> bounds;
    for (qsizetype k = 1; k < parts; ++k)
        bounds << all.at(all.size() * k / parts);
    return bounds;
}

} // namespace

ShiftAmountsCursor::ShiftAmountsCursor(const PaymentStore &store, Reading reading)
    : m_store(store), m_reading(reading)
{
}

ShiftAmountsCursor::~ShiftAmountsCursor()
{
    close();
}

void ShiftAmountsCursor::close()
{
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_summed.clear();
    m_readsSummed = false;
    if (m_result)
        libPq().clear(m_result);
    m_result = nullptr;
    m_row = -1;
}

bool ShiftAmountsCursor::open(const QString &dataSet, QString *error)
{
    close();
    const QSqlDatabase db = m_store.database();
    // Each engine's own statement of the sums (see the dialect); the rows are
    // read through the client library of the connection.
    const QByteArray statement = m_store.dialect().summedShiftAmountsStatement().toUtf8();
    if (PGconn *connection = postgresConnection(db)) {
        const QByteArray value = dataSet.toUtf8();
        const char *values[1] = {value.constData()};
        m_result = libPq().execParams(connection, statement.constData(), 1, nullptr, values, nullptr, nullptr, 0);
        if (libPq().resultStatus(m_result) != PGRES_TUPLES_OK) {
            const char *message = libPq().resultErrorField(m_result, PG_DIAG_MESSAGE_PRIMARY);
            *error = QString::fromUtf8(message ? message : libPq().errorMessage(connection)).trimmed();
            close();
            return false;
        }
        return true;
    }
    sqlite3 *connection = sqliteConnection(db);
    if (!connection) {
        *error = QStringLiteral("The store is not open.");
        return false;
    }
    if (openSummed(connection, statement, dataSet, error))
        return true;
    if (!error->isEmpty())
        return false;
    m_statement = prepareForDataSet(connection, shiftAmountsOfDataSetStatement().toUtf8(), dataSet);
    if (!m_statement) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        return false;
    }
    return true;
}

// Reads every contractor's sums at once; false with an empty *error where
// some contractor's shifts must be read one by one (see shiftSumsStep).
bool ShiftAmountsCursor::openSummed(sqlite3 *connection, const QByteArray &statement, const QString &dataSet,
                                    QString *error)
{
    error->clear();
    if (!addSumsFunction(connection) || !readsInRecordOrder(connection, statement, dataSet))
        return false;
    if (openSummedInParts(connection, statement, dataSet, error) || !error->isEmpty())
        return error->isEmpty();
    sqlite3_stmt *query = prepareForDataSet(connection, statement, dataSet);
    if (!query) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        return false;
    }
    QList<Summed> rows;
    if (!readSummedRows(query, &rows, error))
        return false;
    m_summed = std::move(rows);
    m_readsSummed = true;
    return true;
}

// A large month's sums read in parts of the contractors at once, each on a
// read-only connection of its own: each contractor's shifts are still
// added in record order, by one reader, so every sum is the one a single
// pass gives. False, with *error empty, where the month is read in one
// pass instead: a small month, a store the side connections cannot share,
// a plan that would not keep record order, an unusable group, or a commit
// of another program while the parts were read.
bool ShiftAmountsCursor::openSummedInParts(sqlite3 *connection, const QByteArray &statement, const QString &dataSet,
                                           QString *error)
{
    const QString file = m_reading == Reading::InParts ? sideReadFile(m_store) : QString();
    const QList<QByteArray> bounds = file.isEmpty() ? QList<QByteArray>() : partBounds(connection, dataSet);
    if (bounds.isEmpty())
        return false;
    const int parts = int(bounds.size()) + 1;
    for (const int part : {0, std::min(1, parts - 1), parts - 1})
        if (!readsInRecordOrder(connection, partStatement(statement, part, parts), dataSet))
            return false;

    const long long before = storeDataVersion(m_store);
    std::atomic<bool> unusable{false};
    const auto read = [&](sqlite3 *side, long long part, long long, QList<Summed> &rows, QString *why) {
        sqlite3_stmt *query = addSumsFunction(side)
            ? prepareForDataSet(side, partStatement(statement, int(part), parts), dataSet)
            : nullptr;
        if (!query) {
            *why = QString::fromUtf8(sqlite3_errmsg(side));
            return false;
        }
        const QByteArray &from = bounds.at(std::max(0, int(part) - 1));
        sqlite3_bind_text(query, 2, from.constData(), int(from.size()), SQLITE_STATIC);
        if (part > 0 && part < parts - 1)
            sqlite3_bind_text(query, 3, bounds.at(part).constData(), int(bounds.at(part).size()), SQLITE_STATIC);
        if (readSummedRows(query, &rows, why))
            return true;
        unusable = unusable || why->isEmpty();
        return false;
    };
    QList<Summed> all;
    const auto take = [&all](QList<Summed> &rows, QString *) {
        all.append(std::move(rows));
        return true;
    };
    QString partError;
    const bool ok =
        readInRanges<QList<Summed>>(file, 0, parts - 1, 1, read, take, [](QString *) { return true; }, &partError);
    if (!ok && !unusable) {
        *error = partError;
        return false;
    }
    if (!ok || before < 0 || storeDataVersion(m_store) != before)
        return false;
    m_summed = std::move(all);
    m_readsSummed = true;
    return true;
}

bool ShiftAmountsCursor::next(QString *error)
{
    error->clear();
    if (m_readsSummed) {
        if (++m_row < m_summed.size())
            return true;
        close();
        return false;
    }
    if (m_result) {
        if (++m_row < libPq().ntuples(m_result))
            return true;
        close();
        return false;
    }
    if (!m_statement)
        return false;
    const int status = sqlite3_step(m_statement);
    if (status == SQLITE_ROW)
        return true;
    if (status != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement)));
    close();
    return false;
}

bool ShiftAmountsCursor::isNull(int column) const
{
    if (m_readsSummed)   // rows without an id were left out
        return false;
    if (m_result)
        return libPq().getisnull(m_result, m_row, column);
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

bool ShiftAmountsCursor::isNumber(int column) const
{
    if (m_readsSummed)
        return column > 0;
    if (m_result)   // Net and the fees are doubles there; the id is text
        return column > 0 && !libPq().getisnull(m_result, m_row, column);
    const int type = sqlite3_column_type(m_statement, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

double ShiftAmountsCursor::number(int column) const
{
    if (m_readsSummed)
        return m_summed.at(m_row).sums[column - 1];
    if (m_result) {
        // The server writes each double as the shortest text that reads
        // back as the same double; from_chars reads it without a locale.
        const char *text = libPq().getvalue(m_result, m_row, column);
        double value = 0;
        const auto read = std::from_chars(text, text + libPq().getlength(m_result, m_row, column), value);
        if (read.ec != std::errc()) {
            const QByteArray word = QByteArray(text).toLower();
            value = word.contains("nan") ? qQNaN() : word.startsWith('-') ? -qInf() : qInf();
        }
        return value;
    }
    // A whole number goes through a 64-bit integer, as Qt SQL reads it.
    return sqlite3_column_type(m_statement, column) == SQLITE_INTEGER
        ? double(sqlite3_column_int64(m_statement, column))
        : sqlite3_column_double(m_statement, column);
}

QString ShiftAmountsCursor::text(int column) const
{
    if (m_readsSummed)   // only the id is text
        return QString::fromUtf8(m_summed.at(m_row).id);
    if (m_result)
        return QString::fromUtf8(libPq().getvalue(m_result, m_row, column), libPq().getlength(m_result, m_row, column));
    if (sqlite3_column_type(m_statement, column) == SQLITE_BLOB)
        return QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                                 sqlite3_column_bytes(m_statement, column));
    return qtText(m_statement, column);
}

QByteArrayView ShiftAmountsCursor::idBytes() const
{
    if (m_readsSummed)
        return m_summed.at(m_row).id;
    if (m_result)
        return QByteArrayView(libPq().getvalue(m_result, m_row, 0), libPq().getlength(m_result, m_row, 0));
    const unsigned char *bytes = sqlite3_column_text(m_statement, 0);
    return QByteArrayView(reinterpret_cast<const char *>(bytes), sqlite3_column_bytes(m_statement, 0));
}
