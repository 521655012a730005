#include "payments/cli/CliContext.h"

// vorpay check: the store's integrity check and the data sets stored twice.
// Prints "ok", or one problem a line (exit 1).
int cmdCheck(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.err << "Usage: vorpay check\n";
        return CliUsage;
    }
    QStringList problems;
    QString error;
    if (!ctx.store.checkProblems(&problems, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    if (problems.isEmpty()) {
        ctx.out << "ok\n";
        return CliOk;
    }
    for (const QString &problem : problems)
        ctx.out << problem << "\n";
    return CliFailed;
}
