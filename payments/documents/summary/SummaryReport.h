#pragma once

#include "payments/documents/report/LayoutTable.h"
#include "payments/pay/CalculatePayment.h"
#include "payments/store/SummaryQueries.h"

#include <QList>
#include <QString>

#include <memory>

class PaymentStore;
struct MainState;

// What the payments summary and the Solo summary share: the report, the
// data set of the next run and the first-call switch. Each run (preview,
// print from the preview, PDF) starts from zero totals and a fresh query,
// because beforePrint sets the switch again.
class SummaryReport
{
public:
    explicit SummaryReport(const PaymentStore &store) : m_store(store) {}
    virtual ~SummaryReport() = default;
    SummaryReport(const SummaryReport &) = delete;
    SummaryReport &operator=(const SummaryReport &) = delete;

    // Hands over the data set, its label and the settings for the next run,
    // and sets the first-call switch.
    void prepare(const MainState &state);

    // Report engine handlers both summaries share.
    void QuickRep1BeforePrint() { FirstCall = true; }
    virtual bool QuickRep1NeedData() = 0;

    Report report;
    QString DataSetName;
    bool FirstCall = true;

protected:
    // The page both summaries print on (A4, 12.7 mm margins, printed even
    // without lines) and the two run handlers.
    void setUpPage(QPageLayout::Orientation orientation);
    // The superannuation figures print only when superannuation is on.
    bool superannuationOn() const { return !m_rules.noSuperannuation; }
    // Runs the report query; on failure fails the report run with
    // "Error in query: %s" and the statement's text.
    bool openQuery(SummaryOrder order);
    bool pastLastRow() const { return m_row >= m_rows.size(); }
    const SummaryShiftRow &currentRow() const { return m_rows[m_row]; }
    void nextRow() { ++m_row; }
    // Row number x 100 / row count, whole-number division.
    int progressPercent() const;
    void setText(const QString &itemName, const QString &text);
    // "sname, " and the first character of fname.
    static QString contractorName(const SummaryShiftRow &row);

    // What a saved copy's name adds to the data set's (Summary, SoloSummary).
    virtual QString fileNameSuffix() const = 0;

    const PaymentStore &m_store;
    QString m_label;
    QString m_layoutName;
    QString m_layoutAddress;
    PaymentRules m_rules;

private:
    QList<SummaryShiftRow> m_rows;
    qsizetype m_row = 0;
};

// The summary of the current data set that the settings call for: the Solo
// summary in Solo mode, the payments summary otherwise; prepared for a run.
std::unique_ptr<SummaryReport> makeSummary(const MainState &state, const PaymentStore &store);
