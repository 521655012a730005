#include "payments/pay/Money.h"

#include <cmath>

// QString::asprintf formats in the C locale whatever the user's locale, so a
// decimal comma can never reach a figure, and it rounds by the exact binary
// value of the double. A value that is exactly half a penny in binary (0.125)
// goes away from zero (0.13): figures already printed and paid were rounded
// that way, so a re-run must give the same pence. glibc's printf would go to
// even (0.12).
QString formatMoney(double value)
{
    return QString::asprintf("%0.2f", value);
}

double roundToPence(double value)
{
    if (!std::isfinite(value))
        return value;
    return formatMoney(value).toDouble();
}
