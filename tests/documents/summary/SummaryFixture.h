/*
 * Fills the tables the summaries are computed from by running INSERT statements straight on the
 * store it holds by reference. Its helpers share one data set key, so a contractor and the shifts
 * written with the same id belong together. A failed QVERIFY leaves just the helper it stands in:
 * the test is marked failed, but the calling function runs on.
 */
#pragma once

#include "payments/store/PaymentStore.h"

#include <QSqlQuery>
#include <QTest>
#include <QVariant>

// Rows written straight into a store, so the summaries can be checked
// against hand-made data sets.
struct SummaryFixture
{
    PaymentStore &store;
    // Equal to the CurrentDataSet the tests select; a second value in the braces writes rows for
    // another data set instead.
    QString dataSet = QStringLiteral("03_2006");

    void label(const QString &text)
    {
        QSqlQuery q(store.database());
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO FileNames (DataSet, Label) VALUES (?, ?)")));
        q.addBindValue(dataSet);
        q.addBindValue(text);
        QVERIFY(q.exec());
    }

    void contractor(const QString &id, const QString &sname, const QString &fname, double annuity,
                    const QString &pct = QString(), const QString &nosolo = QStringLiteral("N"))
    {
        QSqlQuery q(store.database());
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO Headers (DataSet, id, title, fname, sname, annuity, pct,"
                                         " paygross, nosolo) VALUES (?, ?, 'Dr', ?, ?, ?, ?, 'N', ?)")));
        // Values follow the order of the placeholders, so fname is bound before sname although the
        // parameters run the other way round.
        for (const QVariant &v : {QVariant(dataSet), QVariant(id), QVariant(fname), QVariant(sname),
                                  QVariant(annuity), QVariant(pct), QVariant(nosolo)})
            q.addBindValue(v);
        QVERIFY(q.exec());
    }

    // A shift: fee, adjustment Extra x minutes x hourly rate / 60, and the
    // superannuable part of the fee.
    void shift(const QString &id, double total, int extra = 0, int minutes = 0, double rate = 0.0,
               double superfee = 0.0)
    {
        QSqlQuery q(store.database());
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO Details (recno, DataSet, id, Shift_Date, Location, Shift, Times,"
                                         " Rate, Total, AdjustmentTime, AdjustmentRate, Extra, Notes, superfee,"
                                         " nonsuperfee) VALUES (?, ?, ?, '2006-03-01', 'Base', 'Eve', '18-23', ?, ?,"
                                         " ?, ?, ?, '', ?, ?)")));
        // The fee is bound twice, for Rate and for Total. What superfee leaves of it goes to
        // nonsuperfee: 400.0 with a superfee of 200.0 stores 200.0 in both.
        for (const QVariant &v : {QVariant(store.NextRecordNumber()), QVariant(dataSet), QVariant(id), QVariant(total), QVariant(total),
                                  QVariant(minutes), QVariant(rate), QVariant(extra), QVariant(superfee),
                                  QVariant(total - superfee)})
            q.addBindValue(v);
        QVERIFY(q.exec());
    }
};
