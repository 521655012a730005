#include "payments/import/PaymentImport.h"

#include "common/messages/MessageService.h"
#include "payments/import/ImportConversions.h"
#include "payments/import/PaymentFileReader.h"
#include "payments/state/MainState.h"
#include "payments/store/ImportStatements.h"
#include "payments/store/PaymentStore.h"

#include <QFile>

namespace {

// Records between two progress reports: often enough for a status line,
// rare enough to cost nothing.
constexpr qint64 kProgressInterval = 4096;

// Fields each record kind uses: H 0 to 16, D 0 to 13, A and B 0 and 1.
constexpr int kHeaderFields = 17;
constexpr int kDetailFields = 14;
// The H record's rate, which may stand for the default one.
constexpr int kAnnuityField = 10;

void showCorrupt(MessageService &messages)
{
    messages.showMessage(QStringLiteral("Corrupt import file"));
}

void showOutOfBounds(MessageService &messages, qsizetype index)
{
    messages.showMessage(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void showSqlError(MessageService &messages, const QString &statement)
{
    messages.showMessage(QStringLiteral("SQL Error: %1").arg(statement));
}

// Reads the A or B line; false (after its message) when it is not there.
bool readLeadLine(PaymentFileReader &reader, QStringList &fields, MessageService &messages,
                  QLatin1String kind, QString *value)
{
    const auto read = ReadImportLine(reader, &fields, messages);
    if (!read || *read != kind) {
        showCorrupt(messages);
        return false;
    }
    if (fields.size() < 2) {
        showOutOfBounds(messages, fields.size());
        return false;
    }
    *value = fields.at(1);
    return true;
}

ImportDetailRow detailRow(const QStringList &f, int recno)
{
    ImportDetailRow row;
    row.recno = recno;
    row.id = f[1];
    row.shiftDate = ImportDate(f[2]);
    row.location = f[3];
    row.shift = f[4];
    row.times = f[5];
    row.rate = ImportAmount(f[6]);
    row.total = ImportAmount(f[7]);
    row.adjustmentTime = ImportMinutes(f[8]);
    row.adjustmentRate = ImportAmount(f[9]);
    row.extra = ImportExtra(f[10]);
    row.notes = f[11];
    row.superfee = ImportAmount(f[12]);
    row.nonsuperfee = ImportAmount(f[13]);
    return row;
}

// Inside the open transaction: stores every H and D record of the file.
// False (after its message) at the first record that cannot be stored.
bool storeRecords(PaymentFileReader &reader, QFile &file, const QString &dataSet, int firstRecno,
                  MainState &state, PaymentStore &store, MessageService &messages,
                  const std::function<void(int)> &progress, ImportResult *result)
{
    // Each statement is prepared at its first record, so a table that cannot
    // take one kind of record fails only a file that has such records.
    ImportInserts inserts(store);
    QStringList &fields = result->ImportFields;
    int recno = firstRecno;
    while (const auto kind = ReadImportLine(reader, &fields, messages)) {
        if (progress && reader.linesRead() % kProgressInterval == 0)
            progress(int(reader.linesRead()));
        FillEmptyFields(&fields);
        if (*kind == QLatin1String("H")) {
            if (fields.size() < kHeaderFields) {
                // The default-rate rule reads field 10 before the insert
                // reads the others in order.
                showOutOfBounds(messages, fields.size() <= kAnnuityField ? kAnnuityField : fields.size());
                return false;
            }
            if (!inserts.insertHeader(dataSet, fields, ImportAnnuity(fields[kAnnuityField], state.settings))) {
                showSqlError(messages, ImportInserts::headersStatement());
                return false;
            }
            ++result->contractors;
        } else if (*kind == QLatin1String("D")) {
            if (fields.size() < kDetailFields) {
                showOutOfBounds(messages, fields.size());
                return false;
            }
            if (!inserts.insertDetail(dataSet, detailRow(fields, recno))) {
                showSqlError(messages, ImportInserts::detailsStatement());
                return false;
            }
            ++recno;
            ++result->shifts;
        }
        // Any other kind, an empty field 0 included, is skipped: taking it
        // for the end of the file would drop every later record.
    }
    inserts.finish();
    // A read error also ends the loop; storing what was read so far would
    // pass a part of the month off as all of it.
    if (file.error() != QFileDevice::NoError) {
        messages.showMessage(QStringLiteral("Error reading %1").arg(file.fileName()));
        return false;
    }
    return true;
}

// From the start of the transaction to its end: false (after its message)
// when the store has been left as it was.
bool storeInTransaction(PaymentFileReader &reader, QFile &file, const QString &dataSet, const QString &label,
                        bool replace, MainState &state, PaymentStore &store, MessageService &messages,
                        const std::function<void(int)> &progress, ImportResult *result)
{
    if (!ImportBegin(store)) {
        showSqlError(messages, QStringLiteral("BEGIN IMMEDIATE"));
        return false;
    }
    // Numbered before the replaced shifts go: the new ones never take a
    // number an old shift had, which a window may still hold.
    const int firstRecno = store.NextRecordNumber();
    // A failed deletion skips the rest of them and the import goes on.
    if (replace)
        ImportDeleteDataSet(store, dataSet);
    ImportInsertFileName(store, dataSet, label);   // a failure here is not reported

    if (!storeRecords(reader, file, dataSet, firstRecno, state, store, messages, progress, result)) {
        ImportRollback(store);
        return false;
    }
    if (!ImportCommit(store)) {
        showSqlError(messages, QStringLiteral("COMMIT"));
        ImportRollback(store);
        return false;
    }
    return true;
}

} // namespace

ImportResult ImportPaymentFile(const QString &fileName, MainState &state, PaymentStore &store,
                               MessageService &messages, const std::function<void(int)> &progress)
{
    ImportResult result;
    QFile file(fileName);
    // Binary: every byte is kept (Latin-1) and both line ends are handled by the reader.
    if (!file.open(QIODevice::ReadOnly)) {
        messages.showMessage(QStringLiteral("Error opening %1").arg(fileName));
        return result;
    }
    PaymentFileReader reader(file);

    QString label;
    QString dataSet;
    if (!readLeadLine(reader, result.ImportFields, messages, QLatin1String("A"), &label)
        || !readLeadLine(reader, result.ImportFields, messages, QLatin1String("B"), &dataSet))
        return result;

    bool exists = false;
    if (!ImportDataSetExists(store, dataSet, &exists)) {
        messages.showMessage(QStringLiteral("Error reading from database"));
        return result;
    }
    if (exists && !messages.askYesNo(QStringLiteral("%1 already exist - Overwrite?").arg(dataSet)))
        return result;

    const int cacheSize = ImportWidenCache(store);
    const bool stored = storeInTransaction(reader, file, dataSet, label, exists, state, store, messages,
                                           progress, &result);
    ImportRestoreCache(store, cacheSize);
    if (!stored) {
        result.contractors = result.shifts = 0;
        return result;
    }
    state.CurrentDataSet = dataSet;
    state.CurrentLabel = label;
    result.stored = true;
    return result;
}
