#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class PaymentStore;

// Who changed what in a month, and when: one row for every shift added,
// changed or deleted, every import or replacement of a month, every send
// run's start and end and every approval. A row is written in the same
// transaction as the change it records, so there is no change without its
// row; no program updates or deletes one. Times are UTC.

struct AuditEntry
{
    qint64 seq = 0;          // order of writing
    QDateTime time;          // UTC
    QString login;           // the operating-system login
    QString host;
    QString dbUser;          // the database user (PostgreSQL); "" on SQLite
    QString dataSet;
    QString action;          // one of the kAudit... names below
    int recno = 0;           // the shift, for a shift's row
    QString id;              // the contractor, for a shift's row
    QString detail;

    // "login@host", and " as dbuser" on a server store.
    QString userText() const;
    // The time as vorpay audit prints it: "2026-12-15 09:30:02".
    QString timeText() const;
};

inline const QString kAuditShiftAdd = QStringLiteral("shift-add");
inline const QString kAuditShiftChange = QStringLiteral("shift-change");
inline const QString kAuditShiftDelete = QStringLiteral("shift-delete");
inline const QString kAuditImport = QStringLiteral("import");
inline const QString kAuditReplace = QStringLiteral("replace");
inline const QString kAuditSendStart = QStringLiteral("send-start");
inline const QString kAuditSendEnd = QStringLiteral("send-end");
inline const QString kAuditApprove = QStringLiteral("approve");

// An entry for dataSet by this program's user, now.
AuditEntry auditEntryNow(const PaymentStore &store, const QString &dataSet, const QString &action);

// Writes the entry (seq is numbered by the store). False with the reason.
bool recordAudit(const PaymentStore &store, const AuditEntry &entry, QString *error);

// The rows of a data set, oldest first; with id, only that contractor's.
bool readAudit(const PaymentStore &store, const QString &dataSet, const QString &id, QList<AuditEntry> *entries,
               QString *error);

// The latest row of a data set whose action is one of actions (all when
// empty); *found false when there is none.
bool latestAudit(const PaymentStore &store, const QString &dataSet, const QStringList &actions, AuditEntry *entry,
                 bool *found, QString *error);

// The latest row of a shift changed since its month was imported; *found
// false when it has none.
bool latestShiftAudit(const PaymentStore &store, const QString &dataSet, int recno, AuditEntry *entry, bool *found,
                      QString *error);

// Rows whose time is earlier than the row written before them, each as a
// line for the store check.
bool auditTimeProblems(const PaymentStore &store, QStringList *problems, QString *error);

// The message of a change refused because its audit row could not be written.
QString auditRefusedMessage(const QString &reason);
