#include "payments/cli/CliContext.h"
#include "payments/documents/invoice/InvoiceRun.h"

// vorpay invoices DATASET --dir DIR: the invoice run with the printer
// replaced by files: every contractor's invoice, in surname order, as
// ID_SNAME_DATASET.pdf in DIR; the path of each file written on stdout.
int cmdInvoices(CliContext &ctx, const QStringList &args)
{
    QStringList words = args;
    const QString dir = takeOption(words, QStringLiteral("--dir"));
    if (words.size() != 1 || dir.isEmpty() || words.at(0).startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay invoices DATASET --dir DIR\n";
        return CliUsage;
    }
    if (!selectDataSet(ctx, words.at(0)))
        return CliFailed;

    InvoiceRunRequest request;
    request.output = InvoiceOutput::Pdf;
    request.pdfDir = dir;
    const InvoiceRunResult result = RunInvoices(ctx.state, ctx.store, ctx.messages, request);
    for (const InvoiceRunEntry &entry : result.entries)
        if (entry.ok)
            ctx.out << entry.file << "\n";
    return result.end == InvoiceRunResult::Completed && result.failed() == 0 ? CliOk : CliFailed;
}
