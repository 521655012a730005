#include "payments/cli/CliContext.h"
#include "payments/store/MailLog.h"

// vorpay history DATASET: the recorded mail attempts of a data set, oldest
// first: TIME, ID, EMAIL, RECIPIENT, OUTCOME ("sent", "failed" or
// "in-doubt"), TEXT separated by tabs.
int cmdHistory(CliContext &ctx, const QStringList &args)
{
    if (args.size() != 1 || args.at(0).startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay history DATASET\n";
        return CliUsage;
    }
    if (!selectDataSet(ctx, args.at(0)))
        return CliFailed;
    QList<MailLogEntry> entries;
    QString error;
    if (!mailHistory(ctx.store, ctx.state.CurrentDataSet, &entries, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    // The texts come from outside (payment files, mail servers' replies):
    // none may drive the terminal.
    for (const MailLogEntry &e : entries)
        ctx.out << e.time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")) << '\t' << terminalText(e.id)
                << '\t' << terminalText(e.email) << '\t' << terminalText(e.recipient) << '\t' << e.outcome << '\t'
                << terminalText(QString(e.error).replace(QLatin1Char('\n'), QLatin1Char(' '))) << '\n';
    return CliOk;
}
