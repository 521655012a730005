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

// Writes the invoice and, when due, the Solo form to the work folder, then
// mails them. Returns false with *reason when a file could not be written
// or a line not sent; *mailError is the server's refusal ("" when accepted).
bool sendInvoice(TfrmPrint &form, const QSqlRecord &header, const InvoiceContractor &c,
                 const PaymentFigures &figures, const MainState &state, const InvoiceTargets &targets,
                 QString *mailError, bool *inDoubt, QString *reason)
{
    if (!targets.session || !targets.folder || !targets.folder->isValid()) {
        *reason = targets.folder ? targets.folder->error() : QStringLiteral("No mail session is open.");
        return false;
    }
    const PaymentSettings &settings = state.settings;
    if (!exportReportPdf(form.report, targets.folder->invoicePath(), reason))
        return false;
    const bool soloDue = settings.SoloMode && !figures.noSolo;
    if (soloDue && !FillSoloForm(targets.folder->soloPath(), header, soloAmountsFrom(figures), state, nullptr, reason))
        return false;

    InvoiceMailRequest mail;
    mail.invoiceFile = targets.folder->invoicePath();
    mail.invoiceName = invoicePdfName(c.sname, state.CurrentDataSet);
    mail.recipient = c.email;
    mail.greetingName = c.title + QLatin1Char(' ') + c.sname;
    mail.noSolo = figures.noSolo;
    mail.soloFile = targets.folder->soloPath();
    mail.soloName = soloPdfName(c.sname, state.CurrentDataSet);
    try {
        *mailError = SendInvoiceMail(*targets.session, settings, mail, targets.mailSource, targets.beforeFinalDot,
                                     inDoubt);
    } catch (const MailError &e) {
        *reason = e.text();
        return false;
    }
    return true;
}

} // namespace

InvoiceOutcome OutputInvoice(TfrmPrint &form, const QSqlRecord &header, QSqlQuery &shifts, const MainState &state,
                             InvoiceOutput output, const InvoiceTargets &targets)
{
    InvoiceOutcome outcome;
    const auto fail = [&outcome](const QString &message, const QString &reason) {
        outcome.kind = InvoiceOutcome::Failed;
        outcome.message = message;
        outcome.reason = reason;
        return outcome;
    };

    // Before the layout: a row or query without a column the pay rules or
    // the invoice read.
    InvoiceContractor contractor;
    QString error;
    if (!invoiceContractorFrom(header, &contractor, &error))
        return fail(error, error);
    outcome.email = contractor.email;
    if (output == InvoiceOutput::Send)
        outcome.recipient = state.settings.mailRecipient(contractor.email);
    const PaymentFigures figures =
        CalculatePayment(header, shifts, PaymentRules::fromSettings(state.settings), &error);
    if (!error.isEmpty())
        return fail(error, error);

    // From the invoice's rows to the end of the output every failure is
    // "Error in query: %s" with the statement of the invoice's rows.
    const QString queryError = QStringLiteral("Error in query: %1").arg(ShiftQueryStatement());
    QList<InvoiceShiftRow> rows;
    if (!readInvoiceRows(shifts, &rows, &error))
        return fail(queryError, error);

    form.fill(contractor, figures, state, std::move(rows));
    bool ok = false;
    QString mailError;
    switch (output) {
    case InvoiceOutput::Preview:
        ok = targets.screen && targets.screen->previewInvoice(form.report, &error);
        break;
    case InvoiceOutput::Print:
        ok = targets.screen && targets.screen->printInvoice(form.report, &error);
        break;
    case InvoiceOutput::Pdf:
        ok = exportReportPdf(form.report, targets.pdfPath, &error);
        break;
    case InvoiceOutput::Send:
        ok = sendInvoice(form, header, contractor, figures, state, targets, &mailError, &outcome.inDoubt, &error);
        break;
    }
    form.restoreDesign();

    if (!ok)
        return fail(queryError, error.isEmpty() ? QStringLiteral("The invoice could not be output.") : error);
    if (!mailError.isEmpty()) {
        outcome.kind = InvoiceOutcome::MailRefused;
        outcome.reason = mailError;
        outcome.message = mailErrorMessage(mailError, QStringLiteral(" sending email to ") + contractor.email);
    }
    return outcome;
}
