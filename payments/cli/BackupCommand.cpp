#include "payments/cli/CliContext.h"
#include "payments/store/StoreBackup.h"

// vorpay backup FILE: the store copied to FILE with SQLite's online backup
// (safe while VorPayments or another vorpay writes to it), then the copy's
// integrity check: "ok", or one problem a line (exit 1).
int cmdBackup(CliContext &ctx, const QStringList &args)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay backup FILE\n";
        return CliUsage;
    }
    QStringList problems;
    QString error;
    if (!backupStore(ctx.store, args.first(), &problems, &error)) {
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
