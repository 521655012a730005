#include "payments/store/StoreDialect.h"

#include "payments/store/StoreSchema.h"

#include <QSqlError>

namespace {

class SQLiteDialect final : public StoreDialect
{
public:
    bool isPostgres() const override { return false; }

    // Text compares without regard to case, as every condition and ordering
    // of the program expects; money is REAL so that arithmetic over it never
    // falls back to integers.
    QString columnType(ColumnType type) const override
    {
        switch (type) {
        case ColumnType::Text: return QStringLiteral("TEXT COLLATE NOCASE");
        case ColumnType::CasedText: return QStringLiteral("TEXT");
        case ColumnType::Money: return QStringLiteral("REAL");
        case ColumnType::Whole: return QStringLiteral("INTEGER");
        case ColumnType::Date: return QStringLiteral("DATE");
        case ColumnType::RecordKey: return QStringLiteral("INTEGER PRIMARY KEY");
        case ColumnType::OrderKey: return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        }
        return QString();
    }

    QString withoutCase(const QString &column) const override { return column + QStringLiteral(" COLLATE NOCASE"); }

    QString schemaObjectsStatement() const override
    {
        return QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'index')");
    }
    QStringList schemaWriteStatements() const override { return {QStringLiteral("BEGIN IMMEDIATE")}; }
    QString schemaExtensionStatement() const override { return QString(); }
    QString catalogName(const QString &table) const override { return table; }
    bool addsKeyColumnInPlace() const override { return false; }
    bool olderStoresMayHoldDataSetsTwice() const override { return true; }
    // The rows in the order the file keeps them (the order such a store
    // listed ties in): a temporary name comes first, so every statement
    // reads it as from an upgraded store.
    QString readOnlyHeadersView() const override
    {
        return QStringLiteral("CREATE TEMP VIEW Headers AS SELECT *, rowid AS seq FROM main.Headers");
    }

    QStringList beginWriteStatements() const override { return {QStringLiteral("BEGIN IMMEDIATE")}; }

    BulkInsert bulkInsert() const override { return BulkInsert::PreparedStatements; }
    QString pageCacheSetting() const override { return QStringLiteral("PRAGMA cache_size"); }
    QString afterImportStatement() const override { return QString(); }

    bool failedStatementEndsTransaction() const override { return false; }
    QString readOnlyAdvice() const override
    {
        return QStringLiteral("check that you may write to the file and its folder.");
    }

    QStringList snapshotStatements() const override { return {QStringLiteral("BEGIN")}; }
    QStringList copyTargetStatements() const override { return {}; }
    bool columnsHoldOnlyTheirType() const override { return false; }
    // AUTOINCREMENT hands out keys past the highest ever stored.
    QString orderKeyPastStatement(const StoreTable &) const override { return QString(); }

    Refusal refusalOf(const QSqlError &error) const override
    {
        // SQLite's primary result codes, the low byte of the extended ones.
        switch (error.nativeErrorCode().toInt() & 0xff) {
        case 5:   // SQLITE_BUSY
        case 6:   // SQLITE_LOCKED
            return Refusal::Busy;
        case 8:   // SQLITE_READONLY
            return Refusal::ReadOnly;
        case 13:  // SQLITE_FULL
            return Refusal::Full;
        case 26:  // SQLITE_NOTADB
            return Refusal::NotADatabase;
        default:
            return Refusal::Other;
        }
    }

    QString integrityStatement() const override { return QStringLiteral("PRAGMA integrity_check"); }
    bool integrityRowsAreProblems() const override { return true; }

    // shift_sums_in_order(), which the cursor registers on the connection,
    // adds from 0.0 in the order the rows come; the cursor runs it only where
    // the plan reads them from DetailsAmounts in record order.
    QString summedShiftAmountsStatement() const override
    {
        return QStringLiteral("SELECT id, shift_sums_in_order(%1, superfee, nonsuperfee)"
                              " FROM Details INDEXED BY DetailsAmounts WHERE DataSet = ? GROUP BY id")
            .arg(shiftFormula::net());
    }

