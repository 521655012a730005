/*
 * Turns a command line into one summary report, laid out once so that the PDF and the optional CSV
 * come from the same layout. Bad arguments return CliUsage before the store is read; a later check
 * that fails returns CliFailed at once.
 */
#include "payments/cli/CliContext.h"

#include "payments/documents/report/ReportOutput.h"
#include "payments/documents/summary/SummaryReport.h"

#include <memory>

// vorpay summary DATASET --pdf FILE [--csv FILE]: the summary that Summary
// Preview shows (the Solo summary in Solo mode), as PDF and CSV of one run.
int cmdSummary(CliContext &ctx, const QStringList &args)
{
    QString dataSet, pdfPath, csvPath;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An option in last place has no value to take, so "summary X --pdf" ends in the error
        // branch, as does a second data set name.
        if ((a == QLatin1String("--pdf") || a == QLatin1String("--csv")) && i + 1 < args.size())
            (a == QLatin1String("--pdf") ? pdfPath : csvPath) = args[++i];
        else if (!a.startsWith(QLatin1String("--")) && dataSet.isEmpty())
            dataSet = a;
        else {
            ctx.err << "vorpay: unexpected argument " << a << "\n";
            return CliUsage;
        }
    }
    if (dataSet.isEmpty() || pdfPath.isEmpty()) {
        ctx.err << "Usage: vorpay summary DATASET --pdf FILE [--csv FILE]\n";
        return CliUsage;
    }

    QList<PaymentStore::ContractorRow> contractors;
    QString error;
    if (!ctx.store.contractorsOf(dataSet, &contractors, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    if (contractors.isEmpty()) {
        // What the menu says when no data set with contractors is open.
        ctx.messages.showMessage(QStringLiteral("Please open a file before printing"));
        return CliFailed;
    }
    QString label;
    if (!ctx.store.labelOf(dataSet, &label, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    // makeSummary is given no data set name, only the state and the store, so both fields must be
    // set before it runs.
    ctx.state.CurrentDataSet = dataSet;
    ctx.state.CurrentLabel = label;

    const std::unique_ptr<SummaryReport> summary = makeSummary(ctx.state, ctx.store);

    const ReportLayout layout = layoutReport(summary->report);
    if (!layout.ok()) {
        ctx.messages.showMessage(layout.failure);
        return CliFailed;
    }
    if (!writeLayoutPdf(layout, pdfPath, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    // The PDF is already written here, so a CSV failure leaves it in place although the command
    // fails.
    if (!csvPath.isEmpty() && !writeLayoutCsv(layout, csvPath, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    return CliOk;
}
