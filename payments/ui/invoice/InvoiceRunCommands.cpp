/*
 * Starts the invoice runs for a whole data set and keeps them from overlapping. PrintAll(),
 * SendAll() and ResendFailed() each fill in a request and pass it to run(), which adds the
 * printer, status callback and timeouts, calls RunInvoices() and then shows the list of results
 * after a send. m_running is the state they share.
 */
#include "payments/ui/invoice/InvoiceRunCommands.h"

#include "common/messages/MessageService.h"
#include "payments/state/MainState.h"
#include "payments/ui/invoice/InvoiceScreens.h"
#include "payments/ui/invoice/ProgressWindow.h"
#include "payments/ui/invoice/SendRunResultsWindow.h"

InvoiceRunCommands::InvoiceRunCommands(QWidget *parent, MainState &state, PaymentStore &store,
                                       MessageService &messages, std::function<void(const QString &)> status)
    : m_parent(parent), m_state(state), m_store(store), m_messages(messages), m_status(std::move(status)),
      m_progress(new TfrmProgress(parent))
{
}

InvoiceRunCommands::~InvoiceRunCommands() = default;   // the progress window belongs to the parent

void InvoiceRunCommands::PrintAll()
{
    InvoiceRunRequest request;
    request.output = InvoiceOutput::Print;
    run(request);
}

void InvoiceRunCommands::SendAll()
{
    InvoiceRunRequest request;
    request.output = InvoiceOutput::Send;
    run(request);
}

void InvoiceRunCommands::ResendFailed()
{
    // Tested here as well as in run(), so that nobody is asked about a resend that would then be
    // ignored.
    if (m_running)
        return;
    InvoiceRunRequest request;
    request.output = InvoiceOutput::Send;
    request.failedOnly = true;
    QList<QSqlRecord> contractors;
    QString error;
    int inDoubt = 0;
    // The list serves only to count the contractors for the question; run() gets the request, not
    // the list. Those in doubt are counted apart: with none to resend and 2 in doubt, the text
    // about the 2 is shown, not that every invoice has been sent.
    if (!InvoiceRunContractors(m_store, m_state.CurrentDataSet, request, &contractors, &error, &inDoubt)) {
        m_messages.showMessage(error);
        return;
    }
    const QString leftOut = inDoubtLeftOutText(inDoubt);
    if (contractors.isEmpty()) {
        m_messages.showMessage(inDoubt == 0 ? QStringLiteral("Every Pro-Forma of this data set has been sent.")
                                            : leftOut);
        return;
    }
    QString question =
        contractors.size() == 1
            ? QStringLiteral("Resend the Pro Forma Invoice to the 1 contractor whose last email failed or was never sent?")
            : QStringLiteral("Resend Pro Forma Invoices to the %1 contractors whose last email failed or was never sent?")
                  .arg(contractors.size());
    if (inDoubt > 0)
        question += QStringLiteral("\n\n") + leftOut;
    if (!m_messages.askYesNo(question))
        return;
    run(request);
}

void InvoiceRunCommands::run(InvoiceRunRequest request)
{
    if (m_running)
        return;
    // Declared outside the if because request.screen may point to it for the whole of
    // RunInvoices().
    PrinterInvoiceScreen printer(m_parent, m_messages);
    if (request.output == InvoiceOutput::Print) {
        // A screen set by setScreen() needs no installed printer, so the check is skipped for it.
        if (!m_screenOverride && !invoicePrinterAvailable(m_messages))
            return;
        request.screen = m_screenOverride ? m_screenOverride : &printer;
    }
    request.status = m_status;
    request.timeouts = m_timeouts;

    // The progress window handles events during a run, so a menu command can get back in here; the
    // flag makes that second call return at once.
    m_running = true;
    const InvoiceRunResult result = RunInvoices(m_state, m_store, m_messages, request, m_progress);
    m_running = false;

    // The list is shown only where a send run has something to list. A database error after 3
    // entries still shows those 3; one before the first entry shows no list.
    const bool sent = request.output == InvoiceOutput::Send;
    if (sent && result.end != InvoiceRunResult::LoginFailed && result.end != InvoiceRunResult::AlreadyRunning
        && result.end != InvoiceRunResult::NotApproved
        && !(result.end == InvoiceRunResult::DatabaseError && result.entries.isEmpty())) {
        SendRunResultsWindow results(result, m_messages, m_parent);
        results.exec();
    }
}
