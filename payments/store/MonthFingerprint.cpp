#include "payments/store/MonthFingerprint.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/SideConnection.h"
#include "payments/store/Statement.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sodium.h>
#include <sqlite3.h>

#include <array>
#include <cstring>
#include <thread>

namespace {

const char kLabel[] = "SELECT Label FROM FileNames WHERE DataSet = ?";
const char kHeaders[] = "SELECT id, title, fname, sname, add1, add2, town, county, postcode, annuity, email, nino,"
                        " nhspsno, pct, paygross, nosolo FROM Headers WHERE DataSet = ?"
                        " ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16";
const char kDetailColumns[] = "recno, id, Shift_Date, Location, Shift, Times, Rate, Total, AdjustmentTime,"
                              " AdjustmentRate, Extra, Notes, superfee, nonsuperfee";

// Values go in as a type letter and their bytes, texts with their length,
// rows and tables separated, so that no two different months feed the same
// bytes. Sink::add takes the bytes: the hash itself, or a buffer hashed
// later.
template<class Sink>
class Encoder : public Sink
{
public:
    void null() { this->add("N", 1); }
    void whole(qint64 value)
    {
        unsigned char bytes[9] = {'I'};
        for (int i = 0; i < 8; ++i)
            bytes[1 + i] = static_cast<unsigned char>(quint64(value) >> (8 * i));
        this->add(bytes, sizeof bytes);
    }
    void real(double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        unsigned char bytes[9] = {'R'};
        for (int i = 0; i < 8; ++i)
            bytes[1 + i] = static_cast<unsigned char>(bits >> (8 * i));
        this->add(bytes, sizeof bytes);
    }
    void text(const void *data, qint64 size)
    {
        const qint64 length = size;
        unsigned char head[9] = {'T'};
        for (int i = 0; i < 8; ++i)
            head[1 + i] = static_cast<unsigned char>(quint64(length) >> (8 * i));
        this->add(head, sizeof head);
        this->add(data, size);
    }
    void mark(char kind) { this->add(&kind, 1); }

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
};

// Values are gathered and hashed a block at a time: a call of the hash per
// value cost more than the hashing. The block is a plain array: a growing
// and freed buffer cost more than both (the heap's top was given back to the
// system at every flush).
class HashSink
{
public:
    HashSink() { crypto_generichash_init(&m_state, nullptr, 0, crypto_generichash_BYTES); }

    void add(const void *data, qint64 size)
    {
        // An empty text comes as a null pointer, which memcpy may not take.
        if (size <= 0)
            return;
        if (m_used + size > kBlock) {
            flush();
            if (size > kBlock) {
                crypto_generichash_update(&m_state, static_cast<const unsigned char *>(data),
                                          static_cast<unsigned long long>(size));
                return;
            }
        }
        std::memcpy(m_block.data() + m_used, data, size_t(size));
        m_used += size;
    }

    QString hex()
    {
        flush();
        unsigned char digest[crypto_generichash_BYTES];
        crypto_generichash_final(&m_state, digest, sizeof digest);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex());
    }

private:
    void flush()
    {
        crypto_generichash_update(&m_state, m_block.data(), static_cast<unsigned long long>(m_used));
        m_used = 0;
    }

    static constexpr qint64 kBlock = 1 << 16;
    crypto_generichash_state m_state;
    std::array<unsigned char, kBlock> m_block;
    qint64 m_used = 0;
};

struct BufferSink
{
    QByteArray bytes;
    void add(const void *data, qint64 size) { bytes.append(static_cast<const char *>(data), size); }
};

using Hasher = Encoder<HashSink>;
using Buffer = Encoder<BufferSink>;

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

bool prepare(sqlite3 *connection, const char *text, sqlite3_stmt **statement, QString *error)
{
    if (sqlite3_prepare_v2(connection, text, -1, statement, nullptr) == SQLITE_OK)
        return true;
    *error = QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_finalize(*statement);
    *statement = nullptr;
    return false;
}

