#pragma once

#include "payments/documents/invoice/InvoiceMail.h"
#include "payments/documents/invoice/InvoiceReport.h"
#include "payments/documents/solo/SoloFields.h"

#include <QByteArray>
#include <QString>

#include <functional>

class InvoiceWorkFolder;
class QSqlQuery;
class QSqlRecord;
class Report;
class SmtpSession;
struct MainState;

// Where an invoice goes.
enum class InvoiceOutput {
    Preview,   // the preview window (needs an InvoiceScreen)
    Print,     // the chosen printer (needs an InvoiceScreen)
    Send,      // PDF in the work folder, mailed over the open session
    Pdf,       // a PDF file of the caller's (vorpay)
};

// Preview and printing live in the windows library; the invoice run
// reaches them through this.
class InvoiceScreen
{
public:
    virtual ~InvoiceScreen() = default;
    // Shows the report in the preview window; returns when it closes.
    virtual bool previewInvoice(Report &report, QString *error) = 0;
    // Prints the report on the chosen printer.
    virtual bool printInvoice(Report &report, QString *error) = 0;
};

// What OutputInvoice needs besides the contractor: the output's targets.
struct InvoiceTargets
{
    InvoiceScreen *screen = nullptr;     // Preview, Print
    SmtpSession *session = nullptr;      // Send: open and logged in
    InvoiceWorkFolder *folder = nullptr; // Send: the working files
    MailMessageSource mailSource;        // Send: clock and boundary randomness
    QString pdfPath;                     // Pdf
    // Send: runs just before the message is complete at the server (the
    // mail log's pending row); a text it returns leaves the mail unsent.
    std::function<QString()> beforeFinalDot;
};

// What became of one invoice.
struct InvoiceOutcome
{
    enum Kind {
        Done,        // shown, printed, written or accepted by the server
        Failed,      // the invoice, the Solo form or the mail could not be made or written
        MailRefused, // the server refused the mail
    };
    Kind kind = Done;
    QString message;     // the text for the user: "Error in query: %s" or "%s sending email to %s"
    QString reason;      // the failure's own text (the mail error, the file or print error)
    QString email;       // the contractor's address
    QString recipient;   // Send: the address the mail was given to (the test address when set)
    bool inDoubt = false; // Send, MailRefused: the message went out whole and no answer came back

    bool ok() const { return kind == Done; }
};

// The attachment names of a contractor's mail.
QString invoicePdfName(const QString &sname, const QString &dataSet);   // sname_DATASET.pdf
QString soloPdfName(const QString &sname, const QString &dataSet);      // sname_Solo_DATASET.pdf

// OutputInvoice: one contractor's invoice.
//   form    the invoice report, reused from call to call;
//   header  the contractor's Headers row;
//   shifts  the contractor's open shift query, not forward-only; read from
//           its first row and left on its first row;
//   state   settings, CurrentDataSet and CurrentLabel.
// Works out the pay (CalculatePayment), lays out the invoice and outputs it.
// In Send mode writes the invoice to the work folder, in Solo mode for a
// contractor due one also the Solo form, and mails both with
// SendInvoiceMail. Shows nothing: the outcome says what the user is to be
// told, and the caller decides whether to show it (a send run records it
// instead). A contractor row or shift query that lacks a column the pay
// rules or the layout read gives Failed with that column named.
InvoiceOutcome OutputInvoice(TfrmPrint &form, const QSqlRecord &header, QSqlQuery &shifts, const MainState &state,
                             InvoiceOutput output, const InvoiceTargets &targets);

// The same in three steps, for a run that draws its documents on worker
// threads (Pdf and Send only; OutputInvoice is these three in a row):
//
// prepareInvoice, on the thread of the store: reads the row and the shift
// query and works out the pay. Its outcome is Failed when they cannot be
// read; nothing is then to be drawn.
struct PreparedInvoice
{
    InvoiceContractor contractor;
    PaymentFigures figures;
    QList<InvoiceShiftRow> rows;
    bool soloDue = false;    // Send in Solo mode, not a no-Solo contractor: the form goes along
    SoloContractor solo;     // soloDue: the form's contractor
    QString soloError;       // soloDue: why the form cannot be made from the row
    InvoiceOutcome outcome;
};
PreparedInvoice prepareInvoice(const QSqlRecord &header, QSqlQuery &shifts, const MainState &state,
                               InvoiceOutput output);

// drawInvoicePdfs, on any thread: the invoice and (soloDue) the Solo form as
// PDF bytes. Reads nothing but its arguments.
struct InvoicePdfs
{
    QByteArray invoice;
    QString invoiceError;   // not empty: the invoice could not be drawn
    QByteArray solo;
    QString soloError;
};
InvoicePdfs drawInvoicePdfs(const PreparedInvoice &invoice, const MainState &state);

// finishInvoice, on the thread of the store and the session: writes the
// files (Pdf: targets.pdfPath; Send: the work folder) and mails them, and
// gives the outcome OutputInvoice gives.
InvoiceOutcome finishInvoice(const PreparedInvoice &invoice, const InvoicePdfs &pdfs, const MainState &state,
                             InvoiceOutput output, const InvoiceTargets &targets);
