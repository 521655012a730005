/*
 * Records approvals of a month and tells whether the latest one still holds. approveMonth stores
 * the month's fingerprint in the audit entry, and readApprovalState computes it afresh and
 * compares the two, so no flag has to be cleared when shifts change. approvalRefusal turns that
 * state into the reason a send run may not start.
 */
#include "payments/check/Approval.h"

#include "common/settings/PaymentSettings.h"
#include "payments/store/MonthFingerprint.h"
#include "payments/store/PaymentStore.h"

namespace {

const QString kFingerprintPrefix = QStringLiteral("fingerprint ");

QString fingerprintOf(const AuditEntry &approval)
{
    return approval.detail.startsWith(kFingerprintPrefix) ? approval.detail.mid(kFingerprintPrefix.size()) : QString();
}

bool sameUser(const AuditEntry &a, const AuditEntry &b)
{
    // Login, host and database user must all match: the same login on another host counts as a
    // different user.
    return a.login == b.login && a.host == b.host && a.dbUser == b.dbUser;
}

} // namespace

QString ApprovalState::text() const
{
    switch (kind) {
    case Approved:
        return QStringLiteral("approved by %1 at %2 UTC").arg(approval.userText(), approval.timeText());
    case ChangedSince:
        return QStringLiteral("changed since approved by %1 at %2 UTC").arg(approval.userText(), approval.timeText());
    case NotApproved:
        break;
    }
    return QStringLiteral("not approved");
}

bool readApprovalState(const PaymentStore &store, const QString &dataSet, ApprovalState *state, QString *error)
{
    *state = ApprovalState();
    bool found = false;
    if (!latestAudit(store, dataSet, {kAuditApprove}, &state->approval, &found, error))
        return false;
    // A month without an approval is no error: the state stays NotApproved and the call succeeds.
    if (!found)
        return true;
    const QString approved = fingerprintOf(state->approval);
    QString now;
    if (!monthFingerprint(store, dataSet, &now, error))
        return false;
    // An approval recorded before the shifts were hashed in blocks holds
    // the single-stream fingerprint.
    if (now != approved && !singleStreamMonthFingerprint(store, dataSet, &now, error))
        return false;
    // Here now holds whichever fingerprint was computed last, so an older approval that matches
    // the single-stream one still counts.
    state->kind = now == approved ? ApprovalState::Approved : ApprovalState::ChangedSince;
    return true;
}

bool approveMonth(const PaymentStore &store, const QString &dataSet, const PaymentSettings &settings,
                  AuditEntry *approval, QString *error)
{
    // Made before the check because it also carries the current user, whom sameUser compares with
    // the last editor.
    AuditEntry entry = auditEntryNow(store, dataSet, kAuditApprove);
    if (settings.CheckApproverNotEditor) {
        AuditEntry change;
        bool found = false;
        if (!latestAudit(store, dataSet, {kAuditShiftAdd, kAuditShiftChange, kAuditShiftDelete, kAuditImport,
                                          kAuditReplace},
                         &change, &found, error))
            return false;
        if (found && sameUser(change, entry)) {
            *error = QStringLiteral("%1 was last changed by %2 at %3 UTC: another user must approve it.")
                         .arg(dataSet, change.userText(), change.timeText());
            return false;
        }
    }
    QString fingerprint;
    if (!monthFingerprint(store, dataSet, &fingerprint, error))
        return false;
    entry.detail = kFingerprintPrefix + fingerprint;
    if (!recordAudit(store, entry, error))
        return false;
    // The caller gets the entry only once it is stored, and may pass null.
    if (approval)
        *approval = entry;
    return true;
}

QString approvalRefusal(const PaymentStore &store, const QString &dataSet, const PaymentSettings &settings)
{
    if (!settings.CheckRequireApproval)
        return QString();
    ApprovalState state;
    QString error;
    // A state that cannot be read is refused like an unapproved one.
    if (readApprovalState(store, dataSet, &state, &error) && state.kind == ApprovalState::Approved)
        return QString();
    return QStringLiteral("%1 has not been approved since it was last changed (Check > Approve Month).").arg(dataSet);
}
