#pragma once

#include <QString>
#include <QStringList>

class PaymentStore;

// Copies of the store made with SQLite's online backup: a consistent copy of
// the last committed state, taken while other programs go on reading and
// writing the store.

// Writes the copy to target (replacing a file of that name only once the copy
// is whole) as one self-contained file, then runs SQLite's integrity check on
// it. True when the copy was written; *problems then holds what the check
// found wrong (empty: "ok"). False with *error when no copy could be written.
//
// Taken on the store's own connection; when that connection is inside a
// write transaction of its own (an import under way), the copy is read
// through a second connection, so it holds the store as it was before that
// transaction, never its uncommitted changes.
bool backupStore(PaymentStore &store, const QString &target, QStringList *problems, QString *error);

// The copy kept before an import replaces a data set: the store's path plus
// ".before-import" (VorPayments.db.before-import), only the latest kept.
QString beforeImportPath(const PaymentStore &store);
// Stores larger than this get no copy before an import (it would double a
// store that size on every import).
constexpr qint64 kBeforeImportSizeLimit = qint64(1) << 30;
// Writes that copy unless the store file is larger than the limit (or the
// store is held in memory). *written
// says whether it was; false with *error when it should have been and could
// not be.
bool keepBeforeImportCopy(PaymentStore &store, bool *written, QString *error);
