#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class PaymentStore;

// MailLog: one row per invoice mail attempted, from a send run or a single
// send. email is the contractor's own address; recipient the address the
// mail was actually given to (the test address when one is set). outcome is
// "sent" or "failed"; error the failure's text ("" when sent). No credential
// ever reaches this table: the texts are the session's error texts, which
// quote only server replies.
struct MailLogEntry
{
    QString dataSet;
    QString id;
    QString email;
    QString recipient;
    QDateTime time;     // UTC, whole seconds
    QString outcome;    // "sent" or "failed"
    QString error;
};

// The statement that makes the table when it is missing; the store runs it
// with the other tables' when it opens, so an older store gains it too.
QString MailLogCreateStatement();

// Adds one attempt. False with the database's reason in *error.
bool RecordMailAttempt(const PaymentStore &store, const MailLogEntry &entry, QString *error);

// Every attempt for a data set, oldest first (in the order recorded).
bool MailHistory(const PaymentStore &store, const QString &dataSet, QList<MailLogEntry> *entries, QString *error);

// The outcome of each contractor's latest attempt in a data set, keyed by
// id folded to lower case (ids compare without regard to case): "sent" or
// "failed". A contractor without an attempt has no key.
bool LatestMailOutcomes(const PaymentStore &store, const QString &dataSet, QHash<QString, QString> *outcomes,
                        QString *error);
