/*
 * Writes single contractors and shifts into a test store and reads stored values back, so that a
 * test can set up rows and check the outcome without going through a window. The writers take the
 * data set's name and a row struct, and the struct's defaults supply what a test leaves out. The
 * readers query the Details table directly and do not filter by data set, so a count covers the
 * whole store. Tests fill the structs by position, so the order of their members matters.
 */
#pragma once

#include "payments/store/PaymentStore.h"
#include "tests/support/StoreRows.h"

#include <QDate>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// A small store for the detail window and shift editor tests: contractors
// and shifts written straight into the tables (StoreRows).
struct FixtureShift
{
    QString id;
    double total = 0.0;
    int adjustmentTime = 0;
    double adjustmentRate = 0.0;
    int extra = 0;
    double superfee = 0.0;
    double nonsuperfee = 0.0;
    QString notes = QStringLiteral(" ");
    QDate date = QDate(2026, 11, 1);
};

struct FixtureContractor
{
    QString id;
    QString sname;
    double annuity = 0.0;
    QString nosolo = QStringLiteral("N");
    QString paygross = QStringLiteral("N");
    QString add2 = QStringLiteral("Mill Lane");
};

inline bool addContractor(PaymentStore &store, const QString &dataSet, const FixtureContractor &c)
{
    StoreRows rows(store);
    return rows.contractors(dataSet,
                            {"id", "title", "fname", "sname", "add1", "add2", "town", "county", "postcode",
                             "annuity", "email", "nino", "nhspsno", "pct", "paygross", "nosolo"},
                            {{c.id, "Dr", "Ann", c.sname, "1 High St", c.add2, "Wrenford", "Eastmarch", "XK4 7QT",
                              c.annuity, "ann@example.org", "QQ1", "31", "7ZA", c.paygross, c.nosolo}});
}

inline int addShift(PaymentStore &store, const QString &dataSet, const FixtureShift &s)
{
    // The number is taken before the write and handed back, so that a caller can find the row
    // again with storedValue; -1 tells of a failed write.
    const int recno = store.NextRecordNumber();
    StoreRows rows(store);
    const bool written = rows.shifts(
        dataSet,
        {"recno", "id", "Shift_Date", "Location", "Shift", "Times", "Rate", "Total", "AdjustmentTime",
         "AdjustmentRate", "Extra", "Notes", "superfee", "nonsuperfee"},
        {{recno, s.id, s.date, "Base", "Evening", "18:00-23:00", 10.0, s.total, s.adjustmentTime, s.adjustmentRate,
          s.extra, s.notes, s.superfee, s.nonsuperfee}});
    return written ? recno : -1;
}

// One value of a stored shift.
inline QVariant storedValue(PaymentStore &store, int recno, const QString &column)
{
    QSqlQuery q(store.database());
    // A column name cannot be bound, so it goes into the text.
    q.prepare(QStringLiteral("SELECT %1 FROM Details WHERE recno = ?").arg(column));
    q.addBindValue(recno);
    // An invalid QVariant converts to 0 or an empty text, so a missing row looks like a zero.
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

inline int shiftCount(PaymentStore &store)
{
    QSqlQuery q(store.database());
    // -1 keeps a failed query apart from an empty table.
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM Details")) && q.next() ? q.value(0).toInt() : -1;
}
