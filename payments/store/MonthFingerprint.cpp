#include "payments/store/MonthFingerprint.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sodium.h>
#include <sqlite3.h>

#include <cstring>

namespace {

const char kLabel[] = "SELECT Label FROM FileNames WHERE DataSet = ?";
const char kHeaders[] = "SELECT id, title, fname, sname, add1, add2, town, county, postcode, annuity, email, nino,"
                        " nhspsno, pct, paygross, nosolo FROM Headers WHERE DataSet = ?"
                        " ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16";
const char kDetailColumns[] = "recno, id, Shift_Date, Location, Shift, Times, Rate, Total, AdjustmentTime,"
                              " AdjustmentRate, Extra, Notes, superfee, nonsuperfee";

// Values go in as a type letter and their bytes, texts with their length,
// rows and tables separated, so that no two different months feed the same
// bytes.
class Hasher
{
public:
    Hasher()
    {
        crypto_generichash_init(&m_state, nullptr, 0, crypto_generichash_BYTES);
        m_buffer.reserve(kBlock + 4096);
    }

    void null() { add("N", 1); }
    void whole(qint64 value)
    {
        unsigned char bytes[9] = {'I'};
        for (int i = 0; i < 8; ++i)
            bytes[1 + i] = static_cast<unsigned char>(quint64(value) >> (8 * i));
        add(bytes, sizeof bytes);
    }
    void real(double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        unsigned char bytes[9] = {'R'};
        for (int i = 0; i < 8; ++i)
            bytes[1 + i] = static_cast<unsigned char>(bits >> (8 * i));
        add(bytes, sizeof bytes);
    }
    void text(const void *data, qint64 size)
    {
        const qint64 length = size;
        unsigned char head[9] = {'T'};
        for (int i = 0; i < 8; ++i)
            head[1 + i] = static_cast<unsigned char>(quint64(length) >> (8 * i));
        add(head, sizeof head);
        add(data, size);
    }
    void mark(char kind) { add(&kind, 1); }

    // A value as Qt SQL reads it; dates as their ISO text, as SQLite keeps them.
    void value(const QVariant &v)
    {
        if (v.isNull()) {
            null();
            return;
        }
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short:
            whole(v.toLongLong());
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            real(v.toDouble());
            return;
        case QMetaType::QDate: {
            const QByteArray iso = v.toDate().toString(Qt::ISODate).toUtf8();
            text(iso.constData(), iso.size());
            return;
        }
        default: {
            const QByteArray bytes = v.toString().toUtf8();
            text(bytes.constData(), bytes.size());
        }
        }
    }

    QString hex()
    {
        flush();
        unsigned char digest[crypto_generichash_BYTES];
        crypto_generichash_final(&m_state, digest, sizeof digest);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex());
    }

private:
    // Values are gathered and hashed a block at a time: a call of the hash
    // per value cost more than the hashing.
    void add(const void *data, qint64 size)
    {
        m_buffer.append(static_cast<const char *>(data), size);
        if (m_buffer.size() >= kBlock)
            flush();
    }
    void flush()
    {
        crypto_generichash_update(&m_state, reinterpret_cast<const unsigned char *>(m_buffer.constData()),
                                  static_cast<unsigned long long>(m_buffer.size()));
        m_buffer.clear();
    }

    static constexpr qsizetype kBlock = 1 << 16;
    crypto_generichash_state m_state;
    QByteArray m_buffer;
};

bool hashQuery(const PaymentStore &store, const QString &statement, const QVariantList &values, Hasher &hasher,
               QString *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query, statement, values, error))
        return false;
    while (query.next()) {
        hasher.mark('r');
        const int columns = query.record().count();
        for (int c = 0; c < columns; ++c)
            hasher.value(query.value(c));
    }
    hasher.mark('t');
    return true;
}

// The shifts read straight from SQLite along the table, between the data
// set's first and last record number: the index on DataSet would fetch the
// rows one by one from all over the file.
bool hashShiftsFromSQLite(sqlite3 *connection, const QString &dataSet, Hasher &hasher, QString *error)
{
    const auto prepare = [&](const char *text, sqlite3_stmt **statement) {
        if (sqlite3_prepare_v2(connection, text, -1, statement, nullptr) == SQLITE_OK)
            return true;
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        return false;
    };
    sqlite3_stmt *range = nullptr;
    if (!prepare("SELECT min(recno), max(recno) FROM Details WHERE DataSet = ?", &range))
        return false;
    sqlite3_bind_text16(range, 1, dataSet.utf16(), int(dataSet.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    sqlite3_int64 first = 0, last = -1;
    if (sqlite3_step(range) == SQLITE_ROW && sqlite3_column_type(range, 0) != SQLITE_NULL) {
        first = sqlite3_column_int64(range, 0);
        last = sqlite3_column_int64(range, 1);
    }
    sqlite3_finalize(range);

    const QByteArray text = QByteArray("SELECT ") + kDetailColumns
        + " FROM Details WHERE recno BETWEEN ? AND ? AND +DataSet = ? ORDER BY recno";
    sqlite3_stmt *rows = nullptr;
    if (!prepare(text.constData(), &rows))
        return false;
    sqlite3_bind_int64(rows, 1, first);
    sqlite3_bind_int64(rows, 2, last);
    sqlite3_bind_text16(rows, 3, dataSet.utf16(), int(dataSet.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    int step;
    const int columns = sqlite3_column_count(rows);
    while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
        hasher.mark('r');
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(rows, c)) {
            case SQLITE_NULL:
                hasher.null();
                break;
            case SQLITE_INTEGER:
                hasher.whole(sqlite3_column_int64(rows, c));
                break;
            case SQLITE_FLOAT:
                hasher.real(sqlite3_column_double(rows, c));
                break;
            default: {
                // The stored bytes as they are: a text of the store is UTF-8.
                const void *bytes = sqlite3_column_blob(rows, c);
                hasher.text(bytes, sqlite3_column_bytes(rows, c));
            }
            }
        }
    }
    if (step != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_finalize(rows);
    hasher.mark('t');
    return step == SQLITE_DONE;
}

} // namespace

bool MonthFingerprint(const PaymentStore &store, const QString &dataSet, QString *fingerprint, QString *error)
{
    if (sodium_init() < 0) {
        *error = QStringLiteral("the hash library cannot be started");
        return false;
    }
    Hasher hasher;
    if (!hashQuery(store, QString::fromLatin1(kLabel), {dataSet}, hasher, error)
        || !hashQuery(store, QString::fromLatin1(kHeaders), {dataSet}, hasher, error))
        return false;
    if (sqlite3 *connection = sqliteConnection(store.database())) {
        if (!hashShiftsFromSQLite(connection, dataSet, hasher, error))
            return false;
    } else if (!hashQuery(store,
                          QStringLiteral("SELECT %1 FROM Details WHERE DataSet = ? ORDER BY recno")
                              .arg(QLatin1String(kDetailColumns)),
                          {dataSet}, hasher, error)) {
        return false;
    }
    *fingerprint = hasher.hex();
    return true;
}
