#pragma once

#include <QDateTime>

// The one clock of the program's dates: the documents' "Printed: " dates and
// any "today" (a new shift's date, a backup's name).
// Tests fix it with setNow(); a null value goes back to the system clock.
namespace ReportClock {
QDateTime now();
QDate today();
void setNow(const QDateTime &fixed);
} // namespace ReportClock
