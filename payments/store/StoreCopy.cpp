/*
 * Fills a target store with the rows of five tables from a source store and lets them stand only
 * if the figures match. The entry function builds one Copy and runs it: a read transaction opens
 * on the source and its figures are taken, then a write transaction opens on the target. Inside
 * that, the target is counted, emptied if the caller allows it, filled table by table, and
 * measured again. The order of kTables ties the steps together, since figures are matched by
 * position. Until the commit, a failure rolls back the target and ends the source's transaction.
 */
#include "payments/store/StoreCopy.h"

#include "payments/store/CopyFigures.h"
#include "payments/store/CopyValues.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/StoreSchema.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <vector>

namespace {

// Every table copied; the send runs under way are not. A date is ISO text
// on SQLite, a date on PostgreSQL.
const StoreTable kTables[] = {
    storeSchema::headers(), storeSchema::details(), storeSchema::fileNames(),
    storeSchema::mailLog(), storeSchema::auditLog(),
};

// The columns a copy writes: every one but an order key, which the target
// gives each row in the order they come, as an import would; a log keeps its
// own.
std::vector<StoreColumn> copiedColumns(const StoreTable &table)
{
    // Keeps the order of table.columns. The SELECT, the INSERT and the bind positions in copyTable
    // all rest on this one order, so a filter added here reaches all three.
    std::vector<StoreColumn> columns;
    for (const StoreColumn &column : table.columns)
        if (column.type != ColumnType::OrderKey || table.copyKeepsOrderKey)
            columns.push_back(column);
    return columns;
}

QString columnList(const StoreTable &table)
{
    // Serves both the SELECT on the source and the INSERT on the target, so value i of a row read
    // belongs to placeholder i of the row written.
    QStringList names;
    for (const StoreColumn &column : copiedColumns(table))
        names << QLatin1String(column.name);
    return names.join(QLatin1String(", "));
}

// Whether both stores are one: copying onto itself would, with a
// replacement, empty it.
bool sameStore(const PaymentStore &from, const PaymentStore &to)
{
    if (from.isPostgres() != to.isPostgres())
        return false;
    if (!from.isPostgres()) {
        // The canonical path resolves symbolic links and relative parts, so two spellings of one
        // file compare equal. It is empty when the file does not exist, and two empty paths must
        // not count as a match.
        const QString a = QFileInfo(from.path()).canonicalFilePath();
        return !a.isEmpty() && a == QFileInfo(to.path()).canonicalFilePath();
    }
    const StoreLocation &a = from.location();
    const StoreLocation &b = to.location();
    if (a.host.compare(b.host, Qt::CaseInsensitive) == 0 && a.port == b.port && a.name == b.name)
        return true;
    // Two names of one server (localhost and 127.0.0.1) lead to the same
    // address as the server sees it.
    const auto seenAs = [](const PaymentStore &store) {
        // An empty list stands for "no address known": the query failed, or the connection runs
        // over a Unix-domain socket, where inet_server_addr() is null. The isEmpty() test below
        // keeps two such answers from passing as equal.
        QSqlQuery query(store.database());
        if (!query.exec(QStringLiteral("SELECT inet_server_addr()::text, inet_server_port(), current_database()"))
            || !query.next() || query.value(0).isNull())
            return QStringList();
        return QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
    };
    const QStringList seenA = seenAs(from);
    return !seenA.isEmpty() && seenA == seenAs(to);
}

// One copy from start to end. It owns neither store nor the report, so they must outlive it, and
// its methods write through the report and error pointers without a null check; copyStore() makes
// sure both are set.
class Copy
{
public:
    Copy(PaymentStore &from, PaymentStore &to, CopyReport *report)
        : m_from(from), m_to(to), m_report(report)
    {
    }

    bool run(CopyInto into, QString *error);

private:
    bool readSnapshot(QString *error);
    bool targetCounts(QList<QPair<QString, qint64>> *counts, QString *error);
    bool copyTable(const StoreTable &table, QString *error);
    bool moveOrderKey(const StoreTable &table, QString *error);
    bool onTarget(QSqlQuery &query, const QString &statement, QString *error) const;

    PaymentStore &m_from;
    PaymentStore &m_to;
    CopyReport *m_report;
};

bool Copy::onTarget(QSqlQuery &query, const QString &statement, QString *error) const
{
    // Only reports the failure. Rolling back is left to run(), which knows which transactions are
    // open.
    if (query.exec(statement))
        return true;
    *error = m_to.explain(query.lastError());
    return false;
}

// One snapshot of the source for the whole copy: what other programs write
// meanwhile is neither copied nor counted.
bool Copy::readSnapshot(QString *error)
{
    // The transaction begun here stays open on the source's connection until run() ends it. On
    // SQLite a plain BEGIN reads nothing yet: the first read after it fixes the snapshot.
    QSqlQuery query(m_from.database());
    for (const QString &statement : m_from.dialect().snapshotStatements()) {
        if (!query.exec(statement)) {
            *error = m_from.explain(query.lastError());
            return false;
        }
    }
    return true;
}

bool Copy::targetCounts(QList<QPair<QString, qint64>> *counts, QString *error)
{
    // Called once the target's write transaction is open and its locks are taken, so no other
    // writer can add rows between this count and the deletion or inserts that depend on it.
    QSqlQuery query(m_to.database());
    for (const StoreTable &table : kTables) {
        if (!query.exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table.name))) || !query.next()) {
            *error = m_to.explain(query.lastError());
            return false;
        }
        counts->append({QLatin1String(table.name), query.value(0).toLongLong()});
    }
    return true;
}

