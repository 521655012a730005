#pragma once

#include <QString>

class PaymentStore;
struct sqlite3;

// A large month read in two parts at once: one on the store's connection,
// one on a read-only connection of its own in another thread.

// The store's SQLite file when a new connection would see the same rows as
// the store's connection sees now: it is not inside a transaction and runs
// no statement (a query not read to its end keeps its view of the store).
// Empty otherwise, and for a PostgreSQL store or one in memory: read all on
// the store's connection.
QString sideReadFile(const PaymentStore &store);

// The same, and empty as well for a data set too small to be worth a second
// connection (its shifts' record numbers span fewer than kSideReadFrom).
inline constexpr long long kSideReadFrom = 20000;
QString sideReadFile(const PaymentStore &store, const QString &dataSet);

// A read-only connection to that file, for one thread; the caller closes it
// with sqlite3_close. Null with *error saying why.
sqlite3 *openSideConnection(const QString &file, QString *error);
