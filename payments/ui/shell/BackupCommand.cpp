/*
 * Copies the store to a file the user picks and tells the outcome in a message. Three results are
 * kept apart: a cancelled dialog ends silently, a failed copy shows its error, and a copy with
 * integrity problems is still returned as written, with the problems listed.
 */
#include "payments/ui/shell/BackupCommand.h"

#include "common/messages/MessageService.h"
#include "common/ui/FileDialogs.h"
#include "payments/state/ReportClock.h"
#include "payments/store/StoreBackup.h"

#include <QDir>
#include <QStandardPaths>

QString proposedBackupName()
{
    // Year first makes the names sort by date, as VorPayments-2024-03-09.db before
    // VorPayments-2024-03-10.db. A second backup on the same day proposes the same name.
    return QStringLiteral("VorPayments-%1.db").arg(ReportClock::today().toString(QStringLiteral("yyyy-MM-dd")));
}

QString backupDatabase(QWidget *parent, PaymentStore &store, MessageService &messages)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system may name no documents folder, or one not yet created; the dialog then starts in
    // the home folder.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString target = fileDialogs().getSaveFileName(parent, QStringLiteral("Backup Database"),
                                                         QDir(folder).filePath(proposedBackupName()),
                                                         QStringLiteral("Database Files (*.db);;All Files (*)"));
    if (target.isEmpty())
        return QString();
    QStringList problems;
    QString error;
    if (!backupStore(store, target, &problems, &error)) {
        messages.showMessage(error);
        return QString();
    }
    const QString where = QDir::toNativeSeparators(target);
    if (problems.isEmpty())
        messages.showMessage(QStringLiteral("The database was copied to %1.\nIntegrity check of the copy: ok").arg(where));
    else
        messages.showMessage(QStringLiteral("The database was copied to %1, but the integrity check of the copy"
                                            " found problems:\n%2")
                                 .arg(where, problems.join(QLatin1Char('\n'))));
    return target;
}
