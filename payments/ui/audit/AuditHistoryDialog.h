#pragma once

#include "payments/store/AuditLog.h"

#include <QDialog>

class QTableWidget;

// A contractor's rows of the audit trail, oldest first: time (UTC), user,
// action, shift and what changed. Read-only.
class AuditHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    AuditHistoryDialog(const QString &title, const QList<AuditEntry> &entries, QWidget *parent = nullptr);

    QTableWidget *lstHistory = nullptr;
};