bool Copy::copyTable(const StoreTable &table, QString *error)
{
    const QString name = QLatin1String(table.name);
    const QString columns = columnList(table);
    QSqlQuery read(m_from.database());
    // Qt then need not cache the rows already passed, which matters for a table too large to hold
    // in memory.
    read.setForwardOnly(true);
    // The order matters beyond the messages: where the order key is not copied, the target numbers
    // rows as they arrive, so copyOrder decides how they are listed later.
    if (!read.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns, name, QLatin1String(table.copyOrder)))) {
        *error = m_from.explain(read.lastError());
        return false;
    }
    const std::vector<StoreColumn> copied = copiedColumns(table);
    // One placeholder per copied column: three columns give "?, ?, ?".
    const QString marks = QStringList(qsizetype(copied.size()), QStringLiteral("?")).join(QLatin1String(", "));
    QSqlQuery write(m_to.database());
    if (!write.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(name, columns, marks))) {
        *error = m_to.explain(write.lastError());
        return false;
    }
    // True for PostgreSQL, whose columns refuse a value of another type. SQLite may hold text in a
    // number column, so each value is checked against its column's type before it is bound.
    const bool strictTarget = m_to.dialect().columnsHoldOnlyTheirType();
    qint64 row = 0;
    while (read.next()) {
        ++row;
        // Names the current row for an error message, and is called only on failure. The seventh
        // row of Details reads "Details row 7". With copyOrderNamesRow the key's name and value
        // are shown instead, which relies on that key being the first copied column.
        const auto where = [&] {
            return table.copyOrderNamesRow
                ? QStringLiteral("%1 row %2 %3").arg(name, QLatin1String(table.copyOrder), read.value(0).toString())
                : QStringLiteral("%1 row %2").arg(name).arg(row);
        };
        for (int i = 0; i < int(copied.size()); ++i) {
            const StoreColumn &column = copied[i];
            QString problem;
            const QVariant value = read.value(i);
            // Every position is bound anew for each row, so the prepared statement carries nothing
            // over from the row before.
            write.bindValue(i, storable(value, column.type, strictTarget, &problem));
            if (!problem.isEmpty()) {
                *error = QStringLiteral("%1: %2 \"%3\" %4, which a PostgreSQL store cannot hold.")
                             .arg(where(), QLatin1String(column.name), value.toString(), problem);
                return false;
            }
        }
        if (!write.exec()) {
            *error = QStringLiteral("%1 could not be copied: %2").arg(where(), m_to.explain(write.lastError()));
            return false;
        }
    }
    // next() returns false both after the last row and when reading breaks off. Without this test
    // a broken read would pass for a shorter table.
    if (read.lastError().isValid()) {
        *error = m_from.explain(read.lastError());
        return false;
    }
    return true;
}

// A log keeps its order keys, so the target must not hand out one of them
// again.
bool Copy::moveOrderKey(const StoreTable &table, QString *error)
{
    // Empty on SQLite, where AUTOINCREMENT already does this. On PostgreSQL, with copied keys up
    // to 40 and an identity that last gave 25, the statement sets it to greatest(40, 25, 1) = 40,
    // and the next row gets 41.
    const QString statement = m_to.dialect().orderKeyPastStatement(table);
    QSqlQuery query(m_to.database());
    return statement.isEmpty() || onTarget(query, statement, error);
}

