#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include "payments/store/CheckQueries.h"

#include <optional>

// What a clerk should look at before a month is paid: faults within the
// month (problems) and changes against the month before (notes). Pure
// rules; MonthData.h reads the months from the store.

// A shift as the checks see it: recno, the contractor's id, the date
// (invalid when the stored value is not one), times ("08:00-18:00") and
// location, as the store reads them.
using MonthShift = ShiftPlace;

struct MonthContractor
{
    QString id;
    QString sname;
    QString email;
    double annuity = 0.0;
    bool noSolo = false;
    bool payGross = false;
    double net = 0.0;    // the net pay as the invoice shows it
};

struct MonthData
{
    QString dataSet;
    QList<MonthContractor> contractors;
    QList<MonthShift> shifts;   // in no particular order
};

struct MonthFinding
{
    QString severity;    // "problem" or "note"
    QString kind;        // "duplicate-shift", "overlap", "negative-pay", ...
    QString id;
    QString sname;
    QList<int> recnos;   // the shifts concerned, if any
    QString detail;
};

// A month checked: both months as read (the earlier without its shifts;
// the month's own shifts only when they were read on the calling thread: a
// large month's are checked and let go as they are read) and the findings.
struct MonthCheckResult
{
    MonthData month;
    MonthData earlier;          // dataSet "" when there was none
    QList<MonthFinding> findings;
};

// One contractor's net pay this month against the earlier month, for the
// chart of changes: flagged when any finding names the contractor.
struct NetPair
{
    QString id;
    QString sname;
    double now = 0.0;
    double before = 0.0;        // 0 when not paid in the earlier month
    bool wasPaidBefore = false;
    bool flagged = false;
};
QList<NetPair> netPairs(const MonthCheckResult &result);

// A month's total net pay (the sum of the invoices' net figures).
struct MonthTotal
{
    QString dataSet;
    QDate month;
    double net = 0.0;
    bool current = false;       // the month checked
};
double totalNet(const MonthData &month);

// The default [CHECK] ChangePercent.
inline constexpr double kDefaultChangePercent = 50.0;

// The first day of the calendar month that holds most of the dates (the
// earliest such month on a tie); nothing without a valid date. The second
// form takes each date with how often it stands.
std::optional<QDate> monthOfDates(const QList<QDate> &dates);
std::optional<QDate> monthOfDates(const QList<QPair<QDate, int>> &dateCounts);

// A shift's times "H[:MM]-H[:MM]" as minutes from the start of its day: a
// shift that ends at or before its start runs into the next day, so its end
// is past 1440. Nothing for times that cannot be read.
struct ShiftSpan
{
    int start = 0;
    int end = 0;
};
std::optional<ShiftSpan> readShiftTimes(const QString &times);

// Every finding of month, against earlier when there is one, sorted by
// severity (problems first), kind and surname. A net pay change is noted
// when it exceeds changePercent of the earlier net.
// shiftFindings, when given, are checkShifts() of the month's shifts, found
// earlier (say in another thread while the pay was read), and month.shifts
// is then not read.
QList<MonthFinding> checkMonth(const MonthData &month, const MonthData *earlier, double changePercent,
                               std::optional<QList<MonthFinding>> shiftFindings = std::nullopt);

// The findings of a month's shifts alone: duplicates, overlaps, times that
// cannot be read, shifts outside the month; each names the contractor by
// the id as stored and without a surname, which checkMonth fills in.
QList<MonthFinding> checkShifts(const QList<MonthShift> &shifts);
// The same of a month's shifts in parts, as they were read.
QList<MonthFinding> checkShifts(const QList<QList<MonthShift>> &parts);

// How many findings are problems.
int problemCount(const QList<MonthFinding> &findings);

// The line the send question and `vorpay send` add when the month check
// finds problems: "The month check found N problems (Check > Month Check).";
// "" for none.
QString monthProblemsLine(int problems);
