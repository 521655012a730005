#pragma once

#include <QString>
#include <QStringList>

class QSqlError;
struct StoreTable;

// The kinds of column the store keeps; each engine names them in its own
// words (StoreDialect::columnType()).
enum class ColumnType {
    Text,       // compared and ordered without regard to case
    CasedText,  // compared as it is (the logs' texts)
    Money,      // a double
    Whole,      // a whole number
    Date,
    RecordKey,  // a whole number the program gives, the table's key
    OrderKey,   // a number the store gives each new row, only ever growing
};

// What differs between the two engines a store lives on: one object per
// engine, chosen when the store opens (PaymentStore::dialect()). Statements
// whose words differ are built through it; none is rewritten once written.
class StoreDialect
{
public:
    enum class Refusal { Other, Busy, ReadOnly, Full, NotADatabase };
    // How the import stores its rows (ImportInserts).
    enum class BulkInsert { PreparedStatements, Copy };

    static const StoreDialect &sqlite();
    static const StoreDialect &postgres();

    virtual ~StoreDialect() = default;
    virtual bool isPostgres() const = 0;

    // A column's type in a CREATE TABLE statement.
    virtual QString columnType(ColumnType type) const = 0;
    // A text column compared without regard to case where the column itself
    // may not (an older SQLite table); a PostgreSQL column always does.
    virtual QString withoutCase(const QString &column) const = 0;

    // Making the tables: the names of the tables and indexes there are; the
    // statements that start the one write transaction that makes what is
    // missing (a second program making the same new store waits in them);
    // an extension the tables need, empty for none.
    virtual QString schemaObjectsStatement() const = 0;
    virtual QStringList schemaWriteStatements() const = 0;
    virtual QString schemaExtensionStatement() const = 0;
    // A table's name as the engine's catalogue keeps it.
    virtual QString catalogName(const QString &table) const = 0;
    // Whether ALTER TABLE can add an order key to a table that exists (else
    // the table is made again with it).
    virtual bool addsKeyColumnInPlace() const = 0;
    // Whether a store of an older release may hold a data set twice, so that
    // the unique index over the names cannot be made and the store still
    // opens.
    virtual bool olderStoresMayHoldDataSetsTwice() const = 0;
    // For an older store that cannot be written and lacks Headers' seq: a
    // view of this connection that gives it; empty where none can be made.
    virtual QString readOnlyHeadersView() const = 0;

    // The statements that take the write lock: one writer at a time, readers
    // go on. Run in order; a failure after the first is rolled back.
    virtual QStringList beginWriteStatements() const = 0;

    // How the import stores many rows at once: prepared inserts on SQLite's
    // own connection, COPY on PostgreSQL's.
    virtual BulkInsert bulkInsert() const = 0;
    // The setting of the connection's page cache that the import widens for
    // its length; empty where the server sizes its own cache.
    virtual QString pageCacheSetting() const = 0;
    // Run after an import's commit; empty for none. Its failure changes
    // nothing stored.
    virtual QString afterImportStatement() const = 0;

    // The copy between stores: the statements that start its one snapshot of
    // the source, and those that follow the target's write lock (beginWrite
    // keeps other writers off the payment tables only).
    virtual QStringList snapshotStatements() const = 0;
    virtual QStringList copyTargetStatements() const = 0;
    // Whether a column holds only values of its own type (else it keeps any
    // value, as SQLite's do).
    virtual bool columnsHoldOnlyTheirType() const = 0;
    // After rows were copied with their own order keys: makes the table's
    // next key come after them; empty where the engine sees to it itself.
    virtual QString orderKeyPastStatement(const StoreTable &table) const = 0;

    // Whether a failed statement ends the whole transaction it ran in (then
    // PaymentStore::runStep() guards each step with a savepoint).
    virtual bool failedStatementEndsTransaction() const = 0;

    // What kind of refusal an error of this engine is.
    virtual Refusal refusalOf(const QSqlError &error) const = 0;
    // What a clerk checks when the store is read-only.
    virtual QString readOnlyAdvice() const = 0;
    // The engine's own text of an error the program has no words for.
    virtual QString errorText(const QSqlError &error) const;

    // Data set names stored more than once, letter case ignored.
    QString duplicateDataSetsStatement() const;
    // A statement whose rows are the problems the engine finds in the store
    // ("ok" alone when there are none); PostgreSQL keeps its own files sound
    // and is only asked whether the store answers.
    virtual QString integrityStatement() const = 0;
    virtual bool integrityRowsAreProblems() const = 0;

    // The pay pass's sums (ShiftAmountsCursor): id and each contractor's
    // Net, superfee and nonsuperfee added up by the database in the order
    // the pass over the shifts would add them; the data set is its one
    // parameter, in the client library's own mark.
    virtual QString summedShiftAmountsStatement() const = 0;

    // The summaries' shifts of one data set (bound as :dataSet), in the
    // order each contractor's are added up: id, then recno.
    virtual QString summaryShiftSource() const = 0;
    // A sum over the summaries' shifts that starts from 0.0, as the pass over
    // the shifts one by one would.
    virtual QString summaryTotal(const QString &expression) const = 0;
};

// The per-shift formulas, written once for every statement and both
// engines. Whole minutes become hours by real division on both (PostgreSQL
// would keep a whole number divided by 60.0 as an exact decimal, SQLite
// would divide two integers as integers).
namespace shiftFormula {

// A missing amount stays missing (NULL), or counts as nothing: the
// summaries count a shift's fee even where its adjustment is not filled in.
enum class Missing { Null, Zero };

// AdjustmentTime in hours.
QString adjustmentHours();
// Extra * AdjustmentRate * AdjustmentTime in hours. With Missing::Zero the
// whole numbers are multiplied first, as the summaries always have, so that
// their figures stay the same to the last bit.
QString adjustment(Missing missing = Missing::Null);
// Total plus the adjustment: a shift's net fee.
QString net(Missing missing = Missing::Null);
// net() worked out here, for a shift being edited before it is stored: the
// same operations on the same types in the same order, so that it gives the
// very double the statements would.
double netOf(double total, int extra, double adjustmentRate, int adjustmentTime);

} // namespace shiftFormula
