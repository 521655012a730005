/*
 * Prepares the summary for the current state and previews or prints it on the printer the user has
 * chosen.
 */
#include "payments/ui/preview/SummaryCommands.h"

#include "payments/documents/summary/SummaryReport.h"
#include "payments/state/MainState.h"
#include "payments/ui/preview/PrinterChoice.h"
#include "payments/ui/preview/ReportPreview.h"
#include "payments/ui/preview/ReportPrinting.h"

#include <memory>

namespace {

std::unique_ptr<SummaryReport> summaryFor(const MainState &state, const PaymentStore &store)
{
    std::unique_ptr<SummaryReport> summary = makeSummary(state, store);
    summary->report.printerName = chosenPrinterName();
    return summary;
}

} // namespace

void previewSummary(QWidget *parent, const MainState &state, const PaymentStore &store, MessageService &messages)
{
    // Held here until previewReport() returns, because the preview works on this report by
    // reference. Its Print command uses the printer name set in summaryFor().
    const auto summary = summaryFor(state, store);
    previewReport(parent, summary->report, messages);
}

void printSummary(QWidget *, const MainState &state, const PaymentStore &store, MessageService &messages)
{
    const auto summary = summaryFor(state, store);
    printReport(summary->report, messages);
}
