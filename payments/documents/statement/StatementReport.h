#pragma once

#include "payments/documents/report/LayoutTable.h"
#include "payments/documents/statement/ContractorStatement.h"

struct PaymentSettings;

// A contractor's statement over several months: one line a data set (month,
// shifts, fees, superannuation, additional contribution, the payment and
// the Solo employer contribution), then the totals. A4 portrait in the
// summaries' style; the layout is the table in StatementReport.cpp. The
// figures are read before the report is made, so every run (preview, print
// from the preview, PDF) shows the same lines.
class StatementReport
{
public:
    // settings: the service's name and address for the title.
    StatementReport(const ContractorStatement &statement, const PaymentSettings &settings);
    StatementReport(const StatementReport &) = delete;
    StatementReport &operator=(const StatementReport &) = delete;

    // Report engine handler: one month's line per call.
    bool QuickRep1NeedData();

    Report report;

private:
    void setText(const QString &itemName, const QString &text);
    // Fills the line's items (prefix "lbl" for a month, "QRT" for the totals).
    void fillLine(const QString &prefix, const QString &month, const StatementLine &line);

    ContractorStatement m_statement;
    qsizetype m_row = 0;
};
