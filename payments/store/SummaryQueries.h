#pragma once

#include "payments/store/StoreDialect.h"

#include <QList>
#include <QString>

class PaymentStore;

// The shifts of one contractor added up, with the contractor's columns, as
// the payments summary and the Solo summary read them.
struct SummaryShiftRow
{
    QString id;
    QString sname;
    QString fname;
    QString pct;
    QString nosolo;
    double annuity = 0.0;    // Headers.annuity, percent
    // Sums over the contractor's shifts.
    double Total = 0.0;
    double Adjustment = 0.0; // of Extra * AdjustmentTime * AdjustmentRate / 60
    double AdjTotal = 0.0;   // of Total + Adjustment
    double superfee = 0.0;
};

enum class SummaryOrder {
    ByName,       // sname, fname, Details.id: the payments summary
    ByPctThenName // pct, sname, fname, Details.id: the Solo summary
};

// Text of the statement, for "Error in query: %s": the one a store of
// that dialect runs.
QString summaryStatement(SummaryOrder order, const StoreDialect &dialect = StoreDialect::sqlite());

// One row per contractor of one data set with the sums of its shifts
// (shifts without a Headers row are left out), in the given order. On failure returns false
// and sets *error to the database layer's text.
bool summaryShiftRows(const PaymentStore &store, const QString &dataSet, SummaryOrder order,
                      QList<SummaryShiftRow> *rows, QString *error);
