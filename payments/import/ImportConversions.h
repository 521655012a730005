#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

struct PaymentSettings;

// How the text fields of a payment file's H and D records become column
// values. Each is pure, so the rules can be checked one by one.

// The value of the longest leading part that forms a decimal number
// (leading blanks, a sign, digits with "." and fraction, an exponent);
// 0 when there is none. Not yet rounded.
double importNumber(const QString &text);
// ImportNumber rounded to pence, as amounts are stored.
double importAmount(const QString &text);
// The longest leading integer (leading blanks, a sign, digits); 0 when there
// is none, so "1:30" gives 1.
int importMinutes(const QString &text);
// "Y" gives 1, "N" gives -1, anything else 0; letter case counts.
int importExtra(const QString &text);
// The H record's superannuation rate: "999" exactly stands for the default
// rate (0 in Solo mode), anything else is read as a number; rounded to pence.
double importAnnuity(const QString &text, const PaymentSettings &settings);
// A shift date written "1 Nov 2026" / "01 NOV 2026" or day first as
// 1/11/2026 or 01/11/2026. An invalid QDate for any other text.
QDate importDate(const QString &text);
// Every empty field becomes a single space, as H and D records are stored.
void fillEmptyFields(QStringList *fields);
