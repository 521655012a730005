/*
 * Carries out print, preview and send for a single contractor's invoice and turns each outcome
 * into messages and a bool. Print and preview share showOnScreen() and differ in the output asked
 * for and in the printer check made first. Send goes through SendOneInvoice() instead, which needs
 * the store as well.
 */
#include "payments/ui/invoice/InvoiceCommands.h"

#include "common/messages/MessageService.h"
#include "payments/documents/invoice/InvoiceRun.h"
#include "payments/state/MainState.h"
#include "payments/ui/invoice/InvoiceScreens.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// targets holds only a pointer to screen, so both live on this stack frame until OutputInvoice()
// has returned.
bool showOnScreen(const InvoiceCommandContext &ctx, const QSqlRecord &header, QSqlQuery &shifts,
                  InvoiceOutput output)
{
    PrinterInvoiceScreen screen(ctx.parent, ctx.messages);
    InvoiceTargets targets;
    targets.screen = &screen;
    TfrmPrint form;
    const InvoiceOutcome outcome = OutputInvoice(form, header, shifts, ctx.state, output, targets);
    if (!outcome.ok())
        ctx.messages.showMessage(outcome.message);
    return outcome.ok();
}

} // namespace

bool PrintInvoice(const InvoiceCommandContext &ctx, const QSqlRecord &header, QSqlQuery &shifts)
{
    // Without a printer the report would fail as a query error would.
    if (!invoicePrinterAvailable(ctx.messages, QStringLiteral("The invoice was not printed.")))
        return false;
    return showOnScreen(ctx, header, shifts, InvoiceOutput::Print);
}

bool PreviewInvoice(const InvoiceCommandContext &ctx, const QSqlRecord &header, QSqlQuery &shifts)
{
    return showOnScreen(ctx, header, shifts, InvoiceOutput::Preview);
}

bool SendInvoice(const InvoiceCommandContext &ctx, const QSqlRecord &header, QSqlQuery &shifts)
{
    InvoiceRunRequest request;
    request.output = InvoiceOutput::Send;
    request.status = ctx.status;
    const SingleSendResult result = SendOneInvoice(ctx.state, ctx.store, header, shifts, request);
    // A claim or login error ends the command here, before result.outcome is looked at, so the
    // user gets one message and not a second about the mail.
    if (!result.claimError.isEmpty()) {
        ctx.messages.showMessage(result.claimError);
        return false;
    }
    if (!result.loginError.isEmpty()) {
        ctx.messages.showMessage(mailErrorMessage(result.loginError, QStringLiteral(" logging into email server")));
        return false;
    }
    if (result.outcome.ok())
        ctx.messages.showMessage(
            QStringLiteral("Email with Pro Forma attachment sent to: %1").arg(result.outcome.email));
    else
        ctx.messages.showMessage(result.outcome.message);
    // A failed log entry is reported on top of the outcome but does not change the return value: a
    // mail that went out still gives true.
    if (!result.logError.isEmpty())
        ctx.messages.showMessage(QStringLiteral("The mail log could not be written: %1").arg(result.logError));
    return result.outcome.ok();
}
