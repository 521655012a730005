/*
 * Turns a contractor's row and pay figures into the ordered name and text pairs that a Solo form
 * prints. The row and the figures are first copied into plain structs, which fillSoloFields()
 * joins with the settings and month label from MainState. The form builder then fetches each text
 * by field name through value(), so the names set here must match those in the form's layout: a
 * name with no match prints as empty text, without an error.
 */
#include "payments/documents/solo/SoloFields.h"

#include "payments/pay/CalculatePayment.h"
#include "payments/pay/Money.h"
#include "payments/state/MainState.h"

#include <QSqlRecord>
#include <QVariant>

bool soloContractorFrom(const QSqlRecord &row, SoloContractor *contractor, QString *error)
{
    // Pairs a column with the member it fills, so that one loop both checks and reads all of them.
    struct Column
    {
        const char *name;
        QString SoloContractor::*member;
    };
    static const Column kColumns[] = {
        {"fname", &SoloContractor::fname},
        {"sname", &SoloContractor::sname},
        {"nino", &SoloContractor::nino},
        {"nhspsno", &SoloContractor::nhspsno},
        {"pct", &SoloContractor::pct},
    };
    // Filled in full before it is copied out, so a missing column leaves *contractor as it was.
    SoloContractor read;
    for (const Column &column : kColumns) {
        const QString name = QString::fromLatin1(column.name);
        const int index = row.indexOf(name);
        if (index < 0) {
            if (error)
                *error = QStringLiteral("Field '%1' not found").arg(name);
            return false;
        }
        // A NULL in the row becomes an empty string; only an absent column is an error.
        read.*column.member = row.value(index).toString();
    }
    *contractor = read;
    return true;
}

// Amounts pass through unrounded; fillSoloFields() does the rounding.
SoloAmounts soloAmountsFrom(const PaymentFigures &figures)
{
    SoloAmounts amounts;
    amounts.pay = figures.superannuable;
    amounts.superannuation = figures.superannuation;
    amounts.additional = figures.additional;
    amounts.net = figures.net;
    amounts.employer = figures.employer;
    return amounts;
}

SoloFormKind soloFormFor(double defaultEmployerannuation)
{
    // The rate is in percent: 14 selects the pension scheme form, while 0.14 would select HPSS.
    return defaultEmployerannuation > 10 ? SoloFormKind::NhsPensionScheme : SoloFormKind::Hpss;
}

QString SoloFormFields::value(const QString &field) const
{
    // The first match wins, so setting a field a second time would have no effect here.
    for (const auto &pair : values)
        if (pair.first == field)
            return pair.second;
    return QString();
}

SoloFormFields fillSoloFields(const SoloContractor &contractor, const SoloAmounts &amounts,
                              const MainState &state)
{
    SoloFormFields form;
    form.kind = soloFormFor(state.settings.DefaultEmployerannuation);
    auto set = [&form](const QString &field, const QString &text) { form.values.append({field, text}); };

    set(QStringLiteral("qrName"), contractor.fname + QLatin1Char(' ') + contractor.sname);

    // One character a square: a short number leaves squares blank, a long
    // one is cut after the ninth character.
    const QString nino = contractor.nino + QString(10, QLatin1Char(' '));
    // The ten added spaces keep at(i) in range even for an empty number; "AB12" fills squares 1 to
    // 4 and puts a space in 5 to 9.
    for (int i = 0; i < 9; ++i)
        set(QStringLiteral("qrNHS%1").arg(i + 1), nino.at(i));

    const QString prefix = form.kind == SoloFormKind::NhsPensionScheme ? QStringLiteral("SD  /  ")
                                                                       : QStringLiteral("SB  /  ");
    set(QStringLiteral("qrNHSPS_No"), prefix + contractor.nhspsno);
    set(QStringLiteral("qrHostPCT"), contractor.pct);
    set(QStringLiteral("qrMonthName"), state.CurrentLabel);

    // D, E and F are printed to the penny; G is their printed sum, so a
    // caller passing unrounded contributions cannot make G disagree with
    // what the authority adds up.
    const double d = roundToPence(amounts.superannuation);
    // With 10.004, 5.004 and 2.004 the boxes show 10.00, 5.00 and 2.00, and G shows 17.00; summing
    // the raw values would give 17.01.
    const double e = roundToPence(amounts.additional);
    const double f = roundToPence(amounts.employer);
    set(QStringLiteral("qrValA"), formatMoney(amounts.pay));
    set(QStringLiteral("qrValB"), QStringLiteral("NIL"));
    set(QStringLiteral("qrValC"), formatMoney(amounts.pay));
    set(QStringLiteral("qrValD"), formatMoney(d));
    set(QStringLiteral("qrValE"), formatMoney(e));
    set(QStringLiteral("qrValF"), formatMoney(f));
    set(QStringLiteral("qrValG"), formatMoney(d + e + f));

    set(QStringLiteral("qrAuthority"), state.settings.SoloAuthority);
    set(QStringLiteral("qrEACode"), state.settings.SoloEACode);
    return form;
}
