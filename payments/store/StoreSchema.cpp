#include "payments/store/StoreSchema.h"

namespace storeSchema {

namespace {

constexpr StoreColumn kHeaders[] = {
    {"DataSet", ColumnType::Text, " NOT NULL"}, {"id"}, {"title"}, {"fname"}, {"sname"}, {"add1"}, {"add2"},
    {"town"}, {"county"}, {"postcode"}, {"annuity", ColumnType::Money, "", true}, {"email"}, {"nino"},
    {"nhspsno"}, {"pct"}, {"paygross"}, {"nosolo"},
    // Contractors who share a surname tie in the order they were stored on
    // both engines, whatever space a replaced month left. Last, so that
    // SELECT * keeps every other column where it was.
    {"seq", ColumnType::OrderKey}};
constexpr StoreColumn kDetails[] = {
    {"recno", ColumnType::RecordKey, "", true}, {"DataSet", ColumnType::Text, " NOT NULL"}, {"id"},
    {"Shift_Date", ColumnType::Date}, {"Location"}, {"Shift"}, {"Times"}, {"Rate", ColumnType::Money},
    {"Total", ColumnType::Money, "", true}, {"AdjustmentTime", ColumnType::Whole},
    {"AdjustmentRate", ColumnType::Money}, {"Extra", ColumnType::Whole}, {"Notes"},
    {"superfee", ColumnType::Money, " DEFAULT 0", true}, {"nonsuperfee", ColumnType::Money, " DEFAULT 0", true}};
// A data set's name is unique and every list of them is sorted by it: its
// rows need no order of their own.
constexpr StoreColumn kFileNames[] = {{"DataSet", ColumnType::Text, " NOT NULL"}, {"Label"}};

// seq keeps the order of recording, whatever the clock did meanwhile.
constexpr StoreColumn kMailLog[] = {
    {"seq", ColumnType::OrderKey}, {"DataSet", ColumnType::Text, " NOT NULL"}, {"id"},
    {"email", ColumnType::CasedText}, {"recipient", ColumnType::CasedText}, {"time", ColumnType::CasedText},
    {"outcome", ColumnType::CasedText}, {"error", ColumnType::CasedText}};
// One send run of a data set at a time: the key lets one claim in.
constexpr StoreColumn kSendRuns[] = {
    {"DataSet", ColumnType::Text, " NOT NULL PRIMARY KEY"}, {"token", ColumnType::CasedText},
    {"started", ColumnType::CasedText}, {"heartbeat", ColumnType::CasedText}, {"login", ColumnType::CasedText},
    {"host", ColumnType::CasedText}, {"pid", ColumnType::Whole}};
// seq keeps the order of writing, whatever the clock did meanwhile.
constexpr StoreColumn kAuditLog[] = {
    {"seq", ColumnType::OrderKey}, {"time", ColumnType::CasedText, " NOT NULL"}, {"login", ColumnType::CasedText},
    {"host", ColumnType::CasedText}, {"dbuser", ColumnType::CasedText}, {"DataSet", ColumnType::Text, " NOT NULL"},
    {"action", ColumnType::CasedText, " NOT NULL"}, {"recno", ColumnType::Whole}, {"id"},
    {"detail", ColumnType::CasedText}};

const StoreTable kLogTables[] = {
    {"MailLog", kMailLog, "seq", true, true},
    {"SendRuns", kSendRuns, "DataSet", false},
    {"AuditLog", kAuditLog, "seq", true, true},
};

const StoreIndex kAuditLogIndex{"AuditLogByDataSet", "AuditLog", "DataSet, seq"};

const StoreTable kTables[] = {
    {"Headers", kHeaders, "seq", false},
    {"Details", kDetails, "recno", true},
    {"FileNames", kFileNames, "DataSet", false},
};

const StoreIndex kIndexes[] = {
    // Ties on the surname in stored order.
    {"HeadersBySurname", "Headers", "DataSet, sname, seq"},
    {"HeadersById", "Headers", "DataSet, id"},
    {"DetailsById", "Details", "DataSet, id"},
    {"FileNamesByDataSet", "FileNames", "DataSet"},
    // Every column the month check reads of a shift: the months of all data
    // sets and one month's shifts then come from the index alone, not from
    // rows scattered through the table.
    {"DetailsByDate", "Details", "DataSet, Shift_Date, id, Times, Location"},
};

// A real month lists shifts by date, so without it each contractor's rows
// would be fetched from all over the table, a page read per shift.
const StoreIndex kAmounts{"DetailsAmounts", "Details",
                          "DataSet, id, recno, Total, Extra, AdjustmentRate, AdjustmentTime, superfee, nonsuperfee"};
// A second copy of a month cannot be stored even by a writer that skips the
// existence test.
const StoreIndex kUniqueDataSets{"FileNamesUnique", "FileNames", "DataSet", true};

} // namespace

const StoreTable &headers() { return kTables[0]; }
const StoreTable &details() { return kTables[1]; }
const StoreTable &fileNames() { return kTables[2]; }
std::span<const StoreTable> tables() { return kTables; }
const StoreTable &mailLog() { return kLogTables[0]; }
const StoreTable &sendRuns() { return kLogTables[1]; }
const StoreTable &auditLog() { return kLogTables[2]; }
std::span<const StoreTable> logTables() { return kLogTables; }
const StoreIndex &auditLogIndex() { return kAuditLogIndex; }
std::span<const StoreIndex> indexes() { return kIndexes; }
const StoreIndex &amountsIndex() { return kAmounts; }
const StoreIndex &uniqueDataSets() { return kUniqueDataSets; }

QString createTable(const StoreTable &table, const StoreDialect &dialect)
{
    QStringList columns;
    for (const StoreColumn &column : table.columns)
        columns << QStringLiteral("%1 %2%3").arg(QLatin1String(column.name), dialect.columnType(column.type),
                                                 QLatin1String(column.constraint));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
        .arg(QLatin1String(table.name), columns.join(QLatin1String(", ")));
}

QString createIndex(const StoreIndex &index, const StoreDialect &dialect)
{
    return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
        .arg(index.uniqueWithoutCase ? QStringLiteral("UNIQUE ") : QString(), QLatin1String(index.name),
             QLatin1String(index.table),
             index.uniqueWithoutCase ? dialect.withoutCase(QLatin1String(index.columns))
                                     : QLatin1String(index.columns));
}

QStringList columnNames(const StoreTable &table)
{
    QStringList names;
    for (const StoreColumn &column : table.columns)
        if (column.type != ColumnType::OrderKey)
            names << QLatin1String(column.name);
    return names;
}

QString columnList(const StoreTable &table)
{
    return columnNames(table).join(QLatin1String(", "));
}

const char *orderKey(const StoreTable &table)
{
    for (const StoreColumn &column : table.columns)
        if (column.type == ColumnType::OrderKey)
            return column.name;
    return nullptr;
}

} // namespace storeSchema
