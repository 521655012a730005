#pragma once

#include <QString>

class PaymentStore;

// A fingerprint of a month as stored: a BLAKE2b hash (hex) over its label,
// its contractors' rows in id order and its shifts in record order, every
// value with its type; the shifts are hashed in fixed blocks of record
// numbers, so that a large month's blocks are read and hashed on several
// cores at once. Any change to a stored value, and a replacement of the
// month (new record numbers), gives another fingerprint; the same rows give
// the same one on either engine. False with the database's reason.
bool monthFingerprint(const PaymentStore &store, const QString &dataSet, QString *fingerprint, QString *error);

// The fingerprint as approvals made before the blocks recorded it: the same
// values in one stream, hashed on one core. An approval that does not match
// MonthFingerprint is compared with this before it reads as changed.
bool singleStreamMonthFingerprint(const PaymentStore &store, const QString &dataSet, QString *fingerprint,
                                  QString *error);
