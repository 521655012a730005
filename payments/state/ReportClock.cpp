/*
 * Gives the time fixed by setNow() while that is valid, otherwise the system clock, read afresh at
 * each call.
 */
#include "payments/state/ReportClock.h"

namespace {
QDateTime &fixedNow()
{
    static QDateTime value;
    return value;
}
} // namespace

namespace ReportClock {

QDateTime now()
{
    return fixedNow().isValid() ? fixedNow() : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

void setNow(const QDateTime &fixed)
{
    fixedNow() = fixed;
}

} // namespace ReportClock
