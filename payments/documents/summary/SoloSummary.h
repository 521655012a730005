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

    // Report engine handler: one contractor's line per call, with the
    // group's subtotal line after its last contractor. The grand totals
    // line (QRT... items) prints GrandTotals through bound texts.
    bool QuickRep1NeedData() override;

    Amounts GrandTotals{};
    Amounts SubTotals{};

    // Detail band heights: one line, or the contractor line with a subtotal.
    static constexpr double kOneLineHeight = 4.2;
    static constexpr double kWithSubtotalHeight = 14.3;

private:
    QString fileNameSuffix() const override { return QStringLiteral("SoloSummary"); }
    void fillLine(const QString &prefix, const QString &name, const Amounts &amounts);
};
