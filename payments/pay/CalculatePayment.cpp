#include "payments/pay/CalculatePayment.h"

#include "common/settings/PaymentSettings.h"
#include "payments/pay/Money.h"

PaymentRules PaymentRules::fromSettings(const PaymentSettings &settings)
{
    PaymentRules rules;
    rules.soloMode = settings.SoloMode;
    rules.partSuperannuationMode = settings.PartSuperannuationMode;
    rules.defaultSuperannuation = settings.DefaultSuperannuation;
    rules.defaultEmployerannuation = settings.DefaultEmployerannuation;
    rules.noSuperannuation = settings.NoSuperannuation();
    return rules;
}

bool isYesFlag(const QString &text)
{
    return text == QLatin1String("Y");
}

PaymentFigures CalculatePayment(const ContractorPayInputs &contractor, const ShiftSums &shifts,
                                const PaymentRules &rules)
{
    PaymentFigures out;
    // Without part superannuation every penny of the net fees is
    // superannuable, whatever the stored superfee/nonsuperfee say.
    out.superannuable = rules.partSuperannuationMode ? shifts.superfee : shifts.net;
    out.nonSuperannuable = rules.partSuperannuationMode ? shifts.nonsuperfee : 0.0;

    // Gross pay is every net fee in both modes, also with part
    // superannuation: the non-superannuable pay is still paid, and the
    // payments summary works from all fees.
    out.gross = roundToPence(shifts.net);

    if (rules.soloMode) {
        out.noSolo = isYesFlag(contractor.nosolo);
        out.payGross = isYesFlag(contractor.paygross);
        if (out.noSolo) {
            out.net = out.gross;
            return out;
        }
        // Contributions come from the unrounded superannuable pay.
        out.superannuation = roundToPence((out.superannuable * rules.defaultSuperannuation) * 0.01);
        out.additional = roundToPence((contractor.annuity * out.superannuable) * 0.01);
        out.net = out.gross - out.superannuation - out.additional;
        out.employer = roundToPence((rules.defaultEmployerannuation * out.superannuable) * 0.01);
        return out;
    }

    out.superannuation = roundToPence((contractor.annuity * out.gross) * 0.01);
    out.net = out.gross - out.superannuation;
    return out;
}

PaymentFigures CalculatePayment(const ContractorPayInputs &contractor, const QList<ShiftAmounts> &shifts,
                                const PaymentRules &rules)
{
    ShiftSums sums;
    for (const ShiftAmounts &shift : shifts)
        sums.add(shift);
    return CalculatePayment(contractor, sums, rules);
}

namespace {

// The columns every summary line has, from CalculatePayment's figures; the
// superannuation shows only when it is on, and the net payment is what is
// left after the deductions the line shows.
SummaryLineFigures summaryLineFrom(const SummarySums &sums, const PaymentFigures &pay, const PaymentRules &rules)
{
    SummaryLineFigures line;
    line.fees = roundToPence(sums.fees);
    line.adjustments = roundToPence(sums.adjustments);
    line.netFees = pay.gross;
    line.superannuable = roundToPence(sums.superfee);
    line.annuity = rules.noSuperannuation ? 0.0 : pay.superannuation;
    line.extra = pay.additional;
    line.employer = pay.employer;
    line.netPayment = roundToPence(line.netFees - line.annuity - line.extra);
    return line;
}

} // namespace

SummaryLineFigures paymentsSummaryLine(double annuityPercent, const SummarySums &sums, const PaymentRules &rules)
{
    ContractorPayInputs contractor;
    contractor.annuity = annuityPercent;
    ShiftSums shifts;
    shifts.net = sums.netFees;
    PaymentRules standard = rules;
    standard.soloMode = false;
    return summaryLineFrom(sums, CalculatePayment(contractor, shifts, standard), rules);
}

SummaryLineFigures soloSummaryLine(bool noSolo, double annuityPercent, const SummarySums &sums,
                                   const PaymentRules &rules)
{
    ContractorPayInputs contractor;
    contractor.annuity = annuityPercent;
    contractor.nosolo = noSolo ? QStringLiteral("Y") : QString();
    ShiftSums shifts;
    shifts.net = sums.netFees;
    shifts.superfee = sums.superfee;
    PaymentRules solo = rules;
    solo.soloMode = true;
    return summaryLineFrom(sums, CalculatePayment(contractor, shifts, solo), rules);
}
