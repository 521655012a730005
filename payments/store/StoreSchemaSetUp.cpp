#include "payments/store/PaymentStore.h"

#include "payments/store/StoreSchema.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// Making the tables of a new store, and bringing an older store's up to
// date, when the store opens.

namespace {

// The index an older release ordered contractors by; its rows tied on the
// surname came in the order the engine kept them.
const char kOlderSurnameIndex[] = "HeadersByDataSet";

} // namespace

bool PaymentStore::schemaIsReady(bool *uniqueIndexPossible) const
{
    QSqlQuery query(database());
    if (!query.exec(dialect().schemaObjectsStatement()))
        return false;
    QStringList found;
    while (query.next())
        found << query.value(0).toString();
    QStringList wanted;
    for (const StoreTable &table : storeSchema::tables())
        wanted << QLatin1String(table.name);
    for (const StoreIndex &index : storeSchema::indexes())
        wanted << QLatin1String(index.name);
    wanted << QLatin1String(storeSchema::amountsIndex().name);
    for (const StoreTable &table : storeSchema::logTables())
        wanted << QLatin1String(table.name);
    for (const QString &name : std::as_const(wanted))
        if (!found.contains(name, Qt::CaseInsensitive))
            return false;
    for (const StoreTable &table : storeSchema::tables())
        if (!hasOrderColumn(table))
            return false;
    if (found.contains(QLatin1String(storeSchema::uniqueDataSets().name), Qt::CaseInsensitive))
        return true;
    // Without the index only because duplicates keep it from being made.
    *uniqueIndexPossible = duplicateDataSets().isEmpty();
    return !*uniqueIndexPossible;
}

bool PaymentStore::createSchema(QString *reason)
{
    // Most starts find the store ready and write nothing: a store on a
    // read-only medium opens for reading.
    bool uniqueIndexPossible = true;
    if (schemaIsReady(&uniqueIndexPossible))
        return true;
    QSqlDatabase db = database();
    QSqlQuery query(db);
    // An older store that cannot be written still opens for reading when its
    // three tables are there; only what it lacks for writing (an index, the
    // mail log) waits for a store that can be written.
    const auto refused = [&](const QSqlError &error) {
        query.exec(QStringLiteral("ROLLBACK"));
        const QStringList tables = db.tables();
        if (refusalOf(error) == Refusal::ReadOnly && tables.contains(QStringLiteral("Headers"), Qt::CaseInsensitive)
            && tables.contains(QStringLiteral("Details"), Qt::CaseInsensitive)
            && tables.contains(QStringLiteral("FileNames"), Qt::CaseInsensitive)) {
            // Without Headers' seq the statements read it through a view of
            // this connection, where the engine can make one; beginWrite()
            // refuses a write as for any read-only store.
            const QString view = dialect().readOnlyHeadersView();
            if (!view.isEmpty() && !db.record(QStringLiteral("Headers")).contains(QStringLiteral("seq")))
                m_readOnlyView = query.exec(view);
            return true;
        }
        *reason = explain(error);
        return false;
    };
    // One write transaction: a second program starting on the same new store
    // waits here, then finds every table made.
    for (const QString &statement : dialect().schemaWriteStatements())
        if (!query.exec(statement))
            return refused(query.lastError());
    // Made meanwhile by the program that held the lock: an index statement
    // would lock a table the other may be importing into.
    if (schemaIsReady(&uniqueIndexPossible)) {
        query.exec(QStringLiteral("COMMIT"));
        return true;
    }
    const QString extension = dialect().schemaExtensionStatement();
    if (!extension.isEmpty() && !query.exec(extension)) {
        const QSqlError error = query.lastError();
        query.exec(QStringLiteral("ROLLBACK"));
        *reason = QStringLiteral("the server's extension citext cannot be used (%1). Install PostgreSQL's"
                                 " contrib package on the server, or ask its administrator to run"
                                 " CREATE EXTENSION citext in this database.")
                      .arg(error.databaseText().trimmed());
        return false;
    }
    // A store of an older release gets its order columns first: the
    // statements below then make the indexes over them.
    for (const StoreTable &table : storeSchema::tables()) {
        if (!addOrderColumn(table, &query) || !query.exec(storeSchema::createTable(table, dialect())))
            return refused(query.lastError());
    }
    for (const StoreIndex &index : storeSchema::indexes()) {
        if (!query.exec(storeSchema::createIndex(index, dialect())))
            return refused(query.lastError());
    }
    if (!query.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(kOlderSurnameIndex))))
        return refused(query.lastError());
    for (const StoreTable &table : storeSchema::logTables()) {
        if (!query.exec(storeSchema::createTable(table, dialect())))
            return refused(query.lastError());
    }
    if (!query.exec(storeSchema::createIndex(storeSchema::auditLogIndex(), dialect()))
        || (hasFeeColumns() && !query.exec(storeSchema::createIndex(storeSchema::amountsIndex(), dialect()))))
        return refused(query.lastError());
    // Refused when an older store already holds a data set twice; it keeps
    // working where the engine's older stores could (see the dialect).
    const bool unique = query.exec(storeSchema::createIndex(storeSchema::uniqueDataSets(), dialect()));
    if (!unique && !dialect().olderStoresMayHoldDataSetsTwice())
        return refused(query.lastError());
    if (!query.exec(QStringLiteral("COMMIT")))
        return refused(query.lastError());
    return true;
}

