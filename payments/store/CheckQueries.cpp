#include "payments/store/CheckQueries.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/SideConnection.h"
#include "payments/store/SqliteRows.h"
#include "payments/store/Statement.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Every statement is answered from the DetailsByDate index alone; the first
// and last dates of a data set are two seeks in it.
const char kShiftPlaces[] = "SELECT recno, id, Shift_Date, Times, Location FROM Details WHERE DataSet = ?";
// Starting from FileNames keeps a data set without shifts in the result, with NULL for both dates.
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
        // This key borrows SQLite's buffer, which lasts only until the next step, so it serves for
        // the lookup alone.
        const QByteArray key = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), size);
        const auto found = m_texts.constFind(key);
        if (found != m_texts.cend())
            return *found;
        // The stored key is a real copy; keeping the borrowed one would leave the hash pointing at
        // memory SQLite reuses for later rows.
        return *m_texts.insert(QByteArray(key.constData(), key.size()), QString::fromUtf8(key));
    }

    // As QVariant::toDate() reads the text Qt's driver would give.
    QDate date(const unsigned char *bytes, int size)
    {
        const QByteArray key = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), size);
        const auto found = m_dates.constFind(key);
        if (found != m_dates.cend())
            return *found;
        // A text that is not a date is remembered too, as an invalid QDate, so it is parsed once
        // however often it occurs.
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

// statement with the data set bound to ?1; null with SQLite's reason.
sqlite3_stmt *prepareShiftPlaces(sqlite3 *connection, const QByteArray &text, const QString &dataSet, QString *error)
{
    sqlite3_stmt *statement = sqliteRows::prepareForDataSet(connection, text, dataSet);
    if (!statement)
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
    return statement;
}

bool readFromSQLite(sqlite3 *connection, const QString &dataSet, QList<ShiftPlace> *rows, QString *error)
{
    sqlite3_stmt *statement = prepareShiftPlaces(connection, kShiftPlaces, dataSet, error);
    return statement && readRows(connection, statement, rows, error);
}

// Part index of parts, from DetailsByDate alone: the dates below the first
// bound, from each bound to the next, from the last bound on, and last the
// shifts without a date. Every stored value falls in one part: numbers sort
// before texts and blobs after them, as SQLite compares them with a text.
bool readPartFromSQLite(sqlite3 *connection, const QString &dataSet, const ShiftPlaceParts &parts, int index,
                        QList<ShiftPlace> *rows, QString *error)
{
    const int bounds = int(parts.bounds.size());
    QByteArray text = QByteArray(kShiftPlaces);
    if (index > bounds)
        text += " AND Shift_Date IS NULL";
    else if (index == 0)
        text += " AND Shift_Date < ?2";
    else if (index == bounds)
        text += " AND Shift_Date >= ?2";
    else
        text += " AND Shift_Date >= ?2 AND Shift_Date < ?3";
    sqlite3_stmt *statement = prepareShiftPlaces(connection, text, dataSet, error);
    if (!statement)
        return false;
    const auto bind = [&](int parameter, int bound) {
        const QByteArray &date = parts.bounds.at(bound);
        sqlite3_bind_text(statement, parameter, date.constData(), int(date.size()), SQLITE_TRANSIENT);
    };
    if (index <= bounds) {
        bind(2, index == 0 ? 0 : index - 1);
        if (index > 0 && index < bounds)
            bind(3, index);
    }
    // Growing the list as rows come made the threads reading at once wait
    // on each other for the process's memory map.
    rows->reserve(4096);
    return readRows(connection, statement, rows, error);
}

} // namespace

bool readShiftPlaces(const PaymentStore &store, const QString &dataSet, QList<ShiftPlace> *rows, QString *error)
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
    *parts = ShiftPlaceParts();
    parts->file = sideReadFile(store);
    sqlite3 *connection = sqliteConnection(store.database());
    if (parts->file.isEmpty())
        return false;
    // At most kSideReadFrom entries of the index are counted, and two seeks
    // give the first and last dates: the least and greatest texts that
    // begin with a digit, as a date does (numbers sort before every text,
    // and other texts, such as "no date", mostly after the digits). '0-' is
    // no number, so the column's affinity leaves it a text.
    static const char kSize[] =
        "SELECT (SELECT count(*) FROM (SELECT 1 FROM Details WHERE DataSet = ?1 LIMIT ?2)),"
        " (SELECT min(Shift_Date) FROM Details WHERE DataSet = ?1 AND Shift_Date >= '0-'),"
        " (SELECT max(Shift_Date) FROM Details WHERE DataSet = ?1 AND Shift_Date < ':')";
    QString error;
    sqlite3_stmt *size = prepareShiftPlaces(connection, kSize, dataSet, &error);
    if (!size)
        return false;
    sqlite3_bind_int64(size, 2, kSideReadFrom);
    QDate first, last;
    bool large = false;
    if (sqlite3_step(size) == SQLITE_ROW) {
        large = sqlite3_column_int64(size, 0) >= kSideReadFrom;
        const auto date = [size](int column) {
            const char *text = reinterpret_cast<const char *>(sqlite3_column_text(size, column));
            return sqlite3_column_type(size, column) == SQLITE_TEXT
                ? QDate::fromString(QString::fromUtf8(text, sqlite3_column_bytes(size, column)), Qt::ISODate)
                : QDate();
        };
        first = date(1);
        last = date(2);
    }
    sqlite3_finalize(size);
    // Parts of whole days, two for each connection that reads them.
    const qint64 days = first.isValid() && last.isValid() ? first.daysTo(last) + 1 : 0;
    const qint64 count = std::min<qint64>(days, sideReaders() * 2);
    if (!large || count < 2)
        return false;
    for (qint64 k = 1; k < count; ++k)
        parts->bounds << first.addDays(days * k / count).toString(Qt::ISODate).toLatin1();
    return true;
}

bool readShiftPlacesInParts(const ShiftPlaceParts &parts, const QString &dataSet, QList<QList<ShiftPlace>> *rows,
                            QString *error)
{
    rows->clear();
    const auto read = [&](sqlite3 *side, long long index, long long, QList<ShiftPlace> &part, QString *why) {
        return readPartFromSQLite(side, dataSet, parts, int(index), &part, why);
    };
    const auto take = [rows](QList<ShiftPlace> &part, QString *) {
        rows->append(std::move(part));
        return true;
    };
    // The parts' numbers stand for ranges of one.
    return readInRanges<QList<ShiftPlace>>(parts.file, 0, parts.bounds.size() + 1, 1, read, take,
                                           [](QString *) { return true; }, error);
}

bool readDataSetDateRanges(const PaymentStore &store, QList<DataSetDateRange> *rows, QString *error)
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

bool readDateCounts(const PaymentStore &store, const QString &dataSet, QList<QPair<QDate, int>> *rows,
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
