#pragma once

#include <QDate>
#include <QList>
#include <QString>

class PaymentStore;

// The statements of the month check.

// Where and when a shift was worked: what the check of a month compares.
struct ShiftPlace
{
    int recno = 0;
    QString id;
    QDate date;          // invalid when the stored value is not a date
    QString times;
    QString location;
};
Q_DECLARE_TYPEINFO(ShiftPlace, Q_RELOCATABLE_TYPE);

// Every shift of a data set, in no particular order. Equal texts share one
// QString: a month repeats a few hundred ids, times and places a hundred
// thousand times. False with the database's reason.
bool ReadShiftPlaces(const PaymentStore &store, const QString &dataSet, QList<ShiftPlace> *rows, QString *error);

// How many shifts of each stored data set fall on each date.
struct DataSetDateCount
{
    QString dataSet;
    QDate date;
    int count = 0;
};
bool ReadDataSetDateCounts(const PaymentStore &store, QList<DataSetDateCount> *rows, QString *error);
