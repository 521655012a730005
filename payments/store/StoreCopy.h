#pragma once

#include <QList>
#include <QString>

class PaymentStore;

// One checked figure of a table: the sum of a money column (a double) or of
// a whole-number column.
struct ColumnSum
{
    QString column;
    bool whole = false;
    double money = 0;
    qint64 number = 0;

    // As printed: the shortest text that reads back as the same double.
    QString text() const;
    // The same figure to the last bit.
    bool operator==(const ColumnSum &other) const;
};

// What a copy found in one table, the same on both sides once it is done.
struct TableFigures
{
    QString table;
    qint64 rows = 0;
    QList<ColumnSum> sums;   // Headers: annuity; Details: Total, superfee, nonsuperfee, recno
};

struct CopyReport
{
    QList<TableFigures> tables;   // Headers, Details, FileNames, MailLog
    bool targetHeldData = false;  // the target was not empty when the copy began
};

// What a copy does with a target that already holds rows.
enum class CopyInto {
    EmptyStore,       // refuse, writing nothing
    ReplaceContents,  // delete them in the copy's own transaction
};

// Copies every row of Headers, Details, FileNames and MailLog from one open
// store to another (SQLite or PostgreSQL on either side), keeping each
// value's type and, for MailLog, its seq. The target is written in one
// transaction, and before it commits its row counts and sums are compared
// with the source's, read from one consistent snapshot: any difference, or
// any refusal, rolls it back so the target stays as it was. False with
// *error saying why.
bool copyStore(PaymentStore &from, PaymentStore &to, CopyReport *report, QString *error,
               CopyInto into = CopyInto::EmptyStore);
