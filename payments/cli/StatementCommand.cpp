#include "payments/cli/CliContext.h"

#include "payments/documents/report/ReportOutput.h"
#include "payments/documents/statement/StatementReport.h"

// vorpay statement DATASET_FROM DATASET_TO ID --pdf FILE [--csv FILE]: the
// statement that Print > Statement... of the detail window previews, as PDF
// and CSV of one run.
int cmdStatement(CliContext &ctx, const QStringList &args)
{
    QStringList words;
    QString pdfPath, csvPath;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if ((a == QLatin1String("--pdf") || a == QLatin1String("--csv")) && i + 1 < args.size())
            (a == QLatin1String("--pdf") ? pdfPath : csvPath) = args[++i];
        else if (!a.startsWith(QLatin1String("--")) && words.size() < 3)
            words << a;
        else {
            ctx.err << "vorpay: unexpected argument " << a << "\n";
            ctx.err << "Usage: vorpay statement DATASET_FROM DATASET_TO ID --pdf FILE [--csv FILE]\n";
            return CliUsage;
        }
    }
    if (words.size() != 3 || pdfPath.isEmpty()) {
        ctx.err << "Usage: vorpay statement DATASET_FROM DATASET_TO ID --pdf FILE [--csv FILE]\n";
        return CliUsage;
    }

    ContractorStatement statement;
    StatementError error;
    if (!readContractorStatement(ctx.store, PaymentRules::fromSettings(ctx.state.settings), words[0], words[1],
                                 words[2], &statement, &error)) {
        // The store's reason as the other commands print it; what is not
        // found as "vorpay: no data set NAME".
        ctx.err << (error.kind == StatementError::Store ? QString() : QStringLiteral("vorpay: ")) << error.text
                << "\n";
        return CliFailed;
    }

    StatementReport document(statement, ctx.state.settings);
    const ReportLayout layout = layoutReport(document.report);
    QString failure;
    if (!writeLayoutPdf(layout, pdfPath, &failure) || (!csvPath.isEmpty() && !writeLayoutCsv(layout, csvPath, &failure))) {
        ctx.err << failure << "\n";
        return CliFailed;
    }
    return CliOk;
}
