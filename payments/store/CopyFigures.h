#pragma once

#include "payments/store/StoreCopy.h"

class PaymentStore;
struct StoreTable;

// The figures of one table that a copy compares on both sides: its rows and
// the sum of each checked column. False with the store's explanation in
// *error.
bool figuresOf(const PaymentStore &store, const StoreTable &table, TableFigures *figures, QString *error);
