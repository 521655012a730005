#pragma once

#include "payments/documents/summary/SummaryReport.h"

#include <array>

// The Solo summary (Solo mode on): contractors grouped by pct, each group
// closed by a subtotal line, then a line of grand totals. A4 landscape; the
// layout is the table in SoloSummary.cpp.
class TSoloSummary : public SummaryReport
{
public:
    explicit TSoloSummary(const PaymentStore &store);

    // The eight amounts, in the order of the totals.
    enum Amount { Fees, Adjustments, NetFees, Annuity, Extra, NetPayment, Employer, Superannuable, AmountCount };
    using Amounts = std::array<double, AmountCount>;

    // Report engine handlers.
    bool QuickRep1NeedData() override;
    void QRTNamePrint(QString &text);
    void QRTFeesPrint(QString &text);
    void QRTAdjustmentsPrint(QString &text);
    void QRTNetFeesPrint(QString &text);
    void QRTSuperannuablePrint(QString &text);
    void QRTAnnuityPrint(QString &text);
    void QRTExtraPrint(QString &text);
    void QRTNetPaymentPrint(QString &text);
    void QRTEmployerPrint(QString &text);
    void QRTTotalPrint(QString &text);

    Amounts GrandTotals{};
    Amounts SubTotals{};

    // Detail band heights: one line, or the contractor line with a subtotal.
    static constexpr double kOneLineHeight = 4.2;
    static constexpr double kWithSubtotalHeight = 14.3;

private:
    void fillLine(const QString &prefix, const QString &name, const Amounts &amounts);
};
