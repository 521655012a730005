/*
 * Turns one contractor's Headers row and shift query into an invoice that is previewed, printed,
 * saved or mailed. Saving and mailing pass through three stages that hand on plain values: the pay
 * is worked out from the database rows, the documents are drawn to bytes in memory, and the bytes
 * are written and perhaps mailed. A failure is carried along in the values, so the stages after it
 * have nothing to do. Preview and print share the first stage, then fill the caller's form and
 * hand its report to the screen.
 */
#include "payments/documents/invoice/OutputInvoice.h"

#include "payments/documents/invoice/InvoiceWorkFolder.h"
#include "payments/documents/report/ReportOutput.h"
#include "payments/documents/solo/SoloForm.h"
#include "payments/mail/SmtpSession.h"
#include "payments/pay/PayFromQuery.h"
#include "payments/state/MainState.h"
#include "payments/store/ShiftQuery.h"

#include <QSqlQuery>
#include <QSqlRecord>

QString invoicePdfName(const QString &sname, const QString &dataSet)
{
    return sname + QLatin1Char('_') + dataSet + QStringLiteral(".pdf");
}

QString soloPdfName(const QString &sname, const QString &dataSet)
{
    return sname + QStringLiteral("_Solo_") + dataSet + QStringLiteral(".pdf");
}

namespace {

// Works on a copy, so what the outcome already holds, such as the addresses and inDoubt, stays in
// the failed one.
InvoiceOutcome failed(InvoiceOutcome outcome, const QString &message, const QString &reason)
{
    outcome.kind = InvoiceOutcome::Failed;
    outcome.message = message;
    outcome.reason = reason;
    return outcome;
}

// From the invoice's rows to the end of the output every failure is
// "Error in query: %s" with the statement of the invoice's rows.
QString queryErrorText()
{
    return QStringLiteral("Error in query: %1").arg(shiftQueryStatement());
}

// Writes the drawn invoice and, when due, the Solo form to the work folder,
// then mails them. Returns false with *reason when a file could not be made
// or written or a line not sent; *mailError is the server's refusal (""
// when accepted).
bool sendInvoice(const PreparedInvoice &invoice, const InvoicePdfs &pdfs, const MainState &state,
                 const InvoiceTargets &targets, QString *mailError, bool *inDoubt, QString *reason)
{
    if (!targets.session || !targets.folder || !targets.folder->isValid()) {
        *reason = targets.folder ? targets.folder->error() : QStringLiteral("No mail session is open.");
        return false;
    }
    // A drawing error surfaces only here, since drawInvoicePdfs can do no more than store it.
    // Nothing has been written or mailed yet.
    if (!pdfs.invoiceError.isEmpty()) {
        *reason = pdfs.invoiceError;
        return false;
    }
    if (!InvoiceWorkFolder::write(targets.folder->invoicePath(), pdfs.invoice, reason))
        return false;
    // A form that is due but could not be made stops the whole mail; the invoice does not go
    // without it. The row's own error is looked at first, because drawInvoicePdfs then skips the
    // form and leaves pdfs.soloError empty.
    if (invoice.soloDue) {
        const QString soloError = !invoice.soloError.isEmpty() ? invoice.soloError : pdfs.soloError;
        if (!soloError.isEmpty()) {
            *reason = soloError;
            return false;
        }
        if (!InvoiceWorkFolder::write(targets.folder->soloPath(), pdfs.solo, reason))
            return false;
    }

    const InvoiceContractor &c = invoice.contractor;
    InvoiceMailRequest mail;
    mail.invoiceFile = targets.folder->invoicePath();
    mail.invoiceName = invoicePdfName(c.sname, state.CurrentDataSet);
    mail.recipient = c.email;
    mail.greetingName = c.title + QLatin1Char(' ') + c.sname;
    mail.noSolo = invoice.figures.noSolo;
    mail.soloFile = targets.folder->soloPath();
    mail.soloName = soloPdfName(c.sname, state.CurrentDataSet);
    try {
        *mailError = SendInvoiceMail(*targets.session, state.settings, mail, targets.mailSource,
                                     targets.beforeFinalDot, inDoubt);
    } catch (const MailError &e) {
        *reason = e.text();
        return false;
    }
    // True even when the server refused the mail: the refusal is in *mailError, and finishInvoice
    // tells the two apart by it.
    return true;
}

} // namespace

