#include "payments/cli/CliContext.h"

int cmdImport(CliContext &ctx, const QStringList &)
{
    ctx.err << "vorpay: the import command is not built yet\n";
    return CliFailed;
}
