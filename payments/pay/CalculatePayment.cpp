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
