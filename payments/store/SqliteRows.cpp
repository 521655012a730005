/*
 * Turns the results of SQLite statements into Qt records and values without going through Qt SQL.
 * A caller prepares a statement, steps it to its first row, takes the field descriptions there,
 * then reads values row by row. Nothing here steps a statement, and one that was prepared
 * successfully is the caller's to finalize.
 */
#include "payments/store/SqliteRows.h"

#include <QSqlField>

#include <sqlite3.h>

#include <algorithm>

namespace sqliteRows {

sqlite3_stmt *prepareForDataSet(sqlite3 *connection, const QByteArray &statement, const QString &dataSet)
{
    sqlite3_stmt *prepared = nullptr;
    // The bind runs only if the prepare succeeded. Its length is in bytes, two for each UTF-16
    // unit, so a four-letter name passes 8. SQLITE_TRANSIENT makes SQLite copy the text, so
    // dataSet need not outlive this call.
    if (sqlite3_prepare_v2(connection, statement.constData(), int(statement.size()), &prepared, nullptr) != SQLITE_OK
        || sqlite3_bind_text16(prepared, 1, dataSet.utf16(), int(dataSet.size() * sizeof(char16_t)),
                               SQLITE_TRANSIENT) != SQLITE_OK) {
        // Finalizing null does nothing, so this serves a failed prepare and a failed bind alike.
        sqlite3_finalize(prepared);
        return nullptr;
    }
    return prepared;
}

namespace {

// The field type Qt's SQLite driver gives a result column: by the type the
// table declares, as the driver reads it, else by the type of the first
// row's value.
QMetaType qtFieldType(const char *declared, int firstRowType)
{
    // SQLite declares no type for an expression; the null pointer then becomes an empty array.
    const QByteArray type = QByteArray(declared).toLower();
    if (!type.isEmpty()) {
        if (type == "integer" || type == "int")
            return QMetaType::fromType<int>();
        // Only numeric is matched by its start, so "NUMERIC(10,2)" is a double, while "BIGINT"
        // matches nothing and ends as a string.
        if (type == "double" || type == "float" || type == "real" || type.startsWith("numeric"))
            return QMetaType::fromType<double>();
        if (type == "blob")
            return QMetaType::fromType<QByteArray>();
        if (type == "boolean" || type == "bool")
            return QMetaType::fromType<bool>();
        return QMetaType::fromType<QString>();
    }
    // A NULL in the first row leaves the type invalid.
    switch (firstRowType) {
    case SQLITE_INTEGER: return QMetaType::fromType<int>();
    case SQLITE_FLOAT: return QMetaType::fromType<double>();
    case SQLITE_BLOB: return QMetaType::fromType<QByteArray>();
    case SQLITE_TEXT: return QMetaType::fromType<QString>();
    default: return QMetaType();
    }
}

} // namespace

QSqlRecord qtRecordOf(sqlite3_stmt *statement)
{
    QSqlRecord record;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        // Reads up to the terminating zero; a null pointer, as for the table name of an
        // expression, gives a null string.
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

// Plain ASCII is taken as it is; other text goes through SQLite's own
// UTF-16, as the driver reads it, so that even bytes that are not UTF-8 read
// the same.
QString qtText(sqlite3_stmt *statement, int column)
{
    // The text call must come first: it converts the value to UTF-8, and the byte count then
    // refers to that form.
    const char *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    if (std::all_of(bytes, bytes + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes, size);
    // This conversion can invalidate bytes, which is not used afterwards. The size is again asked
    // for after the text, and halved from bytes to UTF-16 units: "é" has 2 bytes and gives 1.
    const void *text = sqlite3_column_text16(statement, column);
    return QString(static_cast<const QChar *>(text), sqlite3_column_bytes16(statement, column) / 2);
}

QVariant qtValue(sqlite3_stmt *statement, int column)
{
    // The type is read before any text conversion, after which SQLite leaves it undefined.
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

} // namespace sqliteRows