    // SUM adds the shifts one after the other in index order (DetailsAmounts,
    // which holds every column the summaries read: id, then recno).
    QString summaryShiftSource() const override { return QStringLiteral("Details WHERE DataSet = :dataSet"); }
    QString summaryTotal(const QString &expression) const override { return QStringLiteral("SUM(%1)").arg(expression); }
};

// The schema lock's key (pg_advisory_xact_lock).
constexpr int kSchemaLockKey = 0x566f72;

class PostgresDialect final : public StoreDialect
{
public:
    bool isPostgres() const override { return true; }

    // citext with the "C" collation compares and orders exactly as SQLite's
    // NOCASE does (ASCII letters folded, then byte order), so lists come in
    // the same order from either store; money is a double on both.
    QString columnType(ColumnType type) const override
    {
        switch (type) {
        case ColumnType::Text: return QStringLiteral("citext COLLATE \"C\"");
        case ColumnType::CasedText: return QStringLiteral("TEXT");
        case ColumnType::Money: return QStringLiteral("double precision");
        case ColumnType::Whole: return QStringLiteral("INTEGER");
        case ColumnType::Date: return QStringLiteral("DATE");
        case ColumnType::RecordKey: return QStringLiteral("INTEGER PRIMARY KEY");
        case ColumnType::OrderKey: return QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        }
        return QString();
    }

    QString withoutCase(const QString &column) const override { return column; }

    QString schemaObjectsStatement() const override
    {
        return QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                              " WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'i')");
    }
    // The lock is taken by a program making the tables of a new store, so
    // that a second one starting at the same moment waits and then finds
    // them made.
    QStringList schemaWriteStatements() const override
    {
        return {QStringLiteral("BEGIN"), QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLockKey)};
    }
    QString schemaExtensionStatement() const override { return QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"); }
    // The server keeps unquoted names in lower case.
    QString catalogName(const QString &table) const override { return table.toLower(); }
    bool addsKeyColumnInPlace() const override { return true; }
    // A PostgreSQL store has always had the unique index.
    bool olderStoresMayHoldDataSetsTwice() const override { return false; }
    QString readOnlyHeadersView() const override { return QString(); }

    // SHARE ROW EXCLUSIVE conflicts with itself and with every write, not
    // with reads: as with SQLite's write lock, one writer at a time.
    QStringList beginWriteStatements() const override
    {
        return {QStringLiteral("BEGIN"),
                QStringLiteral("LOCK TABLE FileNames, Headers, Details IN SHARE ROW EXCLUSIVE MODE")};
    }

    // Rows in batches through COPY: one statement per batch, not one per row.
    BulkInsert bulkInsert() const override { return BulkInsert::Copy; }
    QString pageCacheSetting() const override { return QString(); }
    // Until the server has statistics of the new month it takes the pay pass
    // for a few hundred rows and sorts the whole month instead of reading the
    // amounts index in order: five times slower, until its own vacuum comes
    // round a minute later. A login that may not vacuum gets a warning and
    // nothing else.
    QString afterImportStatement() const override { return QStringLiteral("VACUUM (ANALYZE) Details (DataSet)"); }

    bool failedStatementEndsTransaction() const override { return true; }
    QString readOnlyAdvice() const override { return QStringLiteral("check that your login may write to it."); }

    // Every double as the shortest text that reads back the same, even from a
    // server older than 12 (whose default gives 15 digits).
    QStringList snapshotStatements() const override
    {
        return {QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"),
                QStringLiteral("SET LOCAL extra_float_digits = 3")};
    }
    // A mail or audit row recorded meanwhile would change the figures too.
    QStringList copyTargetStatements() const override
    {
        return {QStringLiteral("LOCK TABLE MailLog, AuditLog IN SHARE ROW EXCLUSIVE MODE"),
                QStringLiteral("SET LOCAL extra_float_digits = 3")};
    }
    bool columnsHoldOnlyTheirType() const override { return true; }
    // The identity only ever moves forward (setval outlives a rollback).
    QString orderKeyPastStatement(const StoreTable &table) const override
    {
        return QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), greatest("
                              "(SELECT coalesce(max(%2), 0) FROM %1), coalesce(pg_sequence_last_value("
                              "pg_get_serial_sequence('%1', '%2')::regclass), 0), 1))")
            .arg(QLatin1String(table.name), QLatin1String(storeSchema::orderKey(table)));
    }

    Refusal refusalOf(const QSqlError &error) const override
    {
        // SQLSTATE codes: lock wait ended, deadlock, serialization; a
        // read-only server or login; disk full.
        const QString code = error.nativeErrorCode();
        if (code == QLatin1String("55P03") || code == QLatin1String("40P01") || code == QLatin1String("40001"))
            return Refusal::Busy;
        if (code == QLatin1String("25006") || code == QLatin1String("42501"))
            return Refusal::ReadOnly;
        if (code == QLatin1String("53100"))
            return Refusal::Full;
        return Refusal::Other;
    }

    QString errorText(const QSqlError &error) const override
    {
        return error.databaseText().isEmpty() ? error.text() : error.databaseText().trimmed();
    }

    QString integrityStatement() const override { return QStringLiteral("SELECT 'ok' FROM FileNames LIMIT 1"); }
    bool integrityRowsAreProblems() const override { return false; }

    // The server adds up each contractor's shifts itself: sending every shift
    // to be added by the program cost three times its own GROUP BY. It adds
    // the rows in the order the subquery gives them, each contractor's by
    // recno as the pass over them would (the store's session runs no parallel
    // plans, which would add partial sums). Its sum starts from the first
    // value where the pass starts from 0.0, which can only differ in the sign
    // of a zero, and the pay pass's own 0.0 + sum takes that away. Ids group
    // without regard to case (citext). SUM(... ORDER BY recno) would say the
    // same but sorts every contractor's shifts again: twice as slow.
    QString summedShiftAmountsStatement() const override
    {
        return QStringLiteral("SELECT id, SUM(Net), SUM(superfee), SUM(nonsuperfee) FROM (SELECT id, recno, %1 AS Net,"
                              " superfee, nonsuperfee FROM Details WHERE DataSet = $1 ORDER BY id, recno) AS Shifts"
                              " GROUP BY id ORDER BY id")
            .arg(shiftFormula::net());
    }

    // The server adds them up in the order a subquery gives them (its
    // store's session runs no parallel plans, which would add partial sums).
    QString summaryShiftSource() const override
    {
        return QStringLiteral("(SELECT DataSet, id, recno, Total, Extra, AdjustmentTime, AdjustmentRate, superfee"
                              " FROM Details WHERE DataSet = :dataSet ORDER BY id, recno) AS Details");
    }
    // Its SUM starts from the first value where SQLite's starts from 0.0,
    // which can only differ in the sign of a zero: 0.0 + takes that away.
    QString summaryTotal(const QString &expression) const override
    {
        return QStringLiteral("(0.0 + SUM(%1))").arg(expression);
    }
};

} // namespace

