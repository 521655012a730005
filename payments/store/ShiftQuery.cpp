#include "payments/store/ShiftQuery.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/LibPq.h"
#include "payments/store/Statement.h"
#include "payments/store/StoreDialect.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstring>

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

// statement prepared with dataSet bound to its one parameter; null when
// SQLite refuses it (sqlite3_errmsg() says why).
sqlite3_stmt *prepareForDataSet(sqlite3 *connection, const QByteArray &statement, const QString &dataSet)
{
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(connection, statement.constData(), int(statement.size()), &prepared, nullptr) != SQLITE_OK
        || sqlite3_bind_text16(prepared, 1, dataSet.utf16(), int(dataSet.size() * sizeof(char16_t)),
                               SQLITE_TRANSIENT) != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return nullptr;
    }
    return prepared;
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
        ordered = ordered && detail.contains("USING COVERING INDEX DetailsAmounts (DataSet=?)")
            && !detail.contains("TEMP B-TREE");
    }
    sqlite3_finalize(plan);
    return ordered && steps == 1;
}

// The field type Qt's SQLite driver gives a result column: by the type the
// table declares, as the driver reads it, else by the type of the first
// row's value.
QMetaType qtFieldType(const char *declared, int firstRowType)
{
    const QByteArray type = QByteArray(declared).toLower();
    if (!type.isEmpty()) {
        if (type == "integer" || type == "int")
            return QMetaType::fromType<int>();
        if (type == "double" || type == "float" || type == "real" || type.startsWith("numeric"))
            return QMetaType::fromType<double>();
        if (type == "blob")
            return QMetaType::fromType<QByteArray>();
        if (type == "boolean" || type == "bool")
            return QMetaType::fromType<bool>();
        return QMetaType::fromType<QString>();
    }
    switch (firstRowType) {
    case SQLITE_INTEGER: return QMetaType::fromType<int>();
    case SQLITE_FLOAT: return QMetaType::fromType<double>();
    case SQLITE_BLOB: return QMetaType::fromType<QByteArray>();
    case SQLITE_TEXT: return QMetaType::fromType<QString>();
    default: return QMetaType();
    }
}

// The fields of statement's result as Qt's SQLite driver describes them,
// read on its first row.
QSqlRecord qtRecordOf(sqlite3_stmt *statement)
{
    QSqlRecord record;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto text = [](const void *utf16) { return QString(static_cast<const QChar *>(utf16)); };
        const int type = sqlite3_column_type(statement, i);
        QSqlField field(text(sqlite3_column_name16(statement, i)).remove(QLatin1Char('"')),
                        qtFieldType(sqlite3_column_decltype(statement, i), type),
                        text(sqlite3_column_table_name16(statement, i)).remove(QLatin1Char('"')));
        field.setSqlType(type);
        record.append(field);
    }
    return record;
}

// A text of the current row as Qt's SQLite driver reads it. Plain ASCII is
// taken as it is; other text goes through SQLite's own UTF-16, as the driver
// reads it, so that even bytes that are not UTF-8 read the same.
QString qtText(sqlite3_stmt *statement, int column)
{
    const char *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    if (std::all_of(bytes, bytes + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes, size);
    const void *text = sqlite3_column_text16(statement, column);
    return QString(static_cast<const QChar *>(text), sqlite3_column_bytes16(statement, column) / 2);
}

// A value of the current row as Qt's SQLite driver gives it: a 64-bit
// integer, a double, NULL as a null string, a blob as bytes and text as a
// string.
QVariant qtValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default: return QVariant(qtText(statement, column));
    }
}

} // namespace

QString ShiftQueryStatement()
{
    return QStringLiteral("SELECT recno, DataSet, Shift_Date, Location, Shift, Times, Rate, Total, %1 AS Adj_Time,"
                          " AdjustmentRate, %2 AS Adjustment, %3 AS Net, Notes, Details.*"
                          " FROM Details WHERE DataSet = ? AND id = ? ORDER BY recno")
        .arg(shiftFormula::adjustmentHours(), shiftFormula::adjustment(), shiftFormula::net());
}

