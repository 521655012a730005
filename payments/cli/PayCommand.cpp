#include "payments/cli/CliContext.h"

int cmdPay(CliContext &ctx, const QStringList &)
{
    ctx.err << "vorpay: the pay command is not built yet\n";
    return CliFailed;
}
