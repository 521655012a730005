#pragma once

#include <QDate>
#include <QSqlRecord>
#include <QString>

class PaymentStore;

// Statements of the contractor detail window, the shift record editor and
// vorpay's shift commands. Every outside value is bound as a parameter. A
// failed statement returns false; the caller reports it with the statement's
// text (the ...Statement() functions), as the messages of the program do.

// The values of one shift that the detail window and the editor write
// (columns Shift_Date to Notes of Details).
struct ShiftRecordValues
{
    QDate date;
    QString location;
    QString shift;
    QString times;
    double rate = 0.0;
    double total = 0.0;
    int adjustmentTime = 0;      // whole minutes
    double adjustmentRate = 0.0; // per hour
    int extra = 0;               // 1 extra payment, -1 deduction, 0 none
    QString notes;
};

// The contractor's Headers row (every column). A contractor that is not
// stored gives a record with every column of Headers and no values, so that
// the window shows empty texts rather than failing.
QString reviewHeaderStatement();
bool reviewOpenHeader(const PaymentStore &store, const QString &dataSet, const QString &contractorId,
                      QSqlRecord *header, QString *error);

// A new Details row for the contractor, every column given in the one
// statement.
QString reviewInsertStatement();
bool reviewInsertShift(const PaymentStore &store, int recno, const QString &dataSet, const QString &contractorId,
                       const ShiftRecordValues &values, double superfee, double nonsuperfee, QString *error);

// Deletes the Details row of the data set with this recno. *deleted, when
// given, says whether there was such a row.
QString reviewDeleteStatement();
bool reviewDeleteShift(const PaymentStore &store, const QString &dataSet, int recno, QString *error,
                       bool *deleted = nullptr);

// What the superannuation rule of an edit needs of the stored row: its net
// fee (the shift query's expression), superfee and nonsuperfee, and whose
// shift it is; and the values an edit writes, for the audit trail. *found is
// false when the data set has no such recno.
struct StoredShiftFees
{
    QString contractorId;
    double net = 0.0;
    double superfee = 0.0;
    double nonsuperfee = 0.0;
    ShiftRecordValues values;
};
bool reviewReadShiftFees(const PaymentStore &store, const QString &dataSet, int recno, StoredShiftFees *fees,
                         bool *found, QString *error);

// Writes Shift_Date, Location, Shift, Times, Rate, Total, AdjustmentTime,
// AdjustmentRate, Extra and Notes (in that order), then superfee and
// nonsuperfee, of the row of the data set with this recno.
QString reviewUpdateStatement();
bool reviewUpdateShift(const PaymentStore &store, const QString &dataSet, int recno, const ShiftRecordValues &values,
                       double superfee, double nonsuperfee, QString *error);