QString ShiftQueryColumnName(const QString &name)
{
    static const char *const names[] = {"recno",       "DataSet",        "Shift_Date", "Location", "Shift",
                                        "Times",       "Rate",           "Total",      "Adj_Time", "AdjustmentRate",
                                        "Adjustment",  "Net",            "Notes",      "id",       "AdjustmentTime",
                                        "Extra",       "superfee",       "nonsuperfee"};
    for (const char *known : names)
        if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return QLatin1String(known);
    return name;
}

bool OpenShiftQuery(QSqlQuery &query, const QString &dataSet, const QString &contractorId, QString *error)
{
    return runStatement(query, ShiftQueryStatement(), {dataSet, contractorId}, error);
}

QSqlQuery ShiftQuery(const PaymentStore &store, const QString &dataSet, const QString &contractorId,
                     QString *error, bool forwardOnly)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(forwardOnly);
    OpenShiftQuery(query, dataSet, contractorId, error);
    return query;
}

QString HeadersBySurnameStatement(const QStringList &columns)
{
    return QStringLiteral("SELECT %1 FROM Headers WHERE DataSet = ? ORDER BY sname, seq")
        .arg(columns.isEmpty() ? QStringLiteral("*") : columns.join(QLatin1String(", ")));
}

bool OpenHeadersBySurname(QSqlQuery &query, const QString &dataSet, QString *error)
{
    return runStatement(query, HeadersBySurnameStatement(), {dataSet}, error);
}

bool FindContractor(const PaymentStore &store, const QString &dataSet, const QString &contractorId,
                    QSqlRecord *header, QString *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query, QStringLiteral("SELECT * FROM Headers WHERE DataSet = ? AND id = ? ORDER BY sname, seq"),
                       {dataSet, contractorId}, error))
        return false;
    error->clear();
    if (!query.next())
        return false;
    *header = query.record();
    return true;
}

bool ReadHeadersBySurname(const PaymentStore &store, const QString &dataSet, QList<QSqlRecord> *rows,
                          QString *error, const QStringList &columns)
{
    rows->clear();
    QSqlRecord record;
    QList<QVariantList> values;
    if (!ReadHeaderValuesBySurname(store, dataSet, &record, &values, error, columns))
        return false;
    rows->reserve(values.size());
    for (const QVariantList &row : std::as_const(values)) {
        for (int i = 0; i < record.count(); ++i)
            record.setValue(i, row.at(i));
        rows->append(record);
    }
    return true;
}

bool ReadHeaderValuesBySurname(const PaymentStore &store, const QString &dataSet, QSqlRecord *fields,
                               QList<QVariantList> *rows, QString *error, const QStringList &columns)
{
    *fields = QSqlRecord();
    rows->clear();
    // Only the asked-for columns the table has, as SELECT * would give no
    // other; where it has none of them, every column.
    QStringList selected;
    if (!columns.isEmpty()) {
        // The fields SELECT * gives, spelt as it spells them (PostgreSQL
        // folds unquoted names to lower case), so that each field keeps its
        // name.
        QSqlQuery probe(store.database());
        if (!probe.exec(QStringLiteral("SELECT * FROM Headers LIMIT 0"))) {
            *error = probe.lastError().text();
            return false;
        }
        const QSqlRecord table = probe.record();
        const QSqlDriver *driver = store.database().driver();
        for (const QString &name : columns) {
            const int index = table.indexOf(name);
            if (index >= 0)
                selected << driver->escapeIdentifier(table.fieldName(index), QSqlDriver::FieldName);
        }
    }
    const QString statementText = HeadersBySurnameStatement(selected);
    sqlite3 *connection = sqliteConnection(store.database());
    if (!connection) {
        QSqlQuery query(store.database());
        query.setForwardOnly(true);
        if (!runStatement(query, statementText, {dataSet}, error))
            return false;
        while (query.next()) {
            if (fields->isEmpty())
                *fields = query.record();
            QVariantList row;
            row.reserve(fields->count());
            for (int i = 0; i < fields->count(); ++i)
                row.append(query.value(i));
            rows->append(row);
        }
        if (query.lastError().isValid()) {
            *error = query.lastError().text();
            return false;
        }
        error->clear();
        return true;
    }
    sqlite3_stmt *statement = prepareForDataSet(connection, statementText.toUtf8(), dataSet);
    if (!statement) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        return false;
    }
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        if (fields->isEmpty())
            *fields = qtRecordOf(statement);
        QVariantList row;
        row.reserve(fields->count());
        for (int i = 0; i < fields->count(); ++i)
            row.append(qtValue(statement, i));
        rows->append(row);
    }
    if (status != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
    else
        error->clear();
    sqlite3_finalize(statement);
    return status == SQLITE_DONE;
}

