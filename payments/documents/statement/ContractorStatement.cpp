/*
 * Builds one contractor's statement from the stored data sets. statementDataSets first pairs each
 * data set with its month; readContractorStatement turns the two named data sets into a range of
 * months and calls readLine for each data set inside it, which works out the month's pay from the
 * contractor's header row and shifts. The lines keep the month order, and both the choice of the
 * name and the default range rest on it. Columns that do not apply stay empty rather than zero,
 * through to the totals.
 */
#include "payments/documents/statement/ContractorStatement.h"

#include "payments/check/MonthData.h"
#include "payments/pay/PayFromQuery.h"
#include "payments/review/DetailRules.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/ShiftQuery.h"

#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

const StatementDataSet *findDataSet(const QList<StatementDataSet> &dataSets, const QString &name)
{
    const auto found = std::find_if(dataSets.cbegin(), dataSets.cend(), [&name](const StatementDataSet &d) {
        return d.dataSet.compare(name, Qt::CaseInsensitive) == 0;
    });
    return found == dataSets.cend() ? nullptr : &*found;
}

// One month of the contractor: the invoice's figures from the shift query,
// laid out by the summaries' line rules. False only when the store fails.
bool readLine(const PaymentStore &store, const PaymentRules &rules, const QString &id, StatementLine *line,
              QSqlRecord *header, QString *error)
{
    // findContractor returns false both for a failure and for a contractor who has no row here;
    // only the error text tells them apart. With no text the line stays marked absent, without
    // figures, and the statement goes on.
    if (!findContractor(store, line->dataSet.dataSet, id, header, error))
        return error->isEmpty();
    line->present = true;
    // Scrollable, so that the rows can be counted after the sums.
    QSqlQuery shifts(store.database());
    ShiftSums sums;
    if (!openShiftQuery(shifts, line->dataSet.dataSet, header->value(QStringLiteral("id")).toString(), error)
        || !sumShiftQuery(shifts, &sums, error))
        return false;
    // at() counts from 0, so standing on the last of five rows it gives 4 and the count is 5.
    // Without rows last() fails and the count is 0.
    line->shifts = shifts.last() ? shifts.at() + 1 : 0;

    const ContractorPayInputs inputs = contractorPayInputs(*header);
    const PaymentFigures pay = CalculatePayment(inputs, sums, rules);
    SummarySums summed;
    summed.netFees = sums.net;
    summed.superfee = sums.superfee;
    const SummaryLineFigures figures = rules.soloMode ? soloSummaryLine(pay.noSolo, inputs.annuity, summed, rules)
                                                      : paymentsSummaryLine(inputs.annuity, summed, rules);
    line->paidGross = pay.payGross;
    StatementFigures &f = line->figures;
    f.fees = figures.netFees;
    if (!rules.noSuperannuation)
        f.superannuation = figures.annuity;
    if (rules.soloMode)
        f.additional = figures.extra;
    // For a contractor paid gross the paid figure equals the fees figure, even when a
    // superannuation figure stands between them.
    f.paid = pay.payGross ? figures.netFees : figures.netPayment;
    if (rules.soloMode && !pay.noSolo)
        f.employer = figures.employer;
    return true;
}

// An empty figure leaves the total alone, and the first real one starts it from 0: empty, 120.50,
// empty, 30.00 gives 150.50. A figure of 0.00 counts, so a column of such figures totals 0.00 and
// is not blank.
void addTo(std::optional<double> &total, const std::optional<double> &figure)
{
    if (figure)
        total = total.value_or(0.0) + *figure;
}

QString monthText(const QDate &month)
{
    return QLocale(QLocale::English, QLocale::UnitedKingdom).toString(month, QStringLiteral("MMMM yyyy"));
}

} // namespace

bool statementDataSets(const PaymentStore &store, QList<StatementDataSet> *dataSets, QString *error)
{
    dataSets->clear();
    QList<DataSetMonth> months;
    QList<PaymentStore::DataSetRow> stored;
    if (!dataSetMonths(store, &months, error) || !store.fileNames(&stored, error))
        return false;
    for (const DataSetMonth &month : std::as_const(months)) {
        const auto row = std::find_if(stored.cbegin(), stored.cend(), [&month](const PaymentStore::DataSetRow &r) {
            return r.dataSet.compare(month.dataSet, Qt::CaseInsensitive) == 0;
        });
        // The name and label come from the stored row, in its own letter case; a month whose data
        // set has no such row is dropped.
        if (row != stored.cend())
            dataSets->append({row->dataSet, row->label, month.month});
    }
    return true;
}

