/*
 * Prints the Solo summary: a line per contractor, a subtotal after each pct group and a line of
 * grand totals. Item names are built from a prefix and a column suffix, so the two column tables
 * drive layout, filling and totals alike. Each call of QuickRep1NeedData sums one contractor's
 * rows, adds the result to both sets of totals, then looks at the row the query has reached to
 * decide whether the group ends. This needs the rows ordered by pct, with each contractor's rows
 * together.
 */
#include "payments/documents/summary/SoloSummary.h"

#include "payments/pay/Money.h"

namespace {

using namespace LayoutNames;
using namespace ReportFonts;

// The columns, left to right: item name suffix and the right edge of the
// amounts (the name stands left-aligned at 0).
struct Column
{
    const char *suffix;
    double rightEdge;
};
// A right edge of 0.0 also marks a column as left-aligned in lineItems. Name and Total have no
// entry in kAmountColumns and are filled separately.
const Column kColumns[] = {
    {"Name", 0.0},           {"Fees", 59.4},        {"Adjustments", 88.4}, {"NetFees", 111.5},
    {"Superannuable", 136.9}, {"Annuity", 163.6},    {"Extra", 181.7},      {"NetPayment", 212.1},
    {"Employer", 239.8},      {"Total", 270.4},
};

// The amounts of a line in the order of the totals, and the column of each.
using Amount = TSoloSummary::Amount;
struct AmountColumn
{
    Amount amount;
    const char *suffix;
};
// Each suffix must also stand in kColumns, for the line items are made from that table and looked
// up by these names. An amount missing here would be summed but not printed in its own column.
const AmountColumn kAmountColumns[] = {
    {TSoloSummary::Fees, "Fees"},          {TSoloSummary::Adjustments, "Adjustments"},
    {TSoloSummary::NetFees, "NetFees"},    {TSoloSummary::Superannuable, "Superannuable"},
    {TSoloSummary::Annuity, "Annuity"},    {TSoloSummary::Extra, "Extra"},
    {TSoloSummary::NetPayment, "NetPayment"}, {TSoloSummary::Employer, "Employer"},
};

// The last column: what the service pays in for the contractor.
double contributionsTotal(const TSoloSummary::Amounts &a)
{
    // With 60.00, 15.00 and 140.00 the total is 215.00; the net payment is not part of it.
    return a[TSoloSummary::Annuity] + a[TSoloSummary::Extra] + a[TSoloSummary::Employer];
}

// Two-line headings: the first line at 0, the second at 4.0 underlined.
const LayoutRow kPageHeader[] = {
    {"lblHeading", Text, 3.6, 0.0, C, Title, nullptr, true},
};
const LayoutRow kTitleBand[] = {
    {"lblLayoutName", Text, 0.0, 0.0, C, Name, nullptr, true},
    {"lblLayoutAddress", Text, 7.9, 0.0, C, Address, nullptr, true},
};
const LayoutRow kColumnHeader[] = {
    {"hdrSuperannuable1", Text, 0.0, 136.2, R, Bold, "Superannuable"},
    {"hdrExtra1", Text, 0.0, 172.4, L, Bold, "Extra"},
    {"hdrEmployer1", Text, 0.0, 237.9, R, Bold, "Employer"},
    {"hdrName", Text, 4.0, 0.0, L, BoldUnderlined, "Name"},
    {"hdrFees", Text, 4.0, 50.8, L, BoldUnderlined, "Fees"},
    {"hdrAdjustments", Text, 4.0, 66.2, L, BoldUnderlined, "Adjustments"},
    {"hdrNetFees", Text, 4.0, 95.4, L, BoldUnderlined, "Net Fees"},
    {"hdrSuperannuable2", Text, 4.0, 127.0, L, BoldUnderlined, "Fees"},
    {"hdrAnnuity", Text, 4.0, 149.9, L, BoldUnderlined, "Annuity"},
    {"hdrExtra2", Text, 4.0, 168.0, L, BoldUnderlined, "Annuity"},
    {"hdrNetPayment", Text, 4.0, 189.2, L, BoldUnderlined, "Net Payment"},
    {"hdrEmployer2", Text, 4.0, 238.9, R, BoldUnderlined, "Contribution"},
    {"hdrTotal", Text, 4.0, 270.4, R, BoldUnderlined, "Total"},
};
const LayoutRow kPageFooter[] = {
    {"QRSysData2", ItemKind::SystemDate, 6.2, 0.0, L, Plain, nullptr},
    {"QRSysData1", ItemKind::PageNumber, 6.2, 269.2, R, Plain, nullptr},
};

// One line of the ten columns: prefix "lbl" (contractor), "sub" (subtotal)
// or "QRT" (grand totals).
QList<ReportItem> lineItems(const char *prefix, double top, const ReportFont &font)
{
    QList<ReportItem> list;
    for (const Column &c : kColumns) {
        const QByteArray name = QByteArray(prefix) + c.suffix;
        list.append(makeItem({name.constData(), Text, top, c.rightEdge, c.rightEdge > 0.0 ? R : L, font, nullptr}));
    }
    return list;
}

} // namespace

