#pragma once

#include <QString>

class MessageService;
class PaymentStore;
class QWidget;

// "Backup Database...": asks where to write the copy (proposing
// VorPayments-YYYY-MM-DD.db, today's date, in the user's documents folder),
// copies the store there while it stays in use, and reports the copy's
// integrity check. Returns the file written, or an empty text.
QString backupDatabase(QWidget *parent, PaymentStore &store, MessageService &messages);

// The name the save dialog proposes, without its folder.
QString proposedBackupName();
