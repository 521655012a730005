#pragma once

#include <QList>
#include <QString>

struct PaymentSettings;

// The contractor's values that the pay rules use (one Headers row).
struct ContractorPayInputs
{
    double annuity = 0.0;   // percent: additional rate in Solo mode, own rate otherwise
    QString nosolo;         // "Y" exactly marks a no-Solo contractor
    QString paygross;       // "Y" exactly marks a contractor paid gross
};

// The amounts of one shift row that the pay rules use.
struct ShiftAmounts
{
    double net = 0.0;          // Total + Extra * AdjustmentRate * AdjustmentTime / 60
    double superfee = 0.0;
    double nonsuperfee = 0.0;
};

// Unrounded running sums of a contractor's shifts, added in row order (the
// order changes the last bits of a double, so every caller adds the same way).
struct ShiftSums
{
    double net = 0.0;
    double superfee = 0.0;
    double nonsuperfee = 0.0;

    void add(const ShiftAmounts &shift)
    {
        net += shift.net;
        superfee += shift.superfee;
        nonsuperfee += shift.nonsuperfee;
    }
};

// The settings the pay rules read; fixed for the run of the program.
struct PaymentRules
{
    bool soloMode = false;
    bool partSuperannuationMode = false;
    double defaultSuperannuation = 0.0;     // percent
    double defaultEmployerannuation = 14.0; // percent
    bool noSuperannuation = true;           // PaymentSettings::NoSuperannuation()

    static PaymentRules fromSettings(const PaymentSettings &settings);
};

// A contractor's pay, in the order every caller expects. Gross pay and the
// deductions are rounded to pence; net payment is gross less the rounded
// deductions; superannuable and non-superannuable pay are the unrounded sums.
// Outside Solo mode additional and employer stay 0, and noSolo and payGross
// stay false.
struct PaymentFigures
{
    double gross = 0.0;
    double superannuation = 0.0;
    double additional = 0.0;
    double net = 0.0;
    double employer = 0.0;
    double superannuable = 0.0;
    double nonSuperannuable = 0.0;
    bool noSolo = false;
    bool payGross = false;
};

// True only for the text "Y": no trimming, no case folding.
bool isYesFlag(const QString &text);

// The pay rules. Pure: no database, no window, no application state; the
// caller copies noSolo and payGross into the main-window state (Solo mode).
PaymentFigures CalculatePayment(const ContractorPayInputs &contractor, const ShiftSums &shifts,
                                const PaymentRules &rules);
PaymentFigures CalculatePayment(const ContractorPayInputs &contractor, const QList<ShiftAmounts> &shifts,
                                const PaymentRules &rules);

// --- The summaries' rules ---
// The two summaries work from one contractor's sums as the summary query
// gives them (added up by the database). A line shows the contractor's pay
// as the invoice, the detail window and vorpay pay show it: CalculatePayment's
// figures, each rounded to pence, so a clerk reconciling the bank run finds
// the same penny on every document; and a total is the sum of the printed
// lines above it. The fees, adjustments and superannuable fees columns are
// their sums rounded to pence. Superannuation is deducted only when it is on
// (NoSuperannuation() false), as the summaries have always shown it.
struct SummarySums
{
    double fees = 0.0;          // of Total
    double adjustments = 0.0;   // of Extra * AdjustmentTime * AdjustmentRate / 60
    double netFees = 0.0;       // of Total + adjustment, added shift by shift
    double superfee = 0.0;
};

struct SummaryLineFigures
{
    double fees = 0.0;
    double adjustments = 0.0;
    double netFees = 0.0;         // gross pay
    double superannuable = 0.0;   // the superannuable fees (Solo summary)
    double annuity = 0.0;         // superannuation deduction
    double extra = 0.0;           // additional contribution (Solo summary)
    double employer = 0.0;        // employer contribution (Solo summary)
    double netPayment = 0.0;
};

// A line of the payments summary (standard mode): the contractor's own rate
// on the gross pay.
SummaryLineFigures paymentsSummaryLine(double annuityPercent, const SummarySums &sums, const PaymentRules &rules);

// A line of the Solo summary: the contributions come from the superannuable
// fees (superfee) with part superannuation, else from the net fees. A
// no-Solo contractor pays nothing in.
SummaryLineFigures soloSummaryLine(bool noSolo, double annuityPercent, const SummarySums &sums,
                                   const PaymentRules &rules);
