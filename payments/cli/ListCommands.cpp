/*
 * Two read-only listings from the store, one line per row on stdout, with store errors on stderr.
 * Neither selects a data set, so ctx.state stays as it was.
 */
#include "payments/cli/CliContext.h"
#include "payments/store/ContractorList.h"

int cmdDatasets(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.err << "Usage: vorpay datasets\n";
        return CliUsage;
    }
    QList<PaymentStore::DataSetRow> rows;
    QString error;
    if (!ctx.store.fileNames(&rows, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    // The chooser sorts its entries alphabetically, ignoring case.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        // Names differing only in case, such as "may" and "MAY", compare equal here, and the
        // stable sort leaves them in the store's order.
        return a.dataSet.compare(b.dataSet, Qt::CaseInsensitive) < 0;
    });
    for (const auto &row : rows)
        ctx.out << terminalText(row.dataSet) << '\t' << terminalText(row.label) << '\n';
    return CliOk;
}

int cmdContractors(CliContext &ctx, const QStringList &args)
{
    if (args.size() != 1) {
        ctx.err << "Usage: vorpay contractors DATASET\n";
        return CliUsage;
    }
    QList<PaymentStore::ContractorRow> rows;
    QString error;
    if (!ctx.store.contractorsOf(args.first(), &rows, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    // Contractors are not sorted here: they keep the order of contractorsOf.
    for (const auto &row : rows)
        ctx.out << terminalText(contractorEntry(row.sname, row.fname, row.id)) << '\n';
    return CliOk;
}
