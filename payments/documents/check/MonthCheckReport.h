#pragma once

#include "payments/check/MonthCheck.h"
#include "payments/documents/report/Report.h"

// The findings of a month check as a report (A4 landscape): a title naming
// the two months, one line a finding (severity, kind, contractor, detail),
// and the counts at the end. The window's "Save PDF…" puts its charts in
// front of it.
class MonthCheckReport
{
public:
    MonthCheckReport(const QString &dataSet, const QString &against, QList<MonthFinding> findings);
    MonthCheckReport(const MonthCheckReport &) = delete;
    MonthCheckReport &operator=(const MonthCheckReport &) = delete;

    Report report;

    // "Month check of NOV2026 against OCT2026" (or "... , no earlier month").
    static QString titleText(const QString &dataSet, const QString &against);

private:
    bool needData();
    void setText(const char *item, const QString &text);

    QString m_title;
    QList<MonthFinding> m_findings;
    qsizetype m_row = -1;
};
