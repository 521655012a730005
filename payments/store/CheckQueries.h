#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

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
bool readShiftPlaces(const PaymentStore &store, const QString &dataSet, QList<ShiftPlace> *rows, QString *error);
// A large month of a SQLite store's file (kSideReadFrom shifts or more,
// dated over two days or more) is read in parts at once, ranges of days each
// read on a connection of its own (see SideConnection.h), from a thread
// other than the store's: shiftPlacesInParts says whether, and gives what
// that thread reads, while the store's connection sees the latest commit.
struct ShiftPlaceParts
{
    QString file;
    QList<QByteArray> bounds;   // the first day of each part but the first, ISO
};
bool shiftPlacesInParts(const PaymentStore &store, const QString &dataSet, ShiftPlaceParts *parts);
// The parts in date order, each as one list (copying them into one would
// cost more than reading them).
bool readShiftPlacesInParts(const ShiftPlaceParts &parts, const QString &dataSet, QList<QList<ShiftPlace>> *rows,
                            QString *error);

// Each stored data set with its first and last shift date, as stored (a
// text that is not a date reads as an invalid date; a data set without
// shifts has neither).
struct DataSetDateRange
{
    QString dataSet;
    QVariant first;
    QVariant last;
};
bool readDataSetDateRanges(const PaymentStore &store, QList<DataSetDateRange> *rows, QString *error);

// How many shifts of a data set fall on each date.
bool readDateCounts(const PaymentStore &store, const QString &dataSet, QList<QPair<QDate, int>> *rows,
                    QString *error);
