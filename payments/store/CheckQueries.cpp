#include "payments/store/CheckQueries.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/SideConnection.h"
#include "payments/store/Statement.h"

#include <QByteArray>
#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace {

// Every statement is answered from the DetailsByDate index alone; the first
// and last dates of a data set are two seeks in it.
const char kShiftPlaces[] = "SELECT recno, id, Shift_Date, Times, Location FROM Details WHERE DataSet = ?";
const char kDateRanges[] = "SELECT f.DataSet,"
                           " (SELECT min(d.Shift_Date) FROM Details d WHERE d.DataSet = f.DataSet),"
                           " (SELECT max(d.Shift_Date) FROM Details d WHERE d.DataSet = f.DataSet)"
                           " FROM FileNames f";
const char kDateCounts[] = "SELECT Shift_Date, count(*) FROM Details WHERE DataSet = ? GROUP BY Shift_Date";

// One QString for each distinct text, and one QDate for each distinct date
// text, found by the bytes SQLite gives without making a copy of them.
class Interned
{
public:
    QString text(const unsigned char *bytes, int size)
    {
        const QByteArray key = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), size);
        const auto found = m_texts.constFind(key);
        if (found != m_texts.cend())
            return *found;
        return *m_texts.insert(QByteArray(key.constData(), key.size()), QString::fromUtf8(key));
    }

    // As QVariant::toDate() reads the text Qt's driver would give.
    QDate date(const unsigned char *bytes, int size)
    {
        const QByteArray key = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), size);
        const auto found = m_dates.constFind(key);
        if (found != m_dates.cend())
            return *found;
        return *m_dates.insert(QByteArray(key.constData(), key.size()),
                               QVariant(QString::fromUtf8(key)).toDate());
    }

private:
    QHash<QByteArray, QString> m_texts;
    QHash<QByteArray, QDate> m_dates;
};

// The rows of a prepared statement of kShiftPlaces' columns, read straight
// from SQLite: through Qt SQL each of the five values of a hundred thousand
// rows became a UTF-16 QVariant, most of the check's time.
bool readRows(sqlite3 *connection, sqlite3_stmt *statement, QList<ShiftPlace> *rows, QString *error)
{
    Interned interned;
    const auto text = [&](int column) {
        const unsigned char *bytes = sqlite3_column_text(statement, column);
        return interned.text(bytes, bytes ? sqlite3_column_bytes(statement, column) : 0);
    };
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        ShiftPlace row;
        row.recno = sqlite3_column_int(statement, 0);
        row.id = text(1);
        if (sqlite3_column_type(statement, 2) == SQLITE_TEXT)
            row.date = interned.date(sqlite3_column_text(statement, 2), sqlite3_column_bytes(statement, 2));
        row.times = text(3);
        row.location = text(4);
        rows->append(std::move(row));
    }
    if (step != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_finalize(statement);
    return step == SQLITE_DONE;
}

bool prepareShiftPlaces(sqlite3 *connection, const char *text, const QString &dataSet, int dataSetParameter,
                        sqlite3_stmt **statement, QString *error)
{
    if (sqlite3_prepare_v2(connection, text, -1, statement, nullptr) != SQLITE_OK
        || sqlite3_bind_text16(*statement, dataSetParameter, dataSet.utf16(),
                               int(dataSet.size() * sizeof(char16_t)), SQLITE_TRANSIENT)
            != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        sqlite3_finalize(*statement);
        *statement = nullptr;
        return false;
    }
    return true;
}

bool readFromSQLite(sqlite3 *connection, const QString &dataSet, QList<ShiftPlace> *rows, QString *error)
{
    sqlite3_stmt *statement = nullptr;
    return prepareShiftPlaces(connection, kShiftPlaces, dataSet, 1, &statement, error)
        && readRows(connection, statement, rows, error);
}

// One range of record numbers, along the table.
bool readRangeFromSQLite(sqlite3 *connection, const QString &dataSet, long long from, long long last,
                         QList<ShiftPlace> *rows, QString *error)
{
    static const char kRange[] = "SELECT recno, id, Shift_Date, Times, Location FROM Details"
                                 " WHERE recno BETWEEN ?1 AND ?2 AND +DataSet = ?3";
    sqlite3_stmt *statement = nullptr;
    if (!prepareShiftPlaces(connection, kRange, dataSet, 3, &statement, error))
        return false;
    sqlite3_bind_int64(statement, 1, from);
    sqlite3_bind_int64(statement, 2, last);
    // Growing the list as rows come made the threads reading at once wait
    // on each other for the process's memory map.
    rows->reserve(qsizetype(last - from + 1));
    return readRows(connection, statement, rows, error);
}

} // namespace

bool ReadShiftPlaces(const PaymentStore &store, const QString &dataSet, QList<ShiftPlace> *rows, QString *error)
{
    rows->clear();
    if (sqlite3 *connection = sqliteConnection(store.database()))
        return readFromSQLite(connection, dataSet, rows, error);
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query, QString::fromLatin1(kShiftPlaces), {dataSet}, error))
        return false;
    while (query.next())
        rows->append({query.value(0).toInt(), query.value(1).toString(), query.value(2).toDate(),
                      query.value(3).toString(), query.value(4).toString()});
    return true;
}

bool shiftPlacesInParts(const PaymentStore &store, const QString &dataSet, ShiftPlaceParts *parts)
{
    parts->file = sideReadFile(store);
    QString error;
    return !parts->file.isEmpty()
        && recordRange(sqliteConnection(store.database()), dataSet, &parts->first, &parts->last, &error)
        && parts->last - parts->first >= kSideReadFrom;
}

bool ReadShiftPlacesInParts(const ShiftPlaceParts &parts, const QString &dataSet, QList<ShiftPlace> *rows,
                            QString *error)
{
    rows->clear();
    const auto read = [&dataSet](sqlite3 *side, long long from, long long to, QList<ShiftPlace> &part,
                                 QString *why) { return readRangeFromSQLite(side, dataSet, from, to, &part, why); };
    const auto take = [rows](QList<ShiftPlace> &part, QString *) {
        rows->append(std::move(part));
        return true;
    };
    return readInRanges<QList<ShiftPlace>>(parts.file, parts.first, parts.last, 4096, read, take,
                                           [](QString *) { return true; }, error);
}

bool ReadDataSetDateRanges(const PaymentStore &store, QList<DataSetDateRange> *rows, QString *error)
{
    rows->clear();
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query, QString::fromLatin1(kDateRanges), {}, error))
        return false;
    while (query.next())
        rows->append({query.value(0).toString(), query.value(1), query.value(2)});
    return true;
}

bool ReadDateCounts(const PaymentStore &store, const QString &dataSet, QList<QPair<QDate, int>> *rows,
                    QString *error)
{
    rows->clear();
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query, QString::fromLatin1(kDateCounts), {dataSet}, error))
        return false;
    while (query.next())
        rows->append({query.value(0).toDate(), query.value(1).toInt()});
    return true;
}
