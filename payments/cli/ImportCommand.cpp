#include "payments/cli/CliContext.h"
#include "payments/import/PaymentImport.h"

// vorpay import FILE [--overwrite]: the import of Load New File. Messages and
// the overwrite question go to stderr; the question is answered Yes only with
// --overwrite. On success one line to stdout:
// DATASET <tab> LABEL <tab> N contractors <tab> M shifts
int cmdImport(CliContext &ctx, const QStringList &args)
{
    QString fileName;
    bool overwrite = false;
    for (const QString &arg : args) {
        if (arg == QLatin1String("--overwrite")) {
            overwrite = true;
        } else if (arg.startsWith(QLatin1String("--")) || !fileName.isEmpty()) {
            fileName.clear();
            break;
        } else {
            fileName = arg;
        }
    }
    if (fileName.isEmpty()) {
        ctx.err << "Usage: vorpay import FILE [--overwrite]\n";
        return CliUsage;
    }

    ctx.messages.setAnswer(overwrite);
    const ImportResult result = ImportPaymentFile(fileName, ctx.state, ctx.store, ctx.messages);
    if (!result.stored)
        return CliFailed;
    ctx.out << ctx.state.CurrentDataSet << '\t' << ctx.state.CurrentLabel << '\t' << result.contractors
            << " contractors\t" << result.shifts << " shifts\n";
    return CliOk;
}
