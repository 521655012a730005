#pragma once

#include "payments/documents/invoice/OutputInvoice.h"
#include "payments/mail/SmtpSession.h"

#include <QDateTime>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <functional>

class MessageService;
class PaymentStore;
struct MainState;

// How far a run has got, and whether the user asked it to stop: the
// progress window TfrmProgress in VorPayments, nothing in vorpay.
class InvoiceRunProgress
{
public:
    virtual ~InvoiceRunProgress() = default;
    virtual void SetProgressRange(int minimum, int maximum) = 0;
    // Before contractor value (from 0); lets windows repaint.
    virtual void SetProgressPosition(int value) = 0;
    virtual void showProgress() {}
    virtual void hideProgress() {}
    // Checked after each contractor: true ends the run there.
    virtual bool stopRequested() const { return false; }
};

// What a run does.
struct InvoiceRunRequest
{
    InvoiceOutput output = InvoiceOutput::Print;   // Print, Send or Pdf
    QStringList ids;           // only these contractors (empty: every one)
    bool failedOnly = false;   // only those whose latest mail failed or who have none
    bool includeInDoubt = false; // failedOnly: also those whose latest mail is in doubt
    QString pdfDir;            // Pdf: the folder of ID_SNAME_DATASET.pdf (made when missing)
    InvoiceScreen *screen = nullptr;             // Print
    SmtpSession::StatusCallback status;          // Send: status-line texts, credentials masked
    SmtpSession::Timeouts timeouts;              // Send
    MailMessageSource mailSource;                // Send
    std::function<QDateTime()> clock;            // MailLog times; empty: the system clock
    std::function<void()> beforeMail;            // Send: called before each contractor's mail is begun
    int jobs = 0;   // Pdf, Send: documents drawn at once (0: one per core, a Send run one fewer); 1 draws each in turn
};

// One contractor the run went through, in the run's order.
struct InvoiceRunEntry
{
    QString id;
    QString sname;
    QString email;        // the contractor's own address
    QString recipient;    // Send: the address used (the test address when set)
    QString file;         // Pdf: the file written
    bool ok = false;      // printed, written or accepted by the server
    bool inDoubt = false; // Send: the message went out whole and no answer came back
    QString error;        // why not ("" when ok)
};

struct InvoiceRunResult
{
    enum End {
        Completed,      // every contractor was gone through
        Stopped,        // the user stopped it after a contractor
        LoginFailed,    // no contractor was attempted (after "%s logging into email server")
        DatabaseError,  // a query failed (after "Database error: %s")
        SessionLost,    // the server was lost and could not be reached again
        AlreadyRunning, // another send run holds the data set; nothing was attempted
        NotApproved,    // the month needs an approval it does not have; nothing was attempted
    };
    End end = Completed;
    int planned = 0;                 // contractors the run set out to do
    QList<InvoiceRunEntry> entries;  // those it went through
    QString loginError;              // LoginFailed, SessionLost

    int succeeded() const;
    int inDoubt() const;
    int failed() const;   // neither sent nor in doubt
};

// The Headers rows a run takes, in its order (surname): every contractor of
// the data set, or those of request.ids, or with request.failedOnly those
// whose latest MailLog attempt failed or who have none; those whose latest
// attempt is in doubt only with request.includeInDoubt, else they are
// counted in *inDoubtLeftOut. False with the text to show ("Database
// error: %s" and the statement) in *error.
bool InvoiceRunContractors(const PaymentStore &store, const QString &dataSet, const InvoiceRunRequest &request,
                           QList<QSqlRecord> *rows, QString *error, int *inDoubtLeftOut = nullptr);

// What a resend says of the contractors it leaves out because their last
// mail is in doubt ("" for none).
QString inDoubtLeftOutText(int count);

// The invoice run over state.CurrentDataSet: Print (a print job per
// contractor), Send (one mail session, a mail per contractor, each attempt
// recorded in MailLog) or Pdf (a file per contractor). A Send run first
// claims the data set in the store (SendRunClaim) and shows, without
// mailing anyone, that another run holds it. Shows through
// messages the log-in failure, a database error, and in Print and Pdf runs
// each invoice's failure; a Send run shows none per contractor: the result
// lists them. When the mail session is found lost before a contractor, it
// connects again once; if that fails the rest are recorded as failed with
// the log-in error and the run ends.
// Pdf and Send runs draw the next contractors' documents on worker threads
// (request.jobs) while this thread writes, mails and records them one by
// one in the run's order: files, mails, MailLog rows, messages, progress
// and Stop come as they would from one thread.
InvoiceRunResult RunInvoices(const MainState &state, PaymentStore &store, MessageService &messages,
                             const InvoiceRunRequest &request, InvoiceRunProgress *progress = nullptr);

// "ID_SNAME_DATASET.pdf", with characters that cannot stand in a file name replaced by "_".
QString invoiceFileName(const QString &id, const QString &sname, const QString &dataSet);
// "ID_SNAME_Solo_DATASET.pdf": a contractor's GP Solo form in a folder of forms, named by the same rule.
QString soloFormFileName(const QString &id, const QString &sname, const QString &dataSet);

// The single send of the detail window: connects, mails one contractor's
// invoice (and Solo form when due) from the given Headers row and open
// shift query, records the attempt in MailLog, closes. Shows nothing. It
// claims the data set as a send run does; claimError says who holds it.
struct SingleSendResult
{
    QString claimError;      // not empty: another send run holds the data set, or the month needs an
                             // approval; nothing was attempted
    QString loginError;      // not empty: the log-in failed and nothing was attempted
    InvoiceOutcome outcome;  // otherwise: what became of the mail
    QString logError;        // not empty: the attempt could not be recorded in MailLog
};
SingleSendResult SendOneInvoice(const MainState &state, PaymentStore &store, const QSqlRecord &header,
                                QSqlQuery &shifts, const InvoiceRunRequest &request);
