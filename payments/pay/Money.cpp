#include "payments/pay/Money.h"

#include <charconv>
#include <cmath>

namespace {

// The pence that "%0.2f" writes for value, without writing it: value * 100
// rounded by its exact binary value, exact halves away from zero. The
// product p is rounded, but p + e is exact (fma gives the error e). Every
// halfway point below 2^51 is a double, so p lies on the same side of one
// as the exact product, unless p is that point; then e tells the side.
// False where this does not hold: too large, or not finite.
bool printedPence(double value, double *pence)
{
    const double p = value * 100.0;
    if (!(std::fabs(p) < 0x1p51))
        return false;
    double rounded = std::round(p);   // halves away from zero
    if (std::fabs(p - std::trunc(p)) == 0.5) {
        // Asked only here: the maths library's fma, called for every
        // figure, stalled the processor on its return (2 ms of vorpay pay
        // over 1,000 contractors).
        const double e = std::fma(value, 100.0, -p);
        if (e != 0.0 && (e < 0.0) != (p < 0.0))
            rounded = std::trunc(p);   // just short of the half, towards zero
    }
    *pence = rounded;
    return true;
}

} // namespace

// QString::asprintf formats in the C locale whatever the user's locale, so a
// decimal comma can never reach a figure, and it rounds by the exact binary
// value of the double. A value that is exactly half a penny in binary (0.125)
// goes away from zero (0.13): figures already printed and paid were rounded
// that way, so a re-run must give the same pence. glibc's printf would go to
// even (0.12). The pay pass rounds and writes every figure of every
// contractor, so both functions take a short way to the same result where
// it is exact (tests/pay/tst_money.cpp compares them over many values).
QString formatMoney(double value)
{
    QString text;
    appendMoney(text, value);
    return text;
}

void appendMoney(QString &text, double value)
{
    double pence = 0;
    if (!printedPence(value, &pence)) {
        text += QString::asprintf("%0.2f", value);
        return;
    }
    // "%0.2f" writes the sign of any value below zero, even one that
    // rounds to 0.00, and none for -0.0.
    // Written into a buffer: vorpay pay writes seven figures a contractor,
    // and a QString::number with its concatenations cost as much as the
    // figures' own sums.
    const long long whole = std::llabs(static_cast<long long>(pence));
    char buffer[32];
    char *end = buffer;
    if (value < 0)
        *end++ = '-';
    end = std::to_chars(end, buffer + sizeof buffer - 3, whole / 100).ptr;   // room for ".pp"
    *end++ = '.';
    *end++ = char('0' + whole / 10 % 10);
    *end++ = char('0' + whole % 10);
    text += QLatin1StringView(buffer, end - buffer);
}

double roundToPence(double value)
{
    if (!std::isfinite(value))
        return value;
    double pence = 0;
    if (!printedPence(value, &pence))
        return QString::asprintf("%0.2f", value).toDouble();
    // The text read back: the double nearest the decimal, which is what one
    // correctly rounded division of the whole number of pence gives. "-0.00"
    // reads as -0.0 and "0.00" as 0.0.
    if (pence == 0)
        return value < 0 ? -0.0 : 0.0;
    return pence / 100.0;
}
