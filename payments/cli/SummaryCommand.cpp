#include "payments/cli/CliContext.h"

int cmdSummary(CliContext &ctx, const QStringList &)
{
    ctx.err << "vorpay: the summary command is not built yet\n";
    return CliFailed;
}
