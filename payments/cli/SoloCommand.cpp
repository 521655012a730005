#include "payments/cli/CliContext.h"
#include "payments/documents/solo/SoloForm.h"
#include "payments/pay/CalculatePayment.h"
#include "payments/store/ShiftQuery.h"

#include <QSqlQuery>
#include <QSqlRecord>

// vorpay solo DATASET ID --pdf FILE: one contractor's GP Solo form as PDF,
// worked out and filled as the detail window's "Create Solo PDF" does.
int cmdSolo(CliContext &ctx, const QStringList &args)
{
    QStringList words = args;
    QString pdfPath;
    const int pdfAt = words.indexOf(QStringLiteral("--pdf"));
    if (pdfAt >= 0 && pdfAt + 1 < words.size()) {
        pdfPath = words.at(pdfAt + 1);
        words.remove(pdfAt, 2);
    }
    if (words.size() != 2 || pdfPath.isEmpty() || words.at(0).startsWith(QLatin1String("--"))
        || words.at(1).startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay solo DATASET ID --pdf FILE\n";
        return CliUsage;
    }
    const QString dataSet = words.at(0);
    const QString id = words.at(1);

    // Outside Solo mode the pay rules work out no employer contribution and
    // deduct at the contractor's own rate, so the figures would not be the
    // form's: VorPayments offers the form only in Solo mode, and so does this.
    if (!ctx.state.settings.SoloMode) {
        ctx.err << "vorpay: the GP Solo form is produced only in Solo mode ([DEFAULTS] Solo=1)\n";
        return CliFailed;
    }

    if (!selectDataSet(ctx, dataSet))
        return CliFailed;
    QSqlRecord header;
    QString error;
    if (!FindContractor(ctx.store, ctx.state.CurrentDataSet, id, &header, &error)) {
        if (error.isEmpty())
            ctx.err << "vorpay: no contractor " << id << " in data set " << dataSet << "\n";
        else
            ctx.err << error << "\n";
        return CliFailed;
    }
    ctx.state.CurrentContractorId = header.value(QStringLiteral("id")).toString();

    QSqlQuery shifts = ShiftQuery(ctx.store, ctx.state.CurrentDataSet, ctx.state.CurrentContractorId, &error);
    if (!error.isEmpty()) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    PaymentFigures figures;
    if (!ContractorSoloForm(pdfPath, header, shifts, ctx.state, nullptr, &error, &figures)) {
        ctx.err << error << "\n";
        return CliFailed;
    }

    const bool nhs = soloFormFor(ctx.state.settings.DefaultEmployerannuation) == SoloFormKind::NhsPensionScheme;
    ctx.out << (nhs ? "NHS Pension Scheme" : "HPSS") << " GP Solo form written to " << pdfPath << "\n";
    if (figures.noSolo)
        ctx.err << "vorpay: note: " << ctx.state.CurrentContractorId
                << " is a no-Solo contractor; the invoice run sends no form for them\n";
    return CliOk;
}
