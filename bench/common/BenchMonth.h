#pragma once

#include <QString>

// Generated payment months for the benchmarks. A real file lists shifts by
// date, so each contractor's shifts lie scattered through Details; the same
// rows sorted contractor by contractor are the order a store is cheapest to
// read in. Both orders hold exactly the same rows.
enum class MonthOrder { ByDate, ByContractor };

const char *monthOrderName(MonthOrder order);   // "date-ordered" or "contractor-ordered"

// The times of the generated shifts: every one the same evening (so that
// many of a contractor's shifts of one day overlap), or a day's rota of five
// slots, one after another, that a contractor's shifts of one day take in
// turn (a sixth shift in a day comes round to the first slot again).
enum class MonthTimes { SameEvening, Rota };

struct MonthFiles
{
    QString pay;          // the payment file
    QString headersCsv;   // empty: not written; else the Headers rows the import stores, as CSV
    QString detailsCsv;   // likewise the Details rows, recno first
};

// Writes a month of `contractors` contractors and `shifts` shifts in the
// given order, data set BENCH, label "Benchmark month". Every tenth shift
// carries a half-hour adjustment; every tenth contractor is a no-Solo one,
// every seventh pays gross; trusts are spread over seven PCT codes.
bool writeMonth(const MonthFiles &files, int contractors, int shifts, MonthOrder order,
                MonthTimes times = MonthTimes::SameEvening);

// A month written by writeMonth again as another data set, dated in another
// month of 2026 ("Oct"): a store of several months for the month check.
bool writeMonthAs(const QString &from, const QString &to, const QByteArray &dataSet, const QByteArray &month);

// Imports a payment file into a new store at dbPath through the program's
// own import. Returns false with a line on stderr when it could not.
bool importMonth(const QString &payFile, const QString &dbPath);

// The median of some timings.
double medianOf(QList<double> values);

// "load average: 1.23, ..." of this machine now, for the printed figures.
QString loadAverage();

// The cores this process may run on (as taskset or the system left it), in
// taskset's list form ("0-14", "2,3"), and their count.
QString allowedCores();
int allowedCoreCount();

// The first of those cores: where a command "held to one core" runs, so that
// a benchmark started under taskset compares among the cores it was given
// rather than with a core outside them.
QString firstAllowedCore();