StatementLine ContractorStatement::totals() const
{
    StatementLine total;
    for (const StatementLine &line : lines) {
        total.shifts += line.shifts;
        addTo(total.figures.fees, line.figures.fees);
        addTo(total.figures.superannuation, line.figures.superannuation);
        addTo(total.figures.additional, line.figures.additional);
        addTo(total.figures.paid, line.figures.paid);
        addTo(total.figures.employer, line.figures.employer);
    }
    return total;
}

QString ContractorStatement::rangeText() const
{
    if (fromMonth == toMonth)
        return monthText(fromMonth);
    return monthText(fromMonth) + QStringLiteral(" to ") + monthText(toMonth);
}

bool readContractorStatement(const PaymentStore &store, const PaymentRules &rules, const QString &fromDataSet,
                             const QString &toDataSet, const QString &id, ContractorStatement *statement,
                             StatementError *error)
{
    *statement = ContractorStatement();
    statement->soloMode = rules.soloMode;
    statement->superannuationOn = !rules.noSuperannuation;
    const auto fail = [error](StatementError::Kind kind, const QString &text) {
        *error = {kind, text};
        return false;
    };

    QString reason;
    QList<StatementDataSet> dataSets;
    if (!statementDataSets(store, &dataSets, &reason))
        return fail(StatementError::Store, reason);
    QDate ends[2];
    const QString names[2] = {fromDataSet, toDataSet};
    for (int i = 0; i < 2; ++i) {
        if (const StatementDataSet *found = findDataSet(dataSets, names[i])) {
            ends[i] = found->month;
            continue;
        }
        // A name missing from the dated list can still be stored, so the store's full list decides
        // between the two errors.
        QList<PaymentStore::DataSetRow> stored;
        if (!store.fileNames(&stored, &reason))
            return fail(StatementError::Store, reason);
        const bool isStored = std::any_of(stored.cbegin(), stored.cend(), [&](const PaymentStore::DataSetRow &r) {
            return r.dataSet.compare(names[i], Qt::CaseInsensitive) == 0;
        });
        if (!isStored)
            return fail(StatementError::NoDataSet, QStringLiteral("no data set %1").arg(names[i]));
        return fail(StatementError::NoMonth, QStringLiteral("data set %1 has no shift with a date").arg(names[i]));
    }
    statement->fromMonth = std::min(ends[0], ends[1]);
    statement->toMonth = std::max(ends[0], ends[1]);

    QSqlRecord latest;
    for (const StatementDataSet &dataSet : std::as_const(dataSets)) {
        // The test goes by month and not by name, so another data set of the first or last month
        // is included too.
        if (dataSet.month < statement->fromMonth || dataSet.month > statement->toMonth)
            continue;
        StatementLine line;
        line.dataSet = dataSet;
        QSqlRecord header;
        if (!readLine(store, rules, id, &line, &header, &reason))
            return fail(StatementError::Store, reason);
        // Later months overwrite earlier ones: someone present in January and February but not in
        // March is named as in February.
        if (line.present)
            latest = header;
        statement->lines.append(line);
    }
    if (latest.isEmpty())
        return fail(StatementError::NoContractor,
                    QStringLiteral("no contractor %1 in data sets %2 to %3").arg(id, fromDataSet, toDataSet));
    statement->id = latest.value(QStringLiteral("id")).toString();
    statement->name = contractorName(latest).simplified();
    return true;
}

StatementRange defaultStatementRange(const QList<StatementDataSet> &dataSets, const QString &currentDataSet)
{
    if (dataSets.isEmpty())
        return {};
    const StatementDataSet *last = findDataSet(dataSets, currentDataSet);
    if (!last)
        last = &dataSets.last();
    // Eleven months back plus the last month itself makes twelve: from January 2027 this gives
    // February 2026. The search below always finds an entry, as last is itself in the list and its
    // month is not before first.
    const QDate first = last->month.addMonths(-11);
    const auto from = std::find_if(dataSets.cbegin(), dataSets.cend(),
                                   [&first](const StatementDataSet &d) { return d.month >= first; });
    return {from->dataSet, last->dataSet};
}
