#include "payments/store/MonthFingerprint.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/SideConnection.h"
#include "payments/store/SqliteRows.h"
#include "payments/store/Statement.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sodium.h>
#include <sqlite3.h>

#include <array>
#include <cstring>
#include <optional>

namespace {

using sqliteRows::prepareForDataSet;

const char kLabel[] = "SELECT Label FROM FileNames WHERE DataSet = ?";
const char kHeaders[] = "SELECT id, title, fname, sname, add1, add2, town, county, postcode, annuity, email, nino,"
                        " nhspsno, pct, paygross, nosolo FROM Headers WHERE DataSet = ?"
                        " ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16";
const char kDetailColumns[] = "recno, id, Shift_Date, Location, Shift, Times, Rate, Total, AdjustmentTime,"
                              " AdjustmentRate, Extra, Notes, superfee, nonsuperfee";

// The month's shifts in record order, through Qt SQL (PostgreSQL).
QString orderedShifts()
{
    return QStringLiteral("SELECT %1 FROM Details WHERE DataSet = ? ORDER BY recno").arg(QLatin1String(kDetailColumns));
}

// The shifts are hashed in blocks of this many record numbers, counted from
// the month's first, each block on its own; the fingerprint hashes the
// blocks' hashes in order. So the blocks can be hashed at once on several
// cores and still give one fingerprint. Part of what a stored approval
// means: never change it.
constexpr long long kBlock = 4096;

using Digest = std::array<unsigned char, crypto_generichash_BYTES>;

// Values go in as a type letter and their bytes, texts with their length,
// rows and tables separated, so that no two different months feed the same
// bytes.
class Hasher
{
public:
    Hasher() { crypto_generichash_init(&m_state, nullptr, 0, crypto_generichash_BYTES); }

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
        unsigned char head[9] = {'T'};
        for (int i = 0; i < 8; ++i)
            head[1 + i] = static_cast<unsigned char>(quint64(size) >> (8 * i));
        add(head, sizeof head);
        add(data, size);
    }
    void mark(char kind) { add(&kind, 1); }
    void digest(const Digest &d) { add(d.data(), qint64(d.size())); }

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

    // Values are gathered and hashed a block at a time: a call of the hash
    // per value cost more than the hashing.
    void add(const void *data, qint64 size)
    {
        // An empty text comes as a null pointer, which memcpy may not take.
        if (size <= 0)
            return;
        if (m_used + size > kBuffer) {
            flush();
            if (size > kBuffer) {
                crypto_generichash_update(&m_state, static_cast<const unsigned char *>(data),
                                          static_cast<unsigned long long>(size));
                return;
            }
        }
        std::memcpy(m_buffer.data() + m_used, data, size_t(size));
        m_used += size;
    }

    Digest finish()
    {
        flush();
        Digest digest;
        crypto_generichash_final(&m_state, digest.data(), digest.size());
        return digest;
    }

private:
    void flush()
    {
        crypto_generichash_update(&m_state, m_buffer.data(), static_cast<unsigned long long>(m_used));
        m_used = 0;
    }

    // A plain array: a growing and freed buffer cost more than the hashing
    // (the heap's top was given back to the system at every flush).
    static constexpr qint64 kBuffer = 1 << 16;
    crypto_generichash_state m_state;
    std::array<unsigned char, kBuffer> m_buffer;
    qint64 m_used = 0;
};

QString hexOf(const Digest &digest)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size())).toHex());
}

// The shifts' blocks, fed in order, into the fingerprint.
class Blocks
{
public:
    explicit Blocks(Hasher &outer) : m_outer(outer) {}

    // Block number index (counted from 0), after any blocks before it that
    // hold no shift.
    void add(long long index, const Digest &digest)
    {
        for (; m_next < index; ++m_next)
            m_outer.digest(empty());
        m_outer.digest(digest);
        ++m_next;
    }

private:
    static const Digest &empty()
    {
        static const Digest none = Hasher().finish();
        return none;
    }

