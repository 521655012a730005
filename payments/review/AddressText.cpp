/*
 * Joins address parts into lines: "a", " ", "b" gives "a| |b", then "a|b".
 */
#include "payments/review/AddressText.h"

QString addressText(const QStringList &parts)
{
    QString text = parts.join(QLatin1Char('|'));
    text.replace(QStringLiteral("| |"), QStringLiteral("|"));
    text.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return text;
}
