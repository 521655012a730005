#pragma once

#include "payments/documents/solo/SoloLayout.h"

#include <QList>
#include <QPair>
#include <QString>

class QSqlRecord;
struct PaymentFigures;
struct MainState;

// What the form shows of the contractor (a Headers row).
struct SoloContractor
{
    QString fname;
    QString sname;
    QString nino;    // national insurance number
    QString nhspsno; // pension scheme membership number
    QString pct;     // host PCT / board
};

// The amounts CalculatePayment gives for the contractor. pay is the
// superannuable pay; net is carried for the callers' sake and not printed.
struct SoloAmounts
{
    double pay = 0;
    double superannuation = 0;
    double additional = 0;
    double net = 0;
    double employer = 0;
};

// The form's amounts from the contractor's pay figures: the one place the
// two meet.
SoloAmounts soloAmountsFrom(const PaymentFigures &figures);

// Reads fname, sname, nino, nhspsno and pct from a Headers row. A missing
// column is an error: returns false with *error naming the column.
bool soloContractorFrom(const QSqlRecord &row, SoloContractor *contractor, QString *error);

// Employer rate above 10 %: the NHS Pension Scheme form; 10 % or less: the
// HPSS form.
SoloFormKind soloFormFor(double defaultEmployerannuation);

// The filled fields of one form, in filling order.
struct SoloFormFields
{
    SoloFormKind kind = SoloFormKind::NhsPensionScheme;
    QList<QPair<QString, QString>> values; // field name, text

    // Text of a field; empty when the form has no such field.
    QString value(const QString &field) const;
};

// Fills the form for one contractor: the form chosen by the employer rate,
// the name, the nine squares of the national insurance number, membership
// number, host, month (CurrentLabel), boxes A to G, authority and code.
// Box G is the sum of D, E and F as printed, so the form always adds up.
SoloFormFields fillSoloFields(const SoloContractor &contractor, const SoloAmounts &amounts,
                              const MainState &state);