TSoloSummary::TSoloSummary(const PaymentStore &store) : SummaryReport(store)
{
    setUpPage(QPageLayout::Landscape);
    report.setBand(BandKind::PageHeader, 16.2, makeItems(kPageHeader));
    report.setBand(BandKind::Title, 24.3, makeItems(kTitleBand));
    report.setBand(BandKind::ColumnHeader, 12.4, makeItems(kColumnHeader));
    // The band holds two lines, the contractor's at 0.0 and the subtotal's at 7.5. It starts at
    // the height of one; QuickRep1NeedData sets the height again for each contractor.
    report.setBand(BandKind::Detail, kOneLineHeight, lineItems("lbl", 0.0, Plain) + lineItems("sub", 7.5, Bold));
    report.setBand(BandKind::Summary, 10.2, lineItems("QRT", 2.5, Bold));
    report.setBand(BandKind::PageFooter, 10.2, makeItems(kPageFooter));

    // The grand totals line: "Total", then each amount; the superannuation
    // total prints only when superannuation is on.
    report.item(QStringLiteral("QRTName"))->text = QStringLiteral("Total");
    for (const AmountColumn &column : kAmountColumns) {
        const Amount amount = column.amount;
        bindText(report, QStringLiteral("QRT") + QLatin1String(column.suffix), [this, amount] {
            return amount == Annuity && !superannuationOn() ? QString() : formatMoney(GrandTotals[amount]);
        });
    }
    // This total is worked out from three of the amounts and has no entry of its own in
    // GrandTotals, so the loop above cannot bind it.
    bindTexts(report, {{"QRTTotal", [this] { return formatMoney(contributionsTotal(GrandTotals)); }}});
}

void TSoloSummary::fillLine(const QString &prefix, const QString &name, const Amounts &a)
{
    setText(prefix + QStringLiteral("Name"), name);
    for (const AmountColumn &column : kAmountColumns)
        setText(prefix + QLatin1String(column.suffix), formatMoney(a[column.amount]));
    setText(prefix + QStringLiteral("Total"), formatMoney(contributionsTotal(a)));
}

bool TSoloSummary::QuickRep1NeedData()
{
    if (FirstCall) {
        GrandTotals.fill(0.0);
        // A run that stopped inside a group would otherwise leave its part of a subtotal to the
        // next.
        SubTotals.fill(0.0);
        FirstCall = false;
        setText(QStringLiteral("lblHeading"), QStringLiteral("Payment's Summary for ") + m_label);
        setText(QStringLiteral("lblLayoutName"), m_layoutName);
        setText(QStringLiteral("lblLayoutAddress"), m_layoutAddress);
        if (!openQuery(SummaryOrder::ByPctThenName))
            return false;
    }
    if (pastLastRow())
        return false;

    const SummaryShiftRow &first = currentRow();
    const QString groupPct = first.pct;
    const QString key = first.id;
    const QString name = contractorName(first);
    SummarySums sums;
    bool noSolo = false;
    double annuityPercent = 0.0;
    // Only a change of id or the end of the rows stops the loop, so these rows count under the pct
    // of the first one.
    while (!pastLastRow() && currentRow().id == key) {
        const SummaryShiftRow &row = currentRow();
        // The last row read decides, as it does for the percentage. Exactly "Y" sets it; an empty
        // value or a small y does not.
        noSolo = row.nosolo == QLatin1String("Y");
        annuityPercent = row.annuity;
        sums.fees += row.Total;
        sums.superfee += row.superfee;
        sums.adjustments += row.Adjustment;
        sums.netFees += row.AdjTotal;
        nextRow();
    }
    report.setProgress(progressPercent());

    // The subtotals and totals add the figures as printed, so each is the sum
    // of the lines above it.
    const SummaryLineFigures line = soloSummaryLine(noSolo, annuityPercent, sums, m_rules);
    Amounts a{};
    a[Fees] = line.fees;
    a[Adjustments] = line.adjustments;
    a[NetFees] = line.netFees;
    a[Superannuable] = line.superannuable;
    a[Annuity] = line.annuity;
    a[Extra] = line.extra;
    a[Employer] = line.employer;
    a[NetPayment] = line.netPayment;
    // Both sets take the same amounts: lines of 100.00 and 50.00 in one group and 30.00 in the
    // next give subtotals of 150.00 and 30.00 and a grand total of 180.00.
    for (int i = 0; i < AmountCount; ++i) {
        GrandTotals[i] += a[i];
        SubTotals[i] += a[i];
    }
    fillLine(QStringLiteral("lbl"), name, a);

    ReportBand &detail = report.band(BandKind::Detail);
    // The loop has stopped on the next contractor's first row, whose pct tells whether the group
    // goes on. The end is tested first, so that the last group gets its subtotal too.
    if (pastLastRow() || currentRow().pct != groupPct) {
        fillLine(QStringLiteral("sub"), groupPct, SubTotals);
        SubTotals.fill(0.0);
        detail.height = kWithSubtotalHeight;
    } else {
        // The items keep their text between calls, so an earlier group's subtotal has to be
        // cleared.
        for (const Column &column : kColumns)
            setText(QStringLiteral("sub") + QLatin1String(column.suffix), QString());
        detail.height = kOneLineHeight;
    }
    return true;
}
