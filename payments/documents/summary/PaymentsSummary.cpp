/*
 * Prints the payments summary by handing the report engine one contractor's line per call. The
 * constructor lays out the bands and ties the totals line to the running totals. QuickRep1NeedData
 * opens the query on the first call, adds up the shift rows of the contractor it stands on and
 * leaves the query on the next contractor's first row. That position carries the run from one call
 * to the next.
 */
#include "payments/documents/summary/PaymentsSummary.h"

#include "payments/pay/Money.h"

namespace {

using namespace LayoutNames;
using namespace ReportFonts;

// Places in mm from the band's top and the printable area's left edge;
// money stands on its right edge.
const LayoutRow kPageHeader[] = {
    {"lblHeading", Text, 4.1, 0.0, C, Title, nullptr, true},
};
const LayoutRow kTitleBand[] = {
    {"lblLayoutName", Text, 0.0, 0.0, C, Name, nullptr, true},
    {"lblLayoutAddress", Text, 8.1, 0.0, C, Address, nullptr, true},
};
const LayoutRow kColumnHeader[] = {
    {"hdrName", Text, 0.0, 0.0, L, BoldUnderlined, "Name"},
    {"hdrFees", Text, 0.0, 42.7, L, BoldUnderlined, "Fees"},
    {"hdrAdjustments", Text, 0.0, 65.0, L, BoldUnderlined, "Adjustments"},
    {"hdrNetFees", Text, 0.0, 101.6, L, BoldUnderlined, "Net Fees"},
    {"hdrAnnuity", Text, 0.0, 134.1, L, BoldUnderlined, "Annuity"},
    {"hdrNetPayment", Text, 0.0, 162.6, L, BoldUnderlined, "Net Payment"},
};
const LayoutRow kDetail[] = {
    {"lblName", Text, 1.0, 0.0, L, Plain, nullptr},
    {"lblFees", Text, 1.0, 52.3, R, Plain, nullptr},
    {"lblAdjustments", Text, 1.0, 88.1, R, Plain, nullptr},
    {"lblNetFees", Text, 1.0, 118.7, R, Plain, nullptr},
    {"lblAnnuity", Text, 1.0, 147.5, R, Plain, nullptr},
    {"lblNetPayment", Text, 1.0, 184.7, R, Plain, nullptr},
};
// The right edges repeat those of the detail band, so that each total stands under its column;
// move both together.
const LayoutRow kSummary[] = {
    {"QRTName", Text, 2.5, 0.0, L, Bold, "Total"},
    {"QRTFees", Text, 2.5, 52.3, R, Bold, nullptr},
    {"QRTAdjustments", Text, 2.5, 88.1, R, Bold, nullptr},
    {"QRTNetFees", Text, 2.5, 118.7, R, Bold, nullptr},
    {"QRTAnnuity", Text, 2.5, 147.5, R, Bold, nullptr},
    {"QRTNetPayment", Text, 2.5, 184.7, R, Bold, nullptr},
};
const LayoutRow kPageFooter[] = {
    {"QRSysData2", ItemKind::SystemDate, 6.1, 0.0, L, Plain, "Printed: "},
    {"QRSysData1", ItemKind::PageNumber, 6.1, 183.9, R, Plain, nullptr},
};

} // namespace

TSummary::TSummary(const PaymentStore &store) : SummaryReport(store)
{
    setUpPage(QPageLayout::Portrait);
    report.setBand(BandKind::PageHeader, 16.0, makeItems(kPageHeader));
    report.setBand(BandKind::Title, 18.3, makeItems(kTitleBand));
    report.setBand(BandKind::ColumnHeader, 7.9, makeItems(kColumnHeader));
    report.setBand(BandKind::Detail, 6.1, makeItems(kDetail));
    report.setBand(BandKind::Summary, 10.2, makeItems(kSummary));
    report.setBand(BandKind::PageFooter, 10.2, makeItems(kPageFooter));

    // The functions read the totals when they are called, not now, while the totals are still
    // zero. They hold this object's address.
    bindTexts(report, {
        {"QRTFees", [this] { return formatMoney(TotalFees); }},
        {"QRTAdjustments", [this] { return formatMoney(TotalAdjustments); }},
        {"QRTNetFees", [this] { return formatMoney(TotalNetFees); }},
        {"QRTAnnuity", [this] { return superannuationOn() ? formatMoney(TotalAnnuity) : QString(); }},
        {"QRTNetPayment", [this] { return formatMoney(TotalNetPayment); }},
    });
}

bool TSummary::QuickRep1NeedData()
{
    if (FirstCall) {
        // Zeroed before the query is opened, so a run whose query fails keeps no totals from an
        // earlier one.
        TotalFees = TotalAdjustments = TotalNetFees = TotalAnnuity = TotalNetPayment = 0.0;
        FirstCall = false;
        setText(QStringLiteral("lblHeading"), QStringLiteral("Payment's Summary for ") + m_label);
        setText(QStringLiteral("lblLayoutName"), m_layoutName);
        setText(QStringLiteral("lblLayoutAddress"), m_layoutAddress);
        // The heading goes with the column: blank when superannuation is off,
        // also for a data set without lines.
        setText(QStringLiteral("hdrAnnuity"), superannuationOn() ? QStringLiteral("Annuity") : QString());
        if (!openQuery(SummaryOrder::ByName))
            return false;
    }
    // Reached on the first call too: when the query has no rows, the run ends without a single
    // contractor's line.
    if (pastLastRow())
        return false;

    const SummaryShiftRow &first = currentRow();
    // Taken now, because the loop below moves the query past this contractor's rows.
    const QString key = first.id;
    const QString name = contractorName(first);
    SummarySums sums;
    double annuityPercent = 0.0;
    // A contractor's rows must follow one another: ids A, A, B give two lines, but A, B, A would
    // give three. The end is tested first, so that currentRow is not asked for a row when none is
    // left.
    while (!pastLastRow() && currentRow().id == key) {
        const SummaryShiftRow &row = currentRow();
        // Not a sum: the contractor's last row decides the percentage for the whole line.
        annuityPercent = row.annuity;
        sums.fees += row.Total;
        sums.adjustments += row.Adjustment;
        sums.netFees += row.AdjTotal;
        nextRow();
    }
    report.setProgress(progressPercent());

    // The totals add the figures as printed, so each is the sum of its column.
    const SummaryLineFigures line = paymentsSummaryLine(annuityPercent, sums, m_rules);
    TotalFees += line.fees;
    TotalAdjustments += line.adjustments;
    TotalNetFees += line.netFees;
    TotalAnnuity += line.annuity;
    TotalNetPayment += line.netPayment;

    setText(QStringLiteral("lblName"), name);
    setText(QStringLiteral("lblFees"), formatMoney(line.fees));
    setText(QStringLiteral("lblAdjustments"), formatMoney(line.adjustments));
    setText(QStringLiteral("lblNetFees"), formatMoney(line.netFees));
    setText(QStringLiteral("lblAnnuity"), superannuationOn() ? formatMoney(line.annuity) : QString());
    setText(QStringLiteral("lblNetPayment"), formatMoney(line.netPayment));
    return true;
}
