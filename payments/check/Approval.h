#pragma once

#include "payments/store/AuditLog.h"

#include <QString>

class PaymentStore;
struct PaymentSettings;

// The four-eyes rule: a month is approved by a person, who is recorded with
// the time and the month's fingerprint (MonthFingerprint.h) in the audit
// trail. Any later change to the month makes the fingerprint differ, which
// voids the approval.

struct ApprovalState
{
    enum Kind { NotApproved, Approved, ChangedSince };
    Kind kind = NotApproved;
    AuditEntry approval;   // the latest approval, for Approved and ChangedSince

    // "approved by USER at TIME", "changed since approved by USER at TIME"
    // or "not approved".
    QString text() const;
};

// The state of dataSet now. False with the store's reason.
bool readApprovalState(const PaymentStore &store, const QString &dataSet, ApprovalState *state, QString *error);

// Records an approval of dataSet as it stands by this program's user. With
// ApproverNotEditor, refused (false, *error saying so) to the user who made
// the month's last change. False with the reason otherwise.
bool approveMonth(const PaymentStore &store, const QString &dataSet, const PaymentSettings &settings,
                  AuditEntry *approval, QString *error);

// Why a send run of dataSet may not start: with RequireApproval, "DATASET has
// not been approved since it was last changed (Check > Approve Month)."
// unless it is approved as it stands; "" when it may.
QString approvalRefusal(const PaymentStore &store, const QString &dataSet, const PaymentSettings &settings);
