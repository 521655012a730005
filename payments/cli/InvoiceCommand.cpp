/*
 * Produces a single invoice by narrowing down from data set to contractor to shifts, then hands
 * header and shifts to OutputInvoice. Each lookup relies on the current ids that the one before it
 * left in ctx.state, so their order matters. The first failure ends the command; stdout gets the
 * PDF's path only on success.
 */
#include "payments/cli/CliContext.h"
#include "payments/documents/invoice/OutputInvoice.h"
#include "payments/store/ShiftQuery.h"

#include <QSqlQuery>
#include <QSqlRecord>

// vorpay invoice DATASET ID --pdf FILE: one contractor's invoice as PDF, in
// the layout the settings choose (pro-forma or standard).
int cmdInvoice(CliContext &ctx, const QStringList &args)
{
    QStringList words = args;
    const QString pdfPath = takeOption(words, QStringLiteral("--pdf"));
    if (words.size() != 2 || pdfPath.isEmpty() || words.at(0).startsWith(QLatin1String("--"))
        || words.at(1).startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay invoice DATASET ID --pdf FILE\n";
        return CliUsage;
    }
    if (!selectDataSet(ctx, words.at(0)))
        return CliFailed;
    QSqlRecord header;
    if (!selectContractor(ctx, words.at(0), words.at(1), &header))
        return CliFailed;
    QString error;
    // Both keys are the stored spellings, which may differ in case from the words typed.
    QSqlQuery shifts = shiftQuery(ctx.store, ctx.state.CurrentDataSet, ctx.state.CurrentContractorId, &error);
    if (!error.isEmpty()) {
        ctx.err << "Database error: " << shiftQueryStatement() << "\n";
        return CliFailed;
    }
    TfrmPrint form;
    InvoiceTargets targets;
    targets.pdfPath = pdfPath;
    const InvoiceOutcome outcome = OutputInvoice(form, header, shifts, ctx.state, InvoiceOutput::Pdf, targets);
    if (!outcome.ok()) {
        ctx.err << outcome.message << "\n";
        // The reason is added only where it differs, so the same text is not printed twice.
        if (outcome.reason != outcome.message)
            ctx.err << outcome.reason << "\n";
        return CliFailed;
    }
    ctx.out << pdfPath << "\n";
    return CliOk;
}
