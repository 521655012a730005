#pragma once

#include "payments/store/StoreDialect.h"

#include <QString>
#include <QVariant>

// What a value read from one store becomes in the other during a copy.

// A number of any of the types Qt SQL reads numbers as.
bool isNumber(const QVariant &value);
// A number without a fraction that a 64-bit integer holds exactly.
bool isWholeNumber(const QVariant &value);

// The value to bind for one value read: its own type where the target keeps
// that type, else the target's type for the column. A strict target (one
// whose columns hold only their own type: PostgreSQL) refuses what does not
// fit, and *problem says why; any other keeps whatever its source held.
QVariant storable(const QVariant &value, ColumnType kind, bool strictTarget, QString *problem);
