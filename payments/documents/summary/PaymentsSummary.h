#pragma once

#include "payments/documents/summary/SummaryReport.h"

// The payments summary (Solo mode off): one line per contractor with fees,
// adjustments, net fees, annuity and net payment, then a line of totals.
// A4 portrait; the layout is the table in PaymentsSummary.cpp.
class TSummary : public SummaryReport
{
public:
    explicit TSummary(const PaymentStore &store);

    // Report engine handlers.
    bool QuickRep1NeedData() override;
    void QRTNamePrint(QString &text);
    void QRTFeesPrint(QString &text);
    void QRTAdjustmentsPrint(QString &text);
    void QRTNetFeesPrint(QString &text);
    void QRTAnnuityPrint(QString &text);
    void QRTNetPaymentPrint(QString &text);
    void QRSysData2Print(QString &text);

    // Running totals of the current run.
    double TotalFees = 0.0;
    double TotalAdjustments = 0.0;
    double TotalNetFees = 0.0;
    double TotalAnnuity = 0.0;
    double TotalNetPayment = 0.0;
};
