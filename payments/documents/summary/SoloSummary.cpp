#include "payments/documents/summary/SoloSummary.h"

#include "payments/pay/Money.h"

namespace {

const ReportFont kPlain{};
const ReportFont kBold{QStringLiteral("Arial"), 10.0, true};
const ReportFont kHeading2{QStringLiteral("Arial"), 10.0, true, false, true};
const ReportFont kTitle{QStringLiteral("Arial"), 20.0, true};
const ReportFont kName{QStringLiteral("Arial"), 16.0, true};
const ReportFont kAddress{QStringLiteral("Arial"), 12.0, true};

constexpr auto L = ItemAlign::Left;
constexpr auto R = ItemAlign::Right;
constexpr auto C = ItemAlign::Center;
constexpr auto Text = ItemKind::Label;

// The columns, left to right: item name suffix and the right edge of the
// amounts (the name stands left-aligned at 0).
struct Column
{
    const char *suffix;
    double rightEdge;
};
const Column kColumns[] = {
    {"Name", 0.0},           {"Fees", 59.4},        {"Adjustments", 88.4}, {"NetFees", 111.5},
    {"Superannuable", 136.9}, {"Annuity", 163.6},    {"Extra", 181.7},      {"NetPayment", 212.1},
    {"Employer", 239.8},      {"Total", 270.4},
};

// Two-line headings: the first line at 0, the second at 4.0 underlined.
const ItemSpec kPageHeader[] = {
    {"lblHeading", Text, 3.6, 0.0, C, kTitle, nullptr, true},
};
const ItemSpec kTitleBand[] = {
    {"lblLayoutName", Text, 0.0, 0.0, C, kName, nullptr, true},
    {"lblLayoutAddress", Text, 7.9, 0.0, C, kAddress, nullptr, true},
};
const ItemSpec kColumnHeader[] = {
    {"hdrSuperannuable1", Text, 0.0, 136.2, R, kBold, "Superannuable"},
    {"hdrExtra1", Text, 0.0, 172.4, L, kBold, "Extra"},
    {"hdrEmployer1", Text, 0.0, 237.9, R, kBold, "Employer"},
    {"hdrName", Text, 4.0, 0.0, L, kHeading2, "Name"},
    {"hdrFees", Text, 4.0, 50.8, L, kHeading2, "Fees"},
    {"hdrAdjustments", Text, 4.0, 66.2, L, kHeading2, "Adjustments"},
    {"hdrNetFees", Text, 4.0, 95.4, L, kHeading2, "Net Fees"},
    {"hdrSuperannuable2", Text, 4.0, 127.0, L, kHeading2, "Fees"},
    {"hdrAnnuity", Text, 4.0, 149.9, L, kHeading2, "Annuity"},
    {"hdrExtra2", Text, 4.0, 168.0, L, kHeading2, "Annuity"},
    {"hdrNetPayment", Text, 4.0, 189.2, L, kHeading2, "Net Payment"},
    {"hdrEmployer2", Text, 4.0, 238.9, R, kHeading2, "Contribution"},
    {"hdrTotal", Text, 4.0, 270.4, R, kHeading2, "Total"},
};
const ItemSpec kPageFooter[] = {
    {"QRSysData2", ItemKind::SystemDate, 6.2, 0.0, L, kPlain, nullptr},
    {"QRSysData1", ItemKind::PageNumber, 6.2, 269.2, R, kPlain, nullptr},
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
    report.setBand(BandKind::Detail, kOneLineHeight, lineItems("lbl", 0.0, kPlain) + lineItems("sub", 7.5, kBold));
    report.setBand(BandKind::Summary, 10.2, lineItems("QRT", 2.5, kBold));
    report.setBand(BandKind::PageFooter, 10.2, makeItems(kPageFooter));

    const auto bind = [this](const char *name, void (TSoloSummary::*handler)(QString &)) {
        report.item(QString::fromLatin1(name))->onPrint = [this, handler](QString &text) { (this->*handler)(text); };
    };
    bind("QRTName", &TSoloSummary::QRTNamePrint);
    bind("QRTFees", &TSoloSummary::QRTFeesPrint);
    bind("QRTAdjustments", &TSoloSummary::QRTAdjustmentsPrint);
    bind("QRTNetFees", &TSoloSummary::QRTNetFeesPrint);
    bind("QRTSuperannuable", &TSoloSummary::QRTSuperannuablePrint);
    bind("QRTAnnuity", &TSoloSummary::QRTAnnuityPrint);
    bind("QRTExtra", &TSoloSummary::QRTExtraPrint);
    bind("QRTNetPayment", &TSoloSummary::QRTNetPaymentPrint);
    bind("QRTEmployer", &TSoloSummary::QRTEmployerPrint);
    bind("QRTTotal", &TSoloSummary::QRTTotalPrint);
}

void TSoloSummary::fillLine(const QString &prefix, const QString &name, const Amounts &a)
{
    setText(prefix + QStringLiteral("Name"), name);
    setText(prefix + QStringLiteral("Fees"), formatMoney(a[Fees]));
    setText(prefix + QStringLiteral("Adjustments"), formatMoney(a[Adjustments]));
    setText(prefix + QStringLiteral("NetFees"), formatMoney(a[NetFees]));
    setText(prefix + QStringLiteral("Superannuable"), formatMoney(a[Superannuable]));
    setText(prefix + QStringLiteral("Annuity"), formatMoney(a[Annuity]));
    setText(prefix + QStringLiteral("Extra"), formatMoney(a[Extra]));
    setText(prefix + QStringLiteral("NetPayment"), formatMoney(a[NetPayment]));
    setText(prefix + QStringLiteral("Employer"), formatMoney(a[Employer]));
    setText(prefix + QStringLiteral("Total"), formatMoney(a[Annuity] + a[Extra] + a[Employer]));
}

bool TSoloSummary::QuickRep1NeedData()
{
    if (FirstCall) {
        GrandTotals.fill(0.0);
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
    Amounts a{};
    bool noSolo = false;
    double annuityPercent = 0.0;
    while (!pastLastRow() && currentRow().id == key) {
        const SummaryShiftRow &row = currentRow();
        noSolo = row.nosolo == QLatin1String("Y");
        annuityPercent = row.annuity;
        a[Fees] += row.Total;
        a[Superannuable] += row.superfee;
        a[Adjustments] += row.Adjustment;
        a[NetFees] += row.AdjTotal;
        nextRow();
    }
    report.setProgress(progressPercent());

    const double base = m_partSuperannuation ? a[Superannuable] : a[NetFees];
    if (noSolo) {
        a[Annuity] = a[Extra] = a[Employer] = 0.0;
        a[NetPayment] = a[NetFees];
    } else {
        a[Annuity] = superannuationOn() ? m_defaultSuperannuation * base * 0.01 : 0.0;
        a[Extra] = roundToPence(annuityPercent * base * 0.01);
        a[Employer] = roundToPence(m_defaultEmployerannuation * base * 0.01);
        a[NetPayment] = roundToPence(a[NetFees] - a[Annuity] - a[Extra]);
    }
    for (int i = 0; i < AmountCount; ++i) {
        GrandTotals[i] += a[i];
        SubTotals[i] += a[i];
    }
    fillLine(QStringLiteral("lbl"), name, a);

    ReportBand &detail = report.band(BandKind::Detail);
    if (pastLastRow() || currentRow().pct != groupPct) {
        fillLine(QStringLiteral("sub"), groupPct, SubTotals);
        SubTotals.fill(0.0);
        detail.height = kWithSubtotalHeight;
    } else {
        for (const QString &suffix : {QStringLiteral("Name"), QStringLiteral("Fees"), QStringLiteral("Adjustments"),
                                      QStringLiteral("NetFees"), QStringLiteral("Superannuable"),
                                      QStringLiteral("Annuity"), QStringLiteral("Extra"),
                                      QStringLiteral("NetPayment"), QStringLiteral("Employer"),
                                      QStringLiteral("Total")})
            setText(QStringLiteral("sub") + suffix, QString());
        detail.height = kOneLineHeight;
    }
    return true;
}

void TSoloSummary::QRTNamePrint(QString &text)
{
    text = QStringLiteral("Total");
}

void TSoloSummary::QRTFeesPrint(QString &text)
{
    text = formatMoney(GrandTotals[Fees]);
}

void TSoloSummary::QRTAdjustmentsPrint(QString &text)
{
    text = formatMoney(GrandTotals[Adjustments]);
}

void TSoloSummary::QRTNetFeesPrint(QString &text)
{
    text = formatMoney(GrandTotals[NetFees]);
}

void TSoloSummary::QRTSuperannuablePrint(QString &text)
{
    text = formatMoney(GrandTotals[Superannuable]);
}

void TSoloSummary::QRTAnnuityPrint(QString &text)
{
    text = superannuationOn() ? formatMoney(GrandTotals[Annuity]) : QString();
}

void TSoloSummary::QRTExtraPrint(QString &text)
{
    text = formatMoney(GrandTotals[Extra]);
}

void TSoloSummary::QRTNetPaymentPrint(QString &text)
{
    text = formatMoney(GrandTotals[NetPayment]);
}

void TSoloSummary::QRTEmployerPrint(QString &text)
{
    text = formatMoney(GrandTotals[Employer]);
}

void TSoloSummary::QRTTotalPrint(QString &text)
{
    text = formatMoney(GrandTotals[Annuity] + GrandTotals[Extra] + GrandTotals[Employer]);
}