QString ShiftAmountsOfDataSetStatement()
{
    return QStringLiteral("SELECT id, %1 AS Net, superfee, nonsuperfee FROM Details WHERE DataSet = ? ORDER BY id, recno")
        .arg(shiftFormula::net());
}

bool OpenShiftAmountsOfDataSet(QSqlQuery &query, const QString &dataSet, QString *error)
{
    return runStatement(query, ShiftAmountsOfDataSetStatement(), {dataSet}, error);
}

ShiftAmountsCursor::ShiftAmountsCursor(const PaymentStore &store)
    : m_store(store)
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
    if (PGconn *connection = postgresConnection(db)) {
        // The server adds up each contractor's shifts itself: sending every
        // shift to be added here cost three times its own GROUP BY. It adds
        // the rows in the order the subquery gives them, each contractor's
        // by recno as the loop over them would (the store's session runs no
        // parallel plans, which would add partial sums). Its sum starts
        // from the first value where the loop starts from 0.0, which can
        // only differ in the sign of a zero, and the caller's own 0.0 + sum
        // takes that away. Ids group without regard to case as they do here
        // (citext). SUM(... ORDER BY recno) would say the same but sorts
        // every contractor's shifts again: twice as slow.
        const QByteArray statement =
            QStringLiteral("SELECT id, SUM(Net), SUM(superfee), SUM(nonsuperfee) FROM (SELECT id, recno, %1 AS Net,"
                           " superfee, nonsuperfee FROM Details WHERE DataSet = $1 ORDER BY id, recno) AS Shifts"
                           " GROUP BY id ORDER BY id")
                .arg(shiftFormula::net())
                .toUtf8();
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
    if (openSummed(connection, dataSet, error))
        return true;
    if (!error->isEmpty())
        return false;
    m_statement = prepareForDataSet(connection, ShiftAmountsOfDataSetStatement().toUtf8(), dataSet);
    if (!m_statement) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        return false;
    }
    return true;
}

// Reads every contractor's sums at once; false with an empty *error where
// some contractor's shifts must be read one by one (see shiftSumsStep).
bool ShiftAmountsCursor::openSummed(sqlite3 *connection, const QString &dataSet, QString *error)
{
    error->clear();
    if (sqlite3_create_function_v2(connection, "shift_sums_in_order", 3, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                   nullptr, shiftSumsStep, shiftSumsFinal, nullptr) != SQLITE_OK)
        return false;
    const QByteArray statement = QStringLiteral("SELECT id, shift_sums_in_order(%1, superfee, nonsuperfee)"
                                                " FROM Details INDEXED BY DetailsAmounts WHERE DataSet = ? GROUP BY id")
                                     .arg(shiftFormula::net())
                                     .toUtf8();
    if (!readsInRecordOrder(connection, statement, dataSet))
        return false;
    sqlite3_stmt *query = prepareForDataSet(connection, statement, dataSet);
    if (!query) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        return false;
    }
    QList<Summed> rows;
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
        rows.append(row);
    }
    if (status != SQLITE_ROW && status != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_finalize(query);
    if (status != SQLITE_DONE)
        return false;
    m_summed = std::move(rows);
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
