/*
 * Writes contractor and shift rows straight into the Headers and Details tables over the store's
 * own connection, and reads values and counts back the same way, so a test can compare what is
 * stored with what the window shows. The data set and contractor id given to the two insert
 * helpers are what tie a shift to its contractor. Failures come back as return values (false, -1
 * or an invalid QVariant), so the caller has to check them.
 */
#pragma once

#include "payments/store/PaymentStore.h"

#include <QDate>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// A small store for the detail window and shift editor tests: contractors
// and shifts written straight into the tables, values bound.
struct FixtureShift
{
    QString id;
    double total = 0.0;
    // In minutes: 90 appears in the editor as 01:30.
    int adjustmentTime = 0;
    double adjustmentRate = 0.0;
    // 1 is an extra payment, -1 a deduction, 0 neither.
    int extra = 0;
    // Stored as given; nothing here checks that superfee and nonsuperfee add up to the net.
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
    QSqlQuery q(store.database());
    q.prepare(QStringLiteral("INSERT INTO Headers (DataSet, id, title, fname, sname, add1, add2, town, county,"
                             " postcode, annuity, email, nino, nhspsno, pct, paygross, nosolo)"
                             " VALUES (?, ?, 'Dr', 'Ann', ?, '1 High St', ?, 'Wrenford', 'Eastmarch', 'XK4 7QT',"
                             " ?, 'ann@example.org', 'QQ1', '31', '7ZA', ?, ?)"));
    // Binding is by position, so this order must follow the question marks: add2 comes before
    // annuity, and paygross before nosolo.
    for (const QVariant &v : {QVariant(dataSet), QVariant(c.id), QVariant(c.sname), QVariant(c.add2),
                              QVariant(c.annuity), QVariant(c.paygross), QVariant(c.nosolo)})
        q.addBindValue(v);
    return q.exec();
}

inline int addShift(PaymentStore &store, const QString &dataSet, const FixtureShift &s)
{
    const int recno = store.NextRecordNumber();
    QSqlQuery q(store.database());
    q.prepare(QStringLiteral("INSERT INTO Details (recno, DataSet, id, Shift_Date, Location, Shift, Times, Rate,"
                             " Total, AdjustmentTime, AdjustmentRate, Extra, Notes, superfee, nonsuperfee)"
                             " VALUES (?, ?, ?, ?, 'Base', 'Evening', '18:00-23:00', 10.0, ?, ?, ?, ?, ?, ?, ?)"));
    // Notes is bound before the two fees, as in the column list, although the struct declares it
    // after them.
    for (const QVariant &v : {QVariant(recno), QVariant(dataSet), QVariant(s.id), QVariant(s.date),
                              QVariant(s.total), QVariant(s.adjustmentTime), QVariant(s.adjustmentRate),
                              QVariant(s.extra), QVariant(s.notes), QVariant(s.superfee), QVariant(s.nonsuperfee)})
        q.addBindValue(v);
    return q.exec() ? recno : -1;
}

// One value of a stored shift.
inline QVariant storedValue(PaymentStore &store, int recno, const QString &column)
{
    QSqlQuery q(store.database());
    // A placeholder can stand for a value but not for a column name, hence arg().
    q.prepare(QStringLiteral("SELECT %1 FROM Details WHERE recno = ?").arg(column));
    q.addBindValue(recno);
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

inline int shiftCount(PaymentStore &store)
{
    QSqlQuery q(store.database());
    // -1 marks a failed query, since 0 is a valid count. Shifts of every data set are counted.
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM Details")) && q.next() ? q.value(0).toInt() : -1;
}
