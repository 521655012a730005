#include "payments/cli/CliContext.h"

int cmdSolo(CliContext &ctx, const QStringList &)
{
    ctx.err << "vorpay: the solo command is not built yet\n";
    return CliFailed;
}
