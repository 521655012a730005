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