const StoreDialect &StoreDialect::sqlite()
{
    static const SQLiteDialect dialect;
    return dialect;
}

const StoreDialect &StoreDialect::postgres()
{
    static const PostgresDialect dialect;
    return dialect;
}

QString StoreDialect::duplicateDataSetsStatement() const
{
    return QStringLiteral("SELECT DataSet FROM FileNames GROUP BY %1 HAVING count(*) > 1 ORDER BY DataSet")
        .arg(withoutCase(QStringLiteral("DataSet")));
}

QString StoreDialect::errorText(const QSqlError &error) const
{
    return error.text();
}

namespace shiftFormula {

QString adjustmentHours()
{
    return QStringLiteral("CAST(AdjustmentTime AS DOUBLE PRECISION) / 60.0");
}

QString adjustment(Missing missing)
{
    return missing == Missing::Null
        ? QStringLiteral("Extra * AdjustmentRate * AdjustmentTime / 60.0")
        : QStringLiteral("(COALESCE(Extra, 0) * COALESCE(AdjustmentTime, 0) * COALESCE(AdjustmentRate, 0) / 60.0)");
}

QString net(Missing missing)
{
    return missing == Missing::Null ? QStringLiteral("Total + ") + adjustment(missing)
                                    : QStringLiteral("COALESCE(Total, 0) + ") + adjustment(missing);
}

double netOf(double total, int extra, double adjustmentRate, int adjustmentTime)
{
    return total + extra * adjustmentRate * adjustmentTime / 60.0;
}

} // namespace shiftFormula
