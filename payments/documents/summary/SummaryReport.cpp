/*
 * Gives both summaries their common run: makeSummary picks one by Solo mode and prepares it, the
 * report engine drives it through the handlers setUpPage installs, and openQuery loads the rows
 * that one index then walks.
 */
#include "payments/documents/summary/SummaryReport.h"

#include "payments/documents/summary/PaymentsSummary.h"
#include "payments/documents/summary/SoloSummary.h"
#include "payments/state/MainState.h"

void SummaryReport::prepare(const MainState &state)
{
    DataSetName = state.CurrentDataSet;
    m_label = state.CurrentLabel;
    m_layoutName = state.settings.LayoutName;
    m_layoutAddress = state.settings.LayoutAddress;
    m_rules = PaymentRules::fromSettings(state.settings);
    FirstCall = true;
    report.fileName = DataSetName + QLatin1Char('_') + fileNameSuffix();
}

void SummaryReport::setUpPage(QPageLayout::Orientation orientation)
{
    report.documentTitle = QStringLiteral("Payment's Summary");
    report.pageSize = QPageSize::A4;
    report.orientation = orientation;
    report.marginLeft = report.marginTop = report.marginRight = report.marginBottom = 12.7;
    report.printIfEmpty = true;
    // Both handlers capture this, so they hold only while the summary lives; needData reaches the
    // derived class's override.
    report.beforePrint = [this] { QuickRep1BeforePrint(); };
    report.needData = [this] { return QuickRep1NeedData(); };
}

bool SummaryReport::openQuery(SummaryOrder order)
{
    m_row = 0;
    QString error;
    if (!summaryShiftRows(m_store, DataSetName, order, &m_rows, &error)) {
        // Emptied so that after a failed query pastLastRow holds at once and progressPercent gives
        // 100.
        m_rows.clear();
        report.fail(QStringLiteral("Error in query: %1").arg(summaryStatement(order)));
        return false;
    }
    return true;
}

int SummaryReport::progressPercent() const
{
    if (m_rows.isEmpty())
        return 100;
    // Multiplied before dividing: row 1 of 3 gives 33, where dividing first would give 0.
    return int(m_row * 100 / m_rows.size());
}

void SummaryReport::setText(const QString &itemName, const QString &text)
{
    if (ReportItem *item = report.item(itemName))
        item->text = text;
}

QString SummaryReport::contractorName(const SummaryShiftRow &row)
{
    return row.sname + QStringLiteral(", ") + row.fname.left(1);
}

std::unique_ptr<SummaryReport> makeSummary(const MainState &state, const PaymentStore &store)
{
    std::unique_ptr<SummaryReport> summary;
    if (state.settings.SoloMode)
        summary = std::make_unique<TSoloSummary>(store);
    else
        summary = std::make_unique<TSummary>(store);
    // Needs the finished object, because prepare calls the virtual fileNameSuffix, which a base
    // constructor could not dispatch.
    summary->prepare(state);
    return summary;
}
