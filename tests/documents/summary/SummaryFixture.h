#pragma once

#include "payments/store/PaymentStore.h"
#include "tests/support/StoreRows.h"

#include <QTest>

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
        StoreRows rows(store);
        QVERIFY2(rows.dataSet(dataSet, text), qPrintable(rows.error));
    }

    void contractor(const QString &id, const QString &sname, const QString &fname, double annuity,
                    const QString &pct = QString(), const QString &nosolo = QStringLiteral("N"))
    {
        StoreRows rows(store);
        QVERIFY2(rows.contractors(dataSet, {"id", "title", "fname", "sname", "annuity", "pct", "paygross", "nosolo"},
                                  {{id, "Dr", fname, sname, annuity, pct, "N", nosolo}}),
                 qPrintable(rows.error));
    }

    // A shift: fee, adjustment Extra x minutes x hourly rate / 60, and the
    // superannuable part of the fee.
    void shift(const QString &id, double total, int extra = 0, int minutes = 0, double rate = 0.0,
               double superfee = 0.0)
    {
        StoreRows rows(store);
        QVERIFY2(rows.shifts(dataSet,
                             {"recno", "id", "Shift_Date", "Location", "Shift", "Times", "Rate", "Total",
                              "AdjustmentTime", "AdjustmentRate", "Extra", "Notes", "superfee", "nonsuperfee"},
                             {{store.NextRecordNumber(), id, "2006-03-01", "Base", "Eve", "18-23", total, total,
                               minutes, rate, extra, "", superfee, total - superfee}}),
                 qPrintable(rows.error));
    }
};
