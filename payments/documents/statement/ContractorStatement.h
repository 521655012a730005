#pragma once

#include "payments/pay/CalculatePayment.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class PaymentStore;

// A stored data set as the statement offers it: its name and label as
// FileNames holds them, and its month (the month most of its shifts fall
// in). A data set without a dated shift has no month and is not offered.
struct StatementDataSet
{
    QString dataSet;
    QString label;
    QDate month;   // the first day
};

// Every such data set, in month order (of one month, by name). False with
// the store's reason.
bool statementDataSets(const PaymentStore &store, QList<StatementDataSet> *dataSets, QString *error);

// The figures of one line. A figure that does not apply is empty: all of
// them in a month the contractor is not in, the additional contribution
// outside Solo mode, the superannuation while it is off, the employer's
// contribution where the contractor is not in Solo.
struct StatementFigures
{
    std::optional<double> fees;             // gross pay
    std::optional<double> superannuation;
    std::optional<double> additional;
    std::optional<double> paid;             // net, or gross for a contractor paid gross
    std::optional<double> employer;
};

struct StatementLine
{
    StatementDataSet dataSet;
    bool present = false;   // the contractor has a row in this data set
    bool paidGross = false;
    int shifts = 0;
    StatementFigures figures;
};

// One contractor's months from one data set's month to another's.
struct ContractorStatement
{
    QString id;            // as stored
    QString name;          // title, first name and surname, from the latest month they are in
    QDate fromMonth;
    QDate toMonth;
    bool soloMode = false;
    bool superannuationOn = false;
    QList<StatementLine> lines;   // one per data set, in month order

    // The sum of each column over the lines, the figures as the lines print
    // them; a column no line has a figure in stays empty.
    StatementLine totals() const;
    // "November 2026 to January 2027", or the one month.
    QString rangeText() const;
};

// Why a statement could not be read.
struct StatementError
{
    enum Kind { Store, NoDataSet, NoMonth, NoContractor };
    Kind kind = Store;
    QString text;   // the store's reason, or what was not found ("no data set X")
};

// Reads the statement of contractor id (letter case ignored) over every
// stored data set whose month lies from fromDataSet's month to
// toDataSet's, inclusive; the two may come in either order. Each month's
// figures are the ones the invoice shows (CalculatePayment on the
// contractor's shifts), as the summaries line them up. False with *error
// when a data set is not stored or has no month, when the contractor is in
// none of the months, or when the store fails.
bool readContractorStatement(const PaymentStore &store, const PaymentRules &rules, const QString &fromDataSet,
                             const QString &toDataSet, const QString &id, ContractorStatement *statement,
                             StatementError *error);

// The twelve months ending with the current data set's month (or, when it
// is not among dataSets, with the latest): the first and the last data set
// of them among dataSets (in month order). Empty names when dataSets is
// empty.
struct StatementRange
{
    QString from;
    QString to;
};
StatementRange defaultStatementRange(const QList<StatementDataSet> &dataSets, const QString &currentDataSet);
