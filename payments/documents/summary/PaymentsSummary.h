#pragma once

#include "payments/documents/summary/SummaryReport.h"

// The payments summary (Solo mode off): one line per contractor with fees,
// adjustments, net fees, annuity and net payment, then a line of totals.
// A4 portrait; the layout is the table in PaymentsSummary.cpp.
class TSummary : public SummaryReport
{
public:
    explicit TSummary(const PaymentStore &store);

    // Report engine handler: one contractor's line per call. The totals
    // line (QRT... items) prints the running totals through bound texts.
    bool QuickRep1NeedData() override;

    // Running totals of the current run.
    double TotalFees = 0.0;
    double TotalAdjustments = 0.0;
    double TotalNetFees = 0.0;
    double TotalAnnuity = 0.0;
    double TotalNetPayment = 0.0;

private:
    QString fileNameSuffix() const override { return QStringLiteral("Summary"); }
};