bool Copy::run(CopyInto into, QString *error)
{
    const QString fromName = m_from.location().display();
    const QString toName = m_to.location().display();
    // Must come before sameStore(), which may run a query on both connections.
    if (!m_from.isOpen() || !m_to.isOpen()) {
        *error = QStringLiteral("Both databases must be open to copy one into the other.");
        return false;
    }
    if (sameStore(m_from, m_to)) {
        *error = QStringLiteral("%1 and %2 are the same database: nothing to copy.").arg(fromName, toName);
        return false;
    }

    if (!readSnapshot(error))
        return false;
    // The source was only read, so ROLLBACK loses nothing. Every return from here on has to call
    // this, or the source's connection stays inside its transaction.
    const auto endSnapshot = [this] { QSqlQuery(m_from.database()).exec(QStringLiteral("ROLLBACK")); };
    // A new store refuses a data set stored twice; say which, rather than
    // fail halfway with the index's words.
    const QStringList twice = m_from.duplicateDataSets();
    if (!twice.isEmpty()) {
        endSnapshot();
        *error = QStringLiteral("%1 holds the data set(s) %2 more than once: import each again with overwrite to"
                                " keep one copy, then copy the database.")
                     .arg(fromName, twice.join(QLatin1String(", ")));
        return false;
    }
    QList<TableFigures> source;
    // Measured before the target is locked, so other writers of the target do not wait while the
    // source is added up. The figures and the rows copied later come from the same snapshot.
    for (const StoreTable &table : kTables) {
        TableFigures figures;
        if (!figuresOf(m_from, table, &figures, error)) {
            endSnapshot();
            return false;
        }
        source.append(figures);
    }

    QString reason;
    if (!m_to.beginWrite(&reason)) {
        endSnapshot();
        *error = reason;
        return false;
    }
    // The way out for failures between beginWrite() and the commit. *error must already be set
    // when it is called.
    const auto fail = [&] {
        m_to.rollbackWrite();
        endSnapshot();
        return false;
    };
    QSqlQuery query(m_to.database());
    // These run after beginWrite() because LOCK TABLE and SET LOCAL need an open transaction and
    // last only until it ends.
    for (const QString &statement : m_to.dialect().copyTargetStatements())
        if (!onTarget(query, statement, error))
            return fail();

    QList<QPair<QString, qint64>> held;
    if (!targetCounts(&held, error))
        return fail();
    QStringList nonEmpty;
    for (const auto &[table, rows] : held)
        if (rows > 0)
            nonEmpty << QStringLiteral("%1 %2").arg(table).arg(rows);
    // Set before the refusal below, so a caller that gets false can still learn from the report
    // that the target held rows.
    m_report->targetHeldData = !nonEmpty.isEmpty();
    if (m_report->targetHeldData) {
        if (into != CopyInto::ReplaceContents) {
            *error = QStringLiteral("%1 already holds data (rows: %2); nothing was copied. Copy into an empty"
                                    " database, or replace what it holds.")
                         .arg(toName, nonEmpty.join(QLatin1String(", ")));
            return fail();
        }
        // Part of the same transaction as the inserts, so a later failure brings the old rows
        // back.
        for (const StoreTable &table : kTables)
            if (!onTarget(query, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table.name)), error))
                return fail();
    }

    for (const StoreTable &table : kTables)
        if (!copyTable(table, error))
            return fail();

    // Read back inside the transaction, so that a difference still leaves
    // the target as it was.
    QStringList differences;
    // source was filled in the order of kTables, so index t means the same table in both.
    for (qsizetype t = 0; t < source.size(); ++t) {
        TableFigures copied;
        if (!figuresOf(m_to, kTables[t], &copied, error))
            return fail();
        const TableFigures &original = source[t];
        if (copied.rows != original.rows)
            differences << QStringLiteral("%1 has %2 rows in %3 but %4 in the copy")
                               .arg(original.table).arg(original.rows).arg(fromName).arg(copied.rows);
        // sums.value(s) gives a default figure if the copy has fewer sums, where indexing would
        // run past the end of the list.
        for (qsizetype s = 0; s < original.sums.size(); ++s)
            if (!(copied.sums.value(s) == original.sums[s]))
                differences << QStringLiteral("%1 %2 sums to %3 in %4 but %5 in the copy")
                                   .arg(original.table, original.sums[s].column, original.sums[s].text(), fromName,
                                        copied.sums.value(s).text());
    }
    if (!differences.isEmpty()) {
        *error = QStringLiteral("The copy in %1 does not match its source, so nothing was copied: %2.")
                     .arg(toName, differences.join(QLatin1String("; ")));
        return fail();
    }

    // Left until the figures have matched, because PostgreSQL's setval is not undone by a
    // rollback: a copy refused earlier leaves the identity where it was.
    for (const StoreTable &table : kTables)
        if (table.copyKeepsOrderKey && !moveOrderKey(table, error))
            return fail();
    if (!m_to.commitWrite(&reason)) {
        m_to.rollbackWrite();
        endSnapshot();
        *error = reason;
        return false;
    }
    endSnapshot();
    // Filled only after the commit. The source's figures serve for both sides, as the comparison
    // found them equal.
    m_report->tables = source;
    return true;
}

} // namespace

bool copyStore(PaymentStore &from, PaymentStore &to, CopyReport *report, QString *error, CopyInto into)
{
    // Stand in for a report or error the caller left null. The report is reset first, so results
    // of an earlier copy do not survive a failure of this one.
    CopyReport ignored;
    QString unused;
    *(report ? report : &ignored) = CopyReport();
    return Copy(from, to, report ? report : &ignored).run(into, error ? error : &unused);
}
