/*
 * Builds a new summary for each preview or print command, solo or ordinary as the settings say,
 * and passes its report on. No summary is kept between commands, so each one reads the state and
 * the chosen printer as they are then.
 */
#include "payments/documents/preview/SummaryCommands.h"

#include "payments/documents/preview/PrinterChoice.h"
#include "payments/documents/preview/ReportPreview.h"
#include "payments/documents/preview/ReportPrinting.h"
#include "payments/documents/summary/PaymentsSummary.h"
#include "payments/documents/summary/SoloSummary.h"
#include "payments/shell/MainState.h"

#include <memory>

namespace {

std::unique_ptr<SummaryReport> summaryFor(const MainState &state, const PaymentStore &store)
{
    std::unique_ptr<SummaryReport> summary;
    if (state.settings.SoloMode)
        summary = std::make_unique<TSoloSummary>(store);
    else
        summary = std::make_unique<TSummary>(store);
    summary->prepare(state);
    // Comes after prepare(), so the shared choice replaces a name set there.
    summary->report.printerName = chosenPrinterName();
    return summary;
}

} // namespace

void previewSummary(QWidget *parent, const MainState &state, const PaymentStore &store, MessageService &messages)
{
    // Held here so that the summary outlives the call using its report.
    const auto summary = summaryFor(state, store);
    previewReport(parent, summary->report, messages);
}

void printSummary(QWidget *, const MainState &state, const PaymentStore &store, MessageService &messages)
{
    const auto summary = summaryFor(state, store);
    printReport(summary->report, messages);
}
