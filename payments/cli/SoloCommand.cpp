#include "payments/cli/CliContext.h"
#include "payments/documents/solo/SoloForm.h"
#include "payments/pay/Money.h"
#include "payments/pay/PayFromQuery.h"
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

    // The data set must be one of the store's; its label is the form's month.
    QList<PaymentStore::DataSetRow> dataSets;
    QString error;
    if (!ctx.store.fileNames(&dataSets, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    const auto found = std::find_if(dataSets.cbegin(), dataSets.cend(), [&dataSet](const auto &row) {
        return row.dataSet.compare(dataSet, Qt::CaseInsensitive) == 0;
    });
    if (found == dataSets.cend()) {
        ctx.err << "vorpay: no data set " << dataSet << "\n";
        return CliFailed;
    }
    ctx.state.CurrentDataSet = found->dataSet;
    ctx.state.CurrentLabel = found->label;

    // The contractor's Headers row (ids compare without regard to case, as
    // the store's do).
    QSqlQuery headers(ctx.store.database());
    if (!OpenHeadersBySurname(headers, dataSet, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    QSqlRecord header;
    bool haveHeader = false;
    while (!haveHeader && headers.next()) {
        if (headers.value(QStringLiteral("id")).toString().compare(id, Qt::CaseInsensitive) == 0) {
            header = headers.record();
            haveHeader = true;
        }
    }
    if (!haveHeader) {
        ctx.err << "vorpay: no contractor " << id << " in data set " << dataSet << "\n";
        return CliFailed;
    }
    ctx.state.CurrentContractorId = header.value(QStringLiteral("id")).toString();

    QSqlQuery shifts = ShiftQuery(ctx.store, dataSet, ctx.state.CurrentContractorId, &error);
    if (!error.isEmpty()) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    const PaymentFigures figures =
        CalculatePayment(header, shifts, PaymentRules::fromSettings(ctx.state.settings), &error);
    if (!error.isEmpty()) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    recordPaymentFlags(ctx.state, figures);

    SoloAmounts amounts;
    amounts.pay = figures.superannuable;
    amounts.superannuation = figures.superannuation;
    amounts.additional = figures.additional;
    amounts.net = figures.net;
    amounts.employer = figures.employer;
    if (!FillSoloForm(pdfPath, header, amounts, ctx.state, nullptr, &error)) {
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