// The shifts of record numbers from to last, in record order, read straight
// from SQLite along the table: the index on DataSet would fetch the rows one
// by one from all over the file.
template<class Sink>
bool encodeShifts(sqlite3 *connection, const QString &dataSet, sqlite3_int64 from, sqlite3_int64 last,
                  Encoder<Sink> &out, QString *error)
{
    const QByteArray text = QByteArray("SELECT ") + kDetailColumns
        + " FROM Details WHERE recno BETWEEN ? AND ? AND +DataSet = ? ORDER BY recno";
    sqlite3_stmt *rows = nullptr;
    if (!prepare(connection, text.constData(), &rows, error))
        return false;
    sqlite3_bind_int64(rows, 1, from);
    sqlite3_bind_int64(rows, 2, last);
    sqlite3_bind_text16(rows, 3, dataSet.utf16(), int(dataSet.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    int step;
    const int columns = sqlite3_column_count(rows);
    while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
        out.mark('r');
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(rows, c)) {
            case SQLITE_NULL:
                out.null();
                break;
            case SQLITE_INTEGER:
                out.whole(sqlite3_column_int64(rows, c));
                break;
            case SQLITE_FLOAT:
                out.real(sqlite3_column_double(rows, c));
                break;
            default: {
                // The stored bytes as they are: a text of the store is UTF-8.
                const void *bytes = sqlite3_column_blob(rows, c);
                out.text(bytes, sqlite3_column_bytes(rows, c));
            }
            }
        }
    }
    if (step != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_finalize(rows);
    return step == SQLITE_DONE;
}

// The later half of the record numbers, read on a connection of its own in
// another thread while this one reads and hashes the first; its bytes are
// hashed after them, so the fingerprint is the one a single pass gives. The
// two connections may see the store a commit apart: the fingerprint then
// matches no stored state, and an approval reads as changed, never the
// other way.
struct LaterHalf
{
    Buffer buffer;
    QString error;
    bool ok = false;

    void read(const QString &file, const QString &dataSet, sqlite3_int64 from, sqlite3_int64 last)
    {
        sqlite3 *connection = openSideConnection(file, &error);
        if (!connection)
            return;
        // About the size of a shift in this form.
        buffer.bytes.reserve(qsizetype(last - from + 1) * 160);
        ok = encodeShifts(connection, dataSet, from, last, buffer, &error);
        sqlite3_close(connection);
    }
};

bool hashShiftsFromSQLite(sqlite3 *connection, const QString &sideFile, const QString &dataSet, Hasher &hasher,
                          QString *error)
{
    sqlite3_stmt *range = nullptr;
    if (!prepare(connection, "SELECT min(recno), max(recno) FROM Details WHERE DataSet = ?", &range, error))
        return false;
    sqlite3_bind_text16(range, 1, dataSet.utf16(), int(dataSet.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    sqlite3_int64 first = 0, last = -1;
    if (sqlite3_step(range) == SQLITE_ROW && sqlite3_column_type(range, 0) != SQLITE_NULL) {
        first = sqlite3_column_int64(range, 0);
        last = sqlite3_column_int64(range, 1);
    }
    sqlite3_finalize(range);

    const bool split = last - first >= kSideReadFrom && !sideFile.isEmpty();
    if (!split) {
        if (!encodeShifts(connection, dataSet, first, last, hasher, error))
            return false;
        hasher.mark('t');
        return true;
    }
    const sqlite3_int64 middle = first + (last - first) / 2;
    LaterHalf later;
    std::thread reader([&] { later.read(sideFile, dataSet, middle + 1, last); });
    const bool ok = encodeShifts(connection, dataSet, first, middle, hasher, error);
    reader.join();
    if (!ok)
        return false;
    if (!later.ok) {
        *error = later.error;
        return false;
    }
    hasher.add(later.buffer.bytes.constData(), later.buffer.bytes.size());
    hasher.mark('t');
    return true;
}

} // namespace

bool MonthFingerprint(const PaymentStore &store, const QString &dataSet, QString *fingerprint, QString *error)
{
    if (sodium_init() < 0) {
        *error = QStringLiteral("the hash library cannot be started");
        return false;
    }
    // Asked before this function's own statements run.
    const QString sideFile = sideReadFile(store);
    Hasher hasher;
    if (!hashQuery(store, QString::fromLatin1(kLabel), {dataSet}, hasher, error)
        || !hashQuery(store, QString::fromLatin1(kHeaders), {dataSet}, hasher, error))
        return false;
    if (sqlite3 *connection = sqliteConnection(store.database())) {
        if (!hashShiftsFromSQLite(connection, sideFile, dataSet, hasher, error))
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
