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
// gives them (added up by the database) and print their own figures. They
// differ from CalculatePayment on purpose, and the printed summaries rely on
// it:
//  - the superannuation ("Annuity") of a line is not rounded to pence: the
//    line prints it through "%0.2f" and the totals add the unrounded values;
//  - it is printed, and deducted, only when superannuation is on
//    (NoSuperannuation() false); CalculatePayment deducts it at any rate;
//  - gross pay is the net fees as summed, not rounded first.
// Where every amount is whole pence and superannuation is on, a line
// agrees with CalculatePayment to the penny.
struct SummaryLineFigures
{
    double annuity = 0.0;     // superannuation deduction, unrounded
    double extra = 0.0;       // additional contribution (Solo summary)
    double employer = 0.0;    // employer contribution (Solo summary)
    double netPayment = 0.0;
};

// A line of the payments summary (standard mode): the contractor's own rate
// on the net fees; net payment is net fees less that, unrounded.
SummaryLineFigures PaymentsSummaryLine(double annuityPercent, double netFees, const PaymentRules &rules);

// A line of the Solo summary. The contributions come from the superannuable
// fees (superfee) with part superannuation, else from the net fees; the
// additional and employer contributions are rounded to pence as in
// CalculatePayment, and so is the net payment, which is worked out from the
// unrounded superannuation. A no-Solo contractor pays nothing in.
SummaryLineFigures SoloSummaryLine(bool noSolo, double annuityPercent, double netFees, double superfee,
                                   const PaymentRules &rules);