    Hasher &m_outer;
    long long m_next = 0;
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

// The shifts of record numbers from to last, in record order, read straight
// from SQLite along the table: the index on DataSet would fetch the rows one
// by one from all over the file.
bool encodeShifts(sqlite3 *connection, const QString &dataSet, sqlite3_int64 from, sqlite3_int64 last,
                  Hasher &out, QString *error)
{
    const QByteArray text = QByteArray("SELECT ") + kDetailColumns
        + " FROM Details WHERE recno BETWEEN ?2 AND ?3 AND +DataSet = ?1 ORDER BY recno";
    sqlite3_stmt *rows = prepareForDataSet(connection, text, dataSet);
    if (!rows) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        return false;
    }
    sqlite3_bind_int64(rows, 2, from);
    sqlite3_bind_int64(rows, 3, last);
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

bool hashBlock(sqlite3 *connection, const QString &dataSet, long long from, long long last, Digest *digest,
               QString *error)
{
    Hasher hasher;
    if (!encodeShifts(connection, dataSet, from, last, hasher, error))
        return false;
    *digest = hasher.finish();
    return true;
}

// The first and last record numbers of the data set's shifts; last < first
// when it has none. Two seeks in DetailsById for each contractor, walking
// from id to id, and two for the shifts without one: min() and max() of one
// statement over the data set would read every entry of its index.
bool shiftRange(sqlite3 *connection, const QString &dataSet, sqlite3_int64 *first, sqlite3_int64 *last,
                QString *error)
{
    static const QByteArray kRange =
        "WITH RECURSIVE ids(id) AS ("
        " SELECT min(id) FROM Details WHERE DataSet = ?1"
        " UNION ALL SELECT (SELECT min(id) FROM Details WHERE DataSet = ?1 AND id > ids.id)"
        " FROM ids WHERE ids.id IS NOT NULL),"
        " ends(first, last) AS ("
        " SELECT (SELECT min(recno) FROM Details d WHERE d.DataSet = ?1 AND d.id = ids.id),"
        " (SELECT max(recno) FROM Details d WHERE d.DataSet = ?1 AND d.id = ids.id)"
        " FROM ids WHERE ids.id IS NOT NULL"
        " UNION ALL SELECT (SELECT min(recno) FROM Details WHERE DataSet = ?1 AND id IS NULL),"
        " (SELECT max(recno) FROM Details WHERE DataSet = ?1 AND id IS NULL))"
        " SELECT min(first), max(last) FROM ends";
    sqlite3_stmt *range = prepareForDataSet(connection, kRange, dataSet);
    if (!range) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        return false;
    }
    *first = 0;
    *last = -1;
    const int step = sqlite3_step(range);
    if (step == SQLITE_ROW && sqlite3_column_type(range, 0) != SQLITE_NULL) {
        *first = sqlite3_column_int64(range, 0);
        *last = sqlite3_column_int64(range, 1);
    }
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_finalize(range);
    return step == SQLITE_ROW || step == SQLITE_DONE;
}

// The month's label and contractors, hashed on their own.
bool hashHead(const PaymentStore &store, const QString &dataSet, Digest *digest, QString *error)
{
    Hasher head;
    if (!hashQuery(store, QString::fromLatin1(kLabel), {dataSet}, head, error)
        || !hashQuery(store, QString::fromLatin1(kHeaders), {dataSet}, head, error))
        return false;
    *digest = head.finish();
    return true;
}

// The fingerprint from SQLite. A large month's blocks are read on side
// connections to sideFile, several at once, while the head is read here;
// else all is read one after another on the store's connection.
bool hashFromSQLite(const PaymentStore &store, sqlite3 *connection, const QString &sideFile,
                    const QString &dataSet, Hasher &outer, QString *error)
{
    sqlite3_int64 first, last;
    if (!shiftRange(connection, dataSet, &first, &last, error))
        return false;
    const auto addHead = [&](QString *why) {
        Digest head;
        if (!hashHead(store, dataSet, &head, why))
            return false;
        outer.digest(head);
        return true;
    };
    Blocks blocks(outer);
    const long long count = last < first ? 0 : (last - first) / kBlock + 1;
    if (last - first < kSideReadFrom || sideFile.isEmpty()) {
        if (!addHead(error))
            return false;
        for (long long index = 0; index < count; ++index) {
            Digest digest;
            const long long from = first + index * kBlock;
            if (!hashBlock(connection, dataSet, from, std::min<long long>(last, from + kBlock - 1), &digest, error))
                return false;
            blocks.add(index, digest);
        }
        return true;
    }
    const auto read = [&dataSet](sqlite3 *side, long long from, long long to, Digest &digest, QString *why) {
        return hashBlock(side, dataSet, from, to, &digest, why);
    };
    long long index = 0;
    const auto take = [&blocks, &index](const Digest &digest, QString *) {
        blocks.add(index++, digest);
        return true;
    };
    return readInRanges<Digest>(sideFile, first, last, kBlock, read, take, addHead, error);
}

