#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class PaymentStore;

// MailLog: one row per invoice mail attempted, from a send run or a single
// send. email is the contractor's own address; recipient the address the
// mail was actually given to (the test address when one is set). outcome is
// "sent", "failed" or "in-doubt"; error the failure's text ("" when sent).
// A row is written "pending" just before the message's closing "." goes to
// the server and completed after its answer; one left pending (the program
// was killed meanwhile) reads as "in-doubt": the server may have accepted
// the message, so it is not mailed again unless asked for. No credential
// ever reaches this table: the texts are the session's error texts, which
// quote only server replies.
struct MailLogEntry
{
    QString dataSet;
    QString id;
    QString email;
    QString recipient;
    QDateTime time;     // UTC, whole seconds
    QString outcome;    // "sent", "failed" or "in-doubt"
    QString error;
};

// Adds one attempt. False with the database's reason in *error.
bool recordMailAttempt(const PaymentStore &store, const MailLogEntry &entry, QString *error);

// Adds one attempt as pending, before the message is complete at the
// server; *seq names the row for CompleteMailAttempt.
bool beginMailAttempt(const PaymentStore &store, const MailLogEntry &entry, qint64 *seq, QString *error);
// Gives the pending row its outcome, error and time.
bool completeMailAttempt(const PaymentStore &store, qint64 seq, const MailLogEntry &entry, QString *error);

// Every attempt for a data set, oldest first (in the order recorded).
bool mailHistory(const PaymentStore &store, const QString &dataSet, QList<MailLogEntry> *entries, QString *error);

// The outcome of each contractor's latest attempt in a data set, keyed by
// id folded to lower case (ids compare without regard to case): "sent",
// "failed" or "in-doubt". A contractor without an attempt has no key.
bool latestMailOutcomes(const PaymentStore &store, const QString &dataSet, QHash<QString, QString> *outcomes,
                        QString *error);
