#include "payments/documents/summary/PaymentsSummary.h"

#include "payments/pay/Money.h"

namespace {

const ReportFont kPlain{};
const ReportFont kBold{QStringLiteral("Arial"), 10.0, true};
const ReportFont kHeading{QStringLiteral("Arial"), 10.0, true, false, true};
const ReportFont kTitle{QStringLiteral("Arial"), 20.0, true};
const ReportFont kName{QStringLiteral("Arial"), 16.0, true};
const ReportFont kAddress{QStringLiteral("Arial"), 12.0, true};

constexpr auto L = ItemAlign::Left;
constexpr auto R = ItemAlign::Right;
constexpr auto C = ItemAlign::Center;
constexpr auto Text = ItemKind::Label;

// Places in mm from the band's top and the printable area's left edge;
// money stands on its right edge.
const ItemSpec kPageHeader[] = {
    {"lblHeading", Text, 4.1, 0.0, C, kTitle, nullptr, true},
};
const ItemSpec kTitleBand[] = {
    {"lblLayoutName", Text, 0.0, 0.0, C, kName, nullptr, true},
    {"lblLayoutAddress", Text, 8.1, 0.0, C, kAddress, nullptr, true},
};
const ItemSpec kColumnHeader[] = {
    {"hdrName", Text, 0.0, 0.0, L, kHeading, "Name"},
    {"hdrFees", Text, 0.0, 42.7, L, kHeading, "Fees"},
    {"hdrAdjustments", Text, 0.0, 65.0, L, kHeading, "Adjustments"},
    {"hdrNetFees", Text, 0.0, 101.6, L, kHeading, "Net Fees"},
    {"hdrAnnuity", Text, 0.0, 134.1, L, kHeading, "Annuity"},
    {"hdrNetPayment", Text, 0.0, 162.6, L, kHeading, "Net Payment"},
};
const ItemSpec kDetail[] = {
    {"lblName", Text, 1.0, 0.0, L, kPlain, nullptr},
    {"lblFees", Text, 1.0, 52.3, R, kPlain, nullptr},
    {"lblAdjustments", Text, 1.0, 88.1, R, kPlain, nullptr},
    {"lblNetFees", Text, 1.0, 118.7, R, kPlain, nullptr},
    {"lblAnnuity", Text, 1.0, 147.5, R, kPlain, nullptr},
    {"lblNetPayment", Text, 1.0, 184.7, R, kPlain, nullptr},
};
const ItemSpec kSummary[] = {
    {"QRTName", Text, 2.5, 0.0, L, kBold, nullptr},
    {"QRTFees", Text, 2.5, 52.3, R, kBold, nullptr},
    {"QRTAdjustments", Text, 2.5, 88.1, R, kBold, nullptr},
    {"QRTNetFees", Text, 2.5, 118.7, R, kBold, nullptr},
    {"QRTAnnuity", Text, 2.5, 147.5, R, kBold, nullptr},
    {"QRTNetPayment", Text, 2.5, 184.7, R, kBold, nullptr},
};
const ItemSpec kPageFooter[] = {
    {"QRSysData2", ItemKind::SystemDate, 6.1, 0.0, L, kPlain, nullptr},
    {"QRSysData1", ItemKind::PageNumber, 6.1, 183.9, R, kPlain, nullptr},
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

    const auto bind = [this](const char *name, void (TSummary::*handler)(QString &)) {
        report.item(QString::fromLatin1(name))->onPrint = [this, handler](QString &text) { (this->*handler)(text); };
    };
    bind("QRTName", &TSummary::QRTNamePrint);
    bind("QRTFees", &TSummary::QRTFeesPrint);
    bind("QRTAdjustments", &TSummary::QRTAdjustmentsPrint);
    bind("QRTNetFees", &TSummary::QRTNetFeesPrint);
    bind("QRTAnnuity", &TSummary::QRTAnnuityPrint);
    bind("QRTNetPayment", &TSummary::QRTNetPaymentPrint);
    bind("QRSysData2", &TSummary::QRSysData2Print);
}

bool TSummary::QuickRep1NeedData()
{
    if (FirstCall) {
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
    if (pastLastRow())
        return false;

    const SummaryShiftRow &first = currentRow();
    const QString key = first.id;
    const QString name = contractorName(first);
    double fees = 0.0, adjustments = 0.0, netFees = 0.0, annuityPercent = 0.0;
    while (!pastLastRow() && currentRow().id == key) {
        const SummaryShiftRow &row = currentRow();
        annuityPercent = row.annuity;
        fees += row.Total;
        adjustments += row.Adjustment;
        netFees += row.AdjTotal;
        nextRow();
    }
    report.setProgress(progressPercent());

    const double annuity = superannuationOn() ? annuityPercent * netFees * 0.01 : 0.0;
    const double netPayment = netFees - annuity;
    TotalFees += fees;
    TotalAdjustments += adjustments;
    TotalNetFees += netFees;
    TotalAnnuity += annuity;
    TotalNetPayment += netPayment;

    setText(QStringLiteral("lblName"), name);
    setText(QStringLiteral("lblFees"), formatMoney(fees));
    setText(QStringLiteral("lblAdjustments"), formatMoney(adjustments));
    setText(QStringLiteral("lblNetFees"), formatMoney(netFees));
    setText(QStringLiteral("lblAnnuity"), superannuationOn() ? formatMoney(annuity) : QString());
    setText(QStringLiteral("lblNetPayment"), formatMoney(netPayment));
    return true;
}

void TSummary::QRTNamePrint(QString &text)
{
    text = QStringLiteral("Total");
}

void TSummary::QRTFeesPrint(QString &text)
{
    text = formatMoney(TotalFees);
}

void TSummary::QRTAdjustmentsPrint(QString &text)
{
    text = formatMoney(TotalAdjustments);
}

void TSummary::QRTNetFeesPrint(QString &text)
{
    text = formatMoney(TotalNetFees);
}

void TSummary::QRTAnnuityPrint(QString &text)
{
    text = superannuationOn() ? formatMoney(TotalAnnuity) : QString();
}

void TSummary::QRTNetPaymentPrint(QString &text)
{
    text = formatMoney(TotalNetPayment);
}

void TSummary::QRSysData2Print(QString &text)
{
    text = QStringLiteral("Printed: ") + text;
}
