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

SummaryLineFigures PaymentsSummaryLine(double annuityPercent, double netFees, const PaymentRules &rules)
{
    SummaryLineFigures line;
    line.annuity = rules.noSuperannuation ? 0.0 : annuityPercent * netFees * 0.01;
    line.netPayment = netFees - line.annuity;
    return line;
}

SummaryLineFigures SoloSummaryLine(bool noSolo, double annuityPercent, double netFees, double superfee,
                                   const PaymentRules &rules)
{
    SummaryLineFigures line;
    if (noSolo) {
        line.netPayment = netFees;
        return line;
    }
    const double base = rules.partSuperannuationMode ? superfee : netFees;
    line.annuity = rules.noSuperannuation ? 0.0 : rules.defaultSuperannuation * base * 0.01;
    line.extra = roundToPence(annuityPercent * base * 0.01);
    line.employer = roundToPence(rules.defaultEmployerannuation * base * 0.01);
    line.netPayment = roundToPence(netFees - line.annuity - line.extra);
    return line;
}
