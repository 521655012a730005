#pragma once

#include "payments/pay/CalculatePayment.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

// A stored number as the pay rules read it: NULL or empty reads as 0, a
// number as itself, a text by its leading decimal number (0 when there is none).
double payNumber(const QVariant &value);

// annuity, nosolo and paygross of a Headers row, read by column name.
ContractorPayInputs contractorPayInputs(const QSqlRecord &header);

// The same for the many rows of one query, with the columns' positions
// found once: a look-up by name compares the name of every column.
struct PayInputColumns
{
    // The names of those columns.
    static QStringList names();

    explicit PayInputColumns(const QSqlRecord &columns);
    int annuity, nosolo, paygross;   // -1 where missing: read as NULL
};
ContractorPayInputs contractorPayInputs(const QSqlRecord &header, const PayInputColumns &columns);
// The same from a row's values in the order of the record the columns were
// found in.
ContractorPayInputs contractorPayInputs(const QVariantList &header, const PayInputColumns &columns);

// Adds up every row of an open shift query from its first row to its last,
// then leaves it on its first row again, as the detail window's grid expects.
// A forward-only query must not have been read yet; it is left after its
// last row. A query without Net, superfee or nonsuperfee is an error, not 0.
bool sumShiftQuery(QSqlQuery &shiftQuery, ShiftSums *sums, QString *error);

// One call for the windows and documents: the contractor's pay from the
// header row and the open shift query. *error is empty on success; on
// failure (a column missing, the query not open) it says why and every
// figure is 0.
PaymentFigures CalculatePayment(const QSqlRecord &header, QSqlQuery &shiftQuery, const PaymentRules &rules,
                                QString *error);