bool PaymentStore::hasOrderColumn(const StoreTable &description) const
{
    const char *key = storeSchema::orderKey(description);
    if (!key)
        return true;
    const QSqlRecord columns = database().record(dialect().catalogName(QLatin1String(description.name)));
    return columns.isEmpty() || columns.contains(QLatin1String(key));   // a table not made yet gets it
}

bool PaymentStore::addOrderColumn(const StoreTable &description, QSqlQuery *query)
{
    if (hasOrderColumn(description))
        return true;
    const QString table = QLatin1String(description.name);
    const QString key = QLatin1String(storeSchema::orderKey(description));
    const QString type = dialect().columnType(ColumnType::OrderKey);
    // Numbered in the order the older release listed its rows: by rowid on
    // SQLite; on PostgreSQL the new column is filled in the table's
    // physical order, the one its statements without an order gave.
    if (dialect().addsKeyColumnInPlace())
        return query->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, key, type));
    // SQLite adds no key to a table that exists: the table is made again
    // with its own column declarations, so that every value reads back as
    // before, and the key after them. Its indexes go with the old table and
    // are made again by createSchema().
    if (!query->exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '%1' COLLATE NOCASE")
                         .arg(table))
        || !query->next())
        return false;
    const QString created = query->value(0).toString();
    query->finish();
    const qsizetype open = created.indexOf(QLatin1Char('(')), close = created.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return false;
    QStringList columns;
    const QSqlRecord record = database().record(table);   // SQLite: as the table spells its columns
    for (int i = 0; i < record.count(); ++i)
        columns << database().driver()->escapeIdentifier(record.fieldName(i), QSqlDriver::FieldName);
    const QString upgraded = table + QStringLiteral("InOrder");
    const QString list = columns.join(QLatin1String(", "));
    return query->exec(QStringLiteral("CREATE TABLE %1 (%2, %3 %4)")
                           .arg(upgraded, created.mid(open + 1, close - open - 1), key, type))
        && query->exec(QStringLiteral("INSERT INTO %1 (%2, %3) SELECT %2, rowid FROM %4 ORDER BY rowid")
                           .arg(upgraded, list, key, table))
        && query->exec(QStringLiteral("DROP TABLE %1").arg(table))
        && query->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(upgraded, table));
}

bool PaymentStore::hasFeeColumns() const
{
    QSqlQuery probe(database());
    return probe.exec(QStringLiteral("SELECT superfee, nonsuperfee FROM Details LIMIT 0"));
}

void PaymentStore::UpgradeSchema()
{
    const auto upgraded = [this] { return hasFeeColumns(); };
    if (upgraded())
        return;
    // Tested again under the write lock: of two programs starting on an older
    // store, the second finds the columns there and adds nothing.
    const bool locked = beginWrite();
    if (locked && upgraded()) {
        commitWrite();
        return;
    }
    ExecuteStatement(QStringLiteral("ALTER TABLE Details ADD COLUMN superfee decimal(10,2) default 0"));
    ExecuteStatement(QStringLiteral("ALTER TABLE Details ADD COLUMN nonsuperfee decimal(10,2) default 0"));
    // 60.0: an older table may hold whole-number amounts, and integer
    // division would drop the pence of the adjustment.
    ExecuteStatement(QStringLiteral("Update Details set superfee = (%1)").arg(shiftFormula::net()));
    ExecuteStatement(QStringLiteral("Update Details set nonsuperfee = 0.0"));
    ExecuteStatement(storeSchema::createIndex(storeSchema::amountsIndex(), dialect()));
    if (locked)
        commitWrite();
}
