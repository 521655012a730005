#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>

class PaymentStore;

// Statements of the payment-file import. Values from the file are always
// bound as parameters.

// Whether a data set of this name (letter case ignored) has any row in
// Headers, Details or FileNames. False when the query fails.
bool importDataSetExists(PaymentStore &store, const QString &dataSet, bool *exists);
// Deletes a data set from Headers, then Details, then FileNames; stops at the
// first statement that fails and returns false.
bool importDeleteDataSet(PaymentStore &store, const QString &dataSet);
bool importInsertFileName(PaymentStore &store, const QString &dataSet, const QString &label);

// The import runs as one write transaction: it either stores the whole file
// (and removes the data set it replaces) or leaves the store as it was.
// Both give the store's explanation of a refusal in *reason.
bool importBegin(PaymentStore &store, QString *reason = nullptr);
// A larger page cache for the length of the import; returns the setting to
// give back to ImportRestoreCache (0: nothing to restore).
int importWidenCache(PaymentStore &store);
void importRestoreCache(PaymentStore &store, int previous);
bool importCommit(PaymentStore &store, QString *reason = nullptr);
void importRollback(PaymentStore &store);

// One shift, with its values already converted from the file.
struct ImportDetailRow
{
    int recno = 0;
    QString id;
    QDate shiftDate;
    QString location;
    QString shift;
    QString times;
    double rate = 0;
    double total = 0;
    int adjustmentTime = 0;
    double adjustmentRate = 0;
    int extra = 0;
    QString notes;
    double superfee = 0;
    double nonsuperfee = 0;
};

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;

// The two insert statements, prepared once and run for every record. They
// run on the store's own SQLite connection, below Qt's binding layer, which
// costs more per row than the insert itself. Where the store's dialect says
// so (PostgreSQL) the rows go in batches through COPY on its own connection
// instead, so a failure there may only show at a later row or at flush().
class ImportInserts
{
public:
    explicit ImportInserts(PaymentStore &store);
    ~ImportInserts();
    ImportInserts(const ImportInserts &) = delete;
    ImportInserts &operator=(const ImportInserts &) = delete;

    static QString headersStatement();
    static QString detailsStatement();

    // One Headers row: the H record's fields 1 to 16 in column order, with
    // annuity (field 10) given converted. The statement is prepared at the
    // first row; false also when it cannot be.
    bool insertHeader(const QString &dataSet, const QStringList &fields, double annuity);
    // One Details row, likewise. A shift without a readable date is not stored.
    bool insertDetail(const QString &dataSet, const ImportDetailRow &row);
    // Stores the rows still waiting in a batch: call before the commit.
    bool flush();
    // The database's reason for the last failed insert; empty when there is none.
    QString lastError() const;
    // Releases the statements, as a commit or rollback needs.
    void finish();

private:
    // Prepares *statement from text unless it already is; false when it cannot be.
    bool prepare(const QString &text, sqlite3_stmt **statement);
    bool postgresConnection();
    // Sends rows (COPY's text form) with statement and empties them.
    bool copyRows(const char *statement, QByteArray &rows);
    // One row added to the batch for COPY (a full batch of shifts is sent).
    bool copyHeader(const QString &dataSet, const QStringList &fields, double annuity);
    bool copyDetail(const QString &dataSet, const ImportDetailRow &row, QByteArrayView date);

    PaymentStore &m_store;
    const bool m_copies;   // the rows go through COPY, not prepared inserts
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_headers = nullptr;
    sqlite3_stmt *m_details = nullptr;
    pg_conn *m_pg = nullptr;
    QByteArray m_headerRows;
    QByteArray m_detailRows;
    QString m_pgError;
};