// The shifts' blocks through Qt SQL (PostgreSQL): the rows in record order,
// a block's hash each time a row's number leaves its block.
bool hashShiftsFromQuery(const PaymentStore &store, const QString &dataSet, Hasher &outer, QString *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query,
                      orderedShifts(),
                      {dataSet}, error))
        return false;
    Blocks blocks(outer);
    std::optional<Hasher> block;
    long long first = 0, index = 0;
    while (query.next()) {
        const long long recno = query.value(0).toLongLong();
        if (!block)
            first = recno;
        const long long in = (recno - first) / kBlock;
        if (block && in != index) {
            blocks.add(index, block->finish());
            block.reset();
        }
        if (!block) {
            block.emplace();
            index = in;
        }
        block->mark('r');
        const int columns = query.record().count();
        for (int c = 0; c < columns; ++c)
            block->value(query.value(c));
    }
    if (block)
        blocks.add(index, block->finish());
    return true;
}

// The month hashed: its label and contractors, then its shifts' blocks (on
// side connections to sideFile, or all on the store's connection when it is
// empty).
bool hashMonth(const PaymentStore &store, const QString &dataSet, const QString &sideFile, QString *fingerprint,
               QString *error)
{
    Hasher outer;
    outer.mark('B');
    if (sqlite3 *connection = sqliteConnection(store.database())) {
        if (!hashFromSQLite(store, connection, sideFile, dataSet, outer, error))
            return false;
    } else {
        Digest head;
        if (!hashHead(store, dataSet, &head, error))
            return false;
        outer.digest(head);
        if (!hashShiftsFromQuery(store, dataSet, outer, error))
            return false;
    }
    *fingerprint = hexOf(outer.finish());
    return true;
}

bool hashStarts(QString *error)
{
    if (sodium_init() >= 0)
        return true;
    *error = QStringLiteral("the hash library cannot be started");
    return false;
}

} // namespace

bool monthFingerprint(const PaymentStore &store, const QString &dataSet, QString *fingerprint, QString *error)
{
    if (!hashStarts(error))
        return false;
    // Asked before this function's own statements run.
    if (const QString sideFile = sideReadFile(store); !sideFile.isEmpty()) {
        const long long before = storeDataVersion(store);
        if (!hashMonth(store, dataSet, sideFile, fingerprint, error))
            return false;
        // No other connection committed while the blocks were read, so each
        // read the state the store's connection saw. Else read it again on
        // that connection alone.
        if (before >= 0 && storeDataVersion(store) == before)
            return true;
    }
    return hashMonth(store, dataSet, QString(), fingerprint, error);
}

bool singleStreamMonthFingerprint(const PaymentStore &store, const QString &dataSet, QString *fingerprint,
                                  QString *error)
{
    if (!hashStarts(error))
        return false;
    Hasher hasher;
    if (!hashQuery(store, QString::fromLatin1(kLabel), {dataSet}, hasher, error)
        || !hashQuery(store, QString::fromLatin1(kHeaders), {dataSet}, hasher, error))
        return false;
    if (sqlite3 *connection = sqliteConnection(store.database())) {
        sqlite3_int64 first, last;
        if (!shiftRange(connection, dataSet, &first, &last, error)
            || !encodeShifts(connection, dataSet, first, last, hasher, error))
            return false;
        hasher.mark('t');
    } else if (!hashQuery(store,
                          orderedShifts(),
                          {dataSet}, hasher, error)) {
        return false;
    }
    *fingerprint = hexOf(hasher.finish());
    return true;
}
