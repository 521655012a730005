#include "payments/import/PaymentImport.h"

#include "common/messages/MessageService.h"
#include "payments/import/ImportConversions.h"
#include "payments/import/PaymentFileReader.h"
#include "payments/state/MainState.h"
#include "payments/store/AuditLog.h"
#include "payments/store/ImportStatements.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/StoreBackup.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <future>

namespace {

// Records between two progress reports: often enough for a status line,
// rare enough to cost nothing.
constexpr qint64 kProgressInterval = 4096;

// Fields each record kind uses: H 0 to 16, D 0 to 13, A and B 0 and 1.
constexpr int kHeaderFields = 17;
constexpr int kDetailFields = 14;
// The H record's rate, which may stand for the default one.
constexpr int kAnnuityField = 10;

// Every message keeps its fixed first line; the lines after it say where in
// the file and why, so a clerk can mend the file.
void show(MessageService &messages, const QString &first, const QStringList &details)
{
    QStringList lines{first};
    for (const QString &detail : details)
        if (!detail.isEmpty())
            lines << detail;
    messages.showMessage(lines.join(QLatin1Char('\n')));
}

void showOutOfBounds(MessageService &messages, qsizetype index, const PaymentFileReader &reader)
{
    show(messages, QStringLiteral("List index out of bounds (%1)").arg(index),
         {reader.position(), QStringLiteral("The line has too few fields.")});
}

void showSqlError(MessageService &messages, const QString &statement, const QStringList &details = {})
{
    show(messages, QStringLiteral("SQL Error: %1").arg(statement), details);
}

// Reads the A or B line; false (after its message) when it is not there.
bool readLeadLine(PaymentFileReader &reader, QStringList &fields, MessageService &messages,
                  QLatin1String kind, QString *value)
{
    const auto read = ReadImportLine(reader, &fields, messages);
    if (!read || *read != kind) {
        const QString expected = QStringLiteral("The file must start with an A line (its label) and a B line"
                                                " (its data set name).");
        show(messages, QStringLiteral("Corrupt import file"),
             {read ? reader.position() : QStringLiteral("The file ends after line %1.").arg(reader.linesRead()),
              expected});
        return false;
    }
    if (fields.size() < 2) {
        showOutOfBounds(messages, fields.size(), reader);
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
    row.shiftDate = importDate(f[2]);
    row.location = f[3];
    row.shift = f[4];
    row.times = f[5];
    row.rate = importAmount(f[6]);
    row.total = importAmount(f[7]);
    row.adjustmentTime = importMinutes(f[8]);
    row.adjustmentRate = importAmount(f[9]);
    row.extra = importExtra(f[10]);
    row.notes = f[11];
    row.superfee = importAmount(f[12]);
    row.nonsuperfee = importAmount(f[13]);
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
        fillEmptyFields(&fields);
        if (*kind == QLatin1String("H")) {
            if (fields.size() < kHeaderFields) {
                // The default-rate rule reads field 10 before the insert
                // reads the others in order.
                showOutOfBounds(messages, fields.size() <= kAnnuityField ? kAnnuityField : fields.size(), reader);
                return false;
            }
            if (!inserts.insertHeader(dataSet, fields, importAnnuity(fields[kAnnuityField], state.settings))) {
                showSqlError(messages, ImportInserts::headersStatement(), {reader.position(), inserts.lastError()});
                return false;
            }
            ++result->contractors;
        } else if (*kind == QLatin1String("D")) {
            if (fields.size() < kDetailFields) {
                showOutOfBounds(messages, fields.size(), reader);
                return false;
            }
            const ImportDetailRow row = detailRow(fields, recno);
            if (!row.shiftDate.isValid()) {
                const QString date = fields[2].trimmed();
                showSqlError(messages, ImportInserts::detailsStatement(),
                             {reader.position(),
                              date.isEmpty() ? QStringLiteral("The shift date is missing.")
                                             : QStringLiteral("The shift date \"%1\" is not a date (day/month/year,"
                                                              " e.g. 01/11/2026 or 1 Nov 2026).").arg(date)});
                return false;
            }
            if (!inserts.insertDetail(dataSet, row)) {
                showSqlError(messages, ImportInserts::detailsStatement(), {reader.position(), inserts.lastError()});
                return false;
            }
            ++recno;
            ++result->shifts;
        }
        // Any other kind, an empty field 0 included, is skipped: taking it
        // for the end of the file would drop every later record.
    }
    if (!inserts.flush()) {
        showSqlError(messages, ImportInserts::detailsStatement(), {reader.position(), inserts.lastError()});
        return false;
    }
    inserts.finish();
    // A read error also ends the loop; storing what was read so far would
    // pass a part of the month off as all of it.
    if (file.error() != QFileDevice::NoError) {
        show(messages, QStringLiteral("Error reading %1").arg(file.fileName()),
             {QStringLiteral("after line %1: %2").arg(reader.linesRead()).arg(file.errorString())});
        return false;
    }
    return true;
}

// The SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || sodium_init() < 0)
        return QByteArray();
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    qint64 read;
    while ((read = file.read(chunk.data(), chunk.size())) > 0)
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(chunk.constData()),
                                  static_cast<unsigned long long>(read));
    if (read < 0)
        return QByteArray();
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char *>(digest.data()));
    return digest;
}

