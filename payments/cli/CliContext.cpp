#include "payments/cli/CliContext.h"

bool selectDataSet(CliContext &ctx, const QString &dataSet)
{
    QList<PaymentStore::DataSetRow> dataSets;
    QString error;
    if (!ctx.store.fileNames(&dataSets, &error)) {
        ctx.err << error << "\n";
        return false;
    }
    const auto found = std::find_if(dataSets.cbegin(), dataSets.cend(), [&dataSet](const auto &row) {
        return row.dataSet.compare(dataSet, Qt::CaseInsensitive) == 0;
    });
    if (found == dataSets.cend()) {
        ctx.err << "vorpay: no data set " << dataSet << "\n";
        return false;
    }
    ctx.state.CurrentDataSet = found->dataSet;
    ctx.state.CurrentLabel = found->label;
    return true;
}