PreparedInvoice prepareInvoice(const QSqlRecord &header, QSqlQuery &shifts, const MainState &state,
                               InvoiceOutput output)
{
    PreparedInvoice invoice;
    InvoiceOutcome &outcome = invoice.outcome;
    // Before the layout: a row or query without a column the pay rules or
    // the invoice read.
    QString error;
    if (!invoiceContractorFrom(header, &invoice.contractor, &error)) {
        outcome = failed(outcome, error, error);
        return invoice;
    }
    // Filled in before the pay is worked out, so a later failure still carries the addresses.
    outcome.email = invoice.contractor.email;
    if (output == InvoiceOutput::Send)
        outcome.recipient = state.settings.mailRecipient(invoice.contractor.email);
    invoice.figures = CalculatePayment(header, shifts, PaymentRules::fromSettings(state.settings), &error);
    // The figures come back either way; only a text in error tells that they cannot be used.
    if (!error.isEmpty()) {
        outcome = failed(outcome, error, error);
        return invoice;
    }
    // From here on the message is the shift query's statement and the actual cause goes into
    // reason. The two failures above use one text for both.
    if (!readInvoiceRows(shifts, &invoice.rows, &error)) {
        outcome = failed(outcome, queryErrorText(), error);
        return invoice;
    }
    invoice.soloDue = output == InvoiceOutput::Send && state.settings.SoloMode && !invoice.figures.noSolo;
    // A failure here leaves the outcome as it is. It waits in soloError until sendInvoice, which
    // makes it the reason the mail is not sent.
    if (invoice.soloDue)
        soloContractorFrom(header, &invoice.solo, &invoice.soloError);
    return invoice;
}

InvoicePdfs drawInvoicePdfs(const PreparedInvoice &invoice, const MainState &state)
{
    InvoicePdfs pdfs;
    // The empty result is never written out, because finishInvoice checks the same outcome first.
    if (!invoice.outcome.ok())
        return pdfs;
    {
        // A report of its own: the form's handlers read its own rows.
        TfrmPrint form;
        form.fill(invoice.contractor, invoice.figures, state, invoice.rows);
        // A failed drawing must leave a text: finishInvoice and sendInvoice look only at
        // invoiceError, and without one they would write the bytes as if they were a finished PDF.
        if (!layoutPdfBytes(layoutReport(form.report), &pdfs.invoice, &pdfs.invoiceError)
            && pdfs.invoiceError.isEmpty())
            pdfs.invoiceError = QStringLiteral("The invoice could not be output.");
    }
    // Skipped once the invoice has failed, as sendInvoice gives up on that error before it comes
    // to the form.
    if (invoice.soloDue && invoice.soloError.isEmpty() && pdfs.invoiceError.isEmpty())
        soloFormPdf(invoice.solo, soloAmountsFrom(invoice.figures), state, &pdfs.solo, &pdfs.soloError);
    return pdfs;
}

InvoiceOutcome finishInvoice(const PreparedInvoice &invoice, const InvoicePdfs &pdfs, const MainState &state,
                             InvoiceOutput output, const InvoiceTargets &targets)
{
    InvoiceOutcome outcome = invoice.outcome;
    if (!outcome.ok())
        return outcome;
    // Stays false for an output that is neither Pdf nor Send, so such a call ends as Failed.
    bool ok = false;
    QString error;
    QString mailError;
    if (output == InvoiceOutput::Pdf) {
        if (!pdfs.invoiceError.isEmpty())
            error = pdfs.invoiceError;
        else
            ok = writePdfBytes(pdfs.invoice, targets.pdfPath, &error);
    } else if (output == InvoiceOutput::Send) {
        ok = sendInvoice(invoice, pdfs, state, targets, &mailError, &outcome.inDoubt, &error);
    }
    if (!ok)
        return failed(outcome, queryErrorText(),
                      error.isEmpty() ? QStringLiteral("The invoice could not be output.") : error);
    // Reached with ok true. If mailError is "550 refused", the kind becomes MailRefused and the
    // reason "550 refused", while the message adds the contractor's address. An empty mailError
    // leaves the outcome at Done.
    if (!mailError.isEmpty()) {
        outcome.kind = InvoiceOutcome::MailRefused;
        outcome.reason = mailError;
        outcome.message = mailErrorMessage(mailError, QStringLiteral(" sending email to ") + invoice.contractor.email);
    }
    return outcome;
}

InvoiceOutcome OutputInvoice(TfrmPrint &form, const QSqlRecord &header, QSqlQuery &shifts, const MainState &state,
                             InvoiceOutput output, const InvoiceTargets &targets)
{
    const PreparedInvoice invoice = prepareInvoice(header, shifts, state, output);
    // Draws on the calling thread and leaves the caller's form untouched, since drawInvoicePdfs
    // makes its own.
    if (output == InvoiceOutput::Pdf || output == InvoiceOutput::Send)
        return finishInvoice(invoice, drawInvoicePdfs(invoice, state), state, output, targets);
    if (!invoice.outcome.ok())
        return invoice.outcome;

    form.fill(invoice.contractor, invoice.figures, state, invoice.rows);
    QString error;
    // Only Preview and Print get this far. Without a screen the result is false and error stays
    // empty, so the general sentence below becomes the reason.
    const bool ok = output == InvoiceOutput::Preview ? targets.screen && targets.screen->previewInvoice(form.report, &error)
                                                     : targets.screen && targets.screen->printInvoice(form.report, &error);
    // Comes before the result is looked at, so the form, which is reused for the next contractor,
    // is restored after a failed output too.
    form.restoreDesign();
    if (!ok)
        return failed(invoice.outcome, queryErrorText(),
                      error.isEmpty() ? QStringLiteral("The invoice could not be output.") : error);
    return invoice.outcome;
}