// From the start of the transaction to its end: false (after its message,
// if any) when the store has been left as it was. Whether the data set is
// there, the question and the writes are one decision under the write lock:
// a second import of the same month waits for this one, then finds it.
bool storeInTransaction(PaymentFileReader &reader, QFile &file, const QString &dataSet, const QString &label,
                        MainState &state, PaymentStore &store, MessageService &messages,
                        const std::function<void(int)> &progress, std::future<QByteArray> &fileHash,
                        ImportResult *result)
{
    QString reason;
    if (!importBegin(store, &reason)) {
        showSqlError(messages, QStringLiteral("BEGIN IMMEDIATE"), {reason});
        return false;
    }
    bool exists = false;
    if (!importDataSetExists(store, dataSet, &exists)) {
        importRollback(store);
        messages.showMessage(QStringLiteral("Error reading from database"));
        return false;
    }
    if (exists && !messages.askYesNo(QStringLiteral("%1 already exist - Overwrite?").arg(dataSet))) {
        importRollback(store);
        return false;
    }
    // The month about to be replaced stays recoverable: a copy of the store
    // as last committed, beside it, before anything is deleted.
    bool copied = false;
    if (exists && !keepBeforeImportCopy(store, &copied, &reason)) {
        importRollback(store);
        show(messages, QStringLiteral("The import was stopped: the copy of the database before it could not be made."),
             {reason, QStringLiteral("The database is unchanged.")});
        return false;
    }
    // Numbered before the replaced shifts go: the new ones never take a
    // number an old shift had, which a window may still hold.
    const int firstRecno = store.NextRecordNumber();
    // A failed deletion skips the rest of them and the import goes on.
    if (exists)
        importDeleteDataSet(store, dataSet);
    importInsertFileName(store, dataSet, label);   // a failure here is not reported

    if (!storeRecords(reader, file, dataSet, firstRecno, state, store, messages, progress, result)) {
        importRollback(store);
        return false;
    }
    // The import's row in the audit trail, in the same transaction: no
    // month is stored without it.
    AuditEntry entry = auditEntryNow(store, dataSet, exists ? kAuditReplace : kAuditImport);
    const QByteArray digest = fileHash.get();
    entry.detail = QStringLiteral("file %1; %2 bytes; SHA-256 %3; %4 contractors; %5 shifts%6")
                       .arg(QFileInfo(file.fileName()).fileName())
                       .arg(file.size())
                       .arg(digest.isEmpty() ? QStringLiteral("unreadable") : QString::fromLatin1(digest.toHex()))
                       .arg(result->contractors)
                       .arg(result->shifts)
                       .arg(exists ? QStringLiteral("; replaced the month stored before") : QString());
    if (!recordAudit(store, entry, &reason)) {
        importRollback(store);
        show(messages, QStringLiteral("The import was stopped: its record in the audit trail could not be written."),
             {reason, QStringLiteral("The database is unchanged.")});
        return false;
    }
    if (!importCommit(store, &reason)) {
        showSqlError(messages, QStringLiteral("COMMIT"), {reason});
        importRollback(store);
        return false;
    }
    return true;
}

} // namespace

ImportResult ImportPaymentFile(const QString &fileName, MainState &state, PaymentStore &store,
                               MessageService &messages, const std::function<void(int)> &progress)
{
    ImportResult result;
    // Reading the database as a payment file would open and close a
    // descriptor of it, which drops the engine's locks.
    if (store.isOwnFile(fileName)) {
        show(messages, QStringLiteral("Error opening %1").arg(fileName),
             {QStringLiteral("It is the payments database, not a payment file.")});
        return result;
    }
    QFile file(fileName);
    // Binary: every byte is kept (Latin-1) and both line ends are handled by the reader.
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly)) {
        show(messages, QStringLiteral("Error opening %1").arg(fileName),
             {QFileInfo(fileName).isDir() ? QStringLiteral("It is a folder, not a payment file.")
                                          : file.errorString()});
        return result;
    }
    PaymentFileReader reader(file);

    QString label;
    QString dataSet;
    if (!readLeadLine(reader, result.ImportFields, messages, QLatin1String("A"), &label)
        || !readLeadLine(reader, result.ImportFields, messages, QLatin1String("B"), &dataSet))
        return result;

    // The file's SHA-256 for the audit trail, worked out on the other core
    // while this one stores the month.
    std::future<QByteArray> fileHash = std::async(std::launch::async, [fileName] { return sha256OfFile(fileName); });
    const int cacheSize = importWidenCache(store);
    const bool stored =
        storeInTransaction(reader, file, dataSet, label, state, store, messages, progress, fileHash, &result);
    importRestoreCache(store, cacheSize);
    if (!stored) {
        result.contractors = result.shifts = 0;
        return result;
    }
    state.CurrentDataSet = dataSet;
    state.CurrentLabel = label;
    result.stored = true;
    return result;
}
