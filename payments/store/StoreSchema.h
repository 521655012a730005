#pragma once

#include "payments/store/StoreDialect.h"

#include <QString>
#include <QStringList>

#include <span>

// The store's tables, each described once: CREATE, the import's INSERT and
// COPY column lists, the copy between stores and the start-up's check of an
// older store are all made from these descriptions. The log tables (mail,
// send runs, audit trail) are described here too; their statements live with
// the parts of the program that write them.
struct StoreColumn
{
    const char *name;
    ColumnType type = ColumnType::Text;
    const char *constraint = "";   // NOT NULL, DEFAULT 0
    bool checked = false;          // summed on both sides of a copy between stores
};

struct StoreTable
{
    const char *name;
    std::span<const StoreColumn> columns;
    // The column that orders the copy between stores.
    const char *copyOrder;
    // Whether a copy's message names a row by that column (else by number).
    bool copyOrderNamesRow;
    // Whether the copy between stores keeps each row's order key (a log's
    // rows are named by it) rather than let the target number them anew.
    bool copyKeepsOrderKey = false;
};

struct StoreIndex
{
    const char *name;
    const char *table;
    const char *columns;
    // A unique index over one text column, letter case ignored.
    bool uniqueWithoutCase = false;
};

namespace storeSchema {

const StoreTable &headers();
const StoreTable &details();
const StoreTable &fileNames();
// Headers, Details, FileNames.
std::span<const StoreTable> tables();
const StoreTable &mailLog();
const StoreTable &sendRuns();
const StoreTable &auditLog();
// MailLog, SendRuns, AuditLog.
std::span<const StoreTable> logTables();
// The audit trail of a data set in the order it was written.
const StoreIndex &auditLogIndex();
// The indexes every store has.
std::span<const StoreIndex> indexes();
// Every column the pay and summary passes read, contractor by contractor in
// storage order; an older Details gets it with its fee columns.
const StoreIndex &amountsIndex();
// One name per data set, whatever the letter case (see
// PaymentStore::duplicateDataSets()).
const StoreIndex &uniqueDataSets();

QString createTable(const StoreTable &table, const StoreDialect &dialect);
QString createIndex(const StoreIndex &index, const StoreDialect &dialect);
// The column names of a table, without its order key (the store gives it).
QStringList columnNames(const StoreTable &table);
// Those names joined by ", ".
QString columnList(const StoreTable &table);
// The table's order key, null for a table without one.
const char *orderKey(const StoreTable &table);

} // namespace storeSchema
