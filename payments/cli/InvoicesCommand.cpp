#include "payments/cli/CliContext.h"
#include "payments/documents/invoice/InvoiceRun.h"

// vorpay invoices DATASET --dir DIR [--jobs N]: the invoice run with the
// printer replaced by files: every contractor's invoice, in surname order,
// as ID_SNAME_DATASET.pdf in DIR; the path of each file written on stdout.
// The invoices are drawn N at a time (one per core without --jobs).
int cmdInvoices(CliContext &ctx, const QStringList &args)
{
    QStringList words = args;
    const QString dir = takeOption(words, QStringLiteral("--dir"));
    int jobs = 0;
    if (!takeJobs(words, &jobs) || words.size() != 1 || dir.isEmpty()
        || words.at(0).startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay invoices DATASET --dir DIR [--jobs N]\n";
        return CliUsage;
    }
    if (!selectDataSet(ctx, words.at(0)))
        return CliFailed;

    InvoiceRunRequest request;
    request.output = InvoiceOutput::Pdf;
    request.pdfDir = dir;
    request.jobs = jobs;
    const InvoiceRunResult result = RunInvoices(ctx.state, ctx.store, ctx.messages, request);
    for (const InvoiceRunEntry &entry : result.entries)
        if (entry.ok)
            ctx.out << entry.file << "\n";
    return result.end == InvoiceRunResult::Completed && result.failed() == 0 ? CliOk : CliFailed;
}
