// File > "Backup Database..." and Help > "System" of the main window: the
// save dialog's proposal, the copy and its report, and the two paths the
// System box names.

#include "payments/state/ReportClock.h"
#include "payments/store/PaymentStore.h"
#include "payments/ui/shell/MainWindow.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/RecordingFileDialogs.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/StoreRows.h"

#include <QAction>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Both tests share one database, filled once with three shifts before the first of them runs. Each
// builds its own window on it, with messages and dialogs recorded instead of shown.
class TestBackupMenu : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString dbPath() const { return m_dir.filePath(QStringLiteral("VorPayments.db")); }
    QString iniPath() const { return m_dir.filePath(QStringLiteral("VorPayments.ini")); }

    // Counts the rows by opening the file as a payment store. The result -1 means it could not be
    // opened or queried, which keeps a broken copy apart from an empty one with 0.
    static int shiftsIn(const QString &file)
    {
        RecordingMessageService messages;
        PaymentStore store(messages);
        if (!store.open(file, nullptr))
            return -1;
        QSqlQuery q(store.database());
        return q.exec(QStringLiteral("SELECT count(*) FROM Details")) && q.next() ? q.value(0).toInt() : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        RecordingMessageService messages;
        PaymentStore store(messages);
        // The store is local to this function, so it is gone before a window opens the same file.
        QVERIFY(store.open(dbPath(), nullptr));
        StoreRows rows(store);
        QVERIFY2(rows.dataSet("OCT2026", "October 2026"), qPrintable(rows.error));
        QVERIFY2(rows.shifts("OCT2026", {"id", "Total"}, {{"1", 10}, {"2", 20}, {"3", 30}}), qPrintable(rows.error));
    }

    // Runs after every test, so the date fixed by the backup test does not stay set for the next
    // one.
    void cleanup() { ReportClock::setNow(QDateTime()); }

    void backupProposesTodaysNameAndReportsTheCheck()
    {
        // Fixes the day that goes into the proposed name: 14 December 2026 becomes "2026-12-14".
        ReportClock::setNow(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        RecordingMessageService messages;
        TForm1 window(iniPath(), dbPath(), {}, messages);
        QAction *item = window.findChild<QAction *>(QStringLiteral("Backup1"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("&Backup Database..."));

        RecordingFileDialogs dialogs;
        const QString target = m_dir.filePath(QStringLiteral("chosen.db"));
        // One answer for one dialog. The second trigger finds none left, which counts as Cancel.
        dialogs.answers = {target};
        item->trigger();
        QCOMPARE(dialogs.proposedNames.size(), 1);
        // Only the file name is compared; the proposed folder is left open.
        QCOMPARE(QFileInfo(dialogs.proposedNames[0]).fileName(), QStringLiteral("VorPayments-2026-12-14.db"));
        QVERIFY(dialogs.filters[0].startsWith(QStringLiteral("Database Files (*.db)")));
        QCOMPARE(messages.messages,
                 QStringList{QStringLiteral("The database was copied to %1.\nIntegrity check of the copy: ok")
                                 .arg(QDir::toNativeSeparators(target))});
        // The reported "ok" is not taken on its word: the copy is opened and must hold the three
        // shifts stored at the start.
        QCOMPARE(shiftsIn(target), 3);

        // Cancel: nothing written, nothing said.
        messages.messages.clear();
        item->trigger();
        // The count going from 1 to 2 proves that the dialog did appear the second time, so the
        // silence below comes from cancelling.
        QCOMPARE(dialogs.proposedNames.size(), 2);
        QVERIFY(messages.messages.isEmpty());

        // A refusal is shown as it stands.
        dialogs.answers = {dbPath()};
        item->trigger();
        QCOMPARE(messages.messages.size(), 1);
        QVERIFY2(messages.messages[0].contains(QStringLiteral("it is the database itself")),
                 qPrintable(messages.messages[0]));
    }

    void systemBoxNamesTheSettingsFileAndDatabase()
    {
        RecordingMessageService messages;
        TForm1 window(iniPath(), dbPath(), {}, messages);
        QString text;
        ModalWatcher watcher([&](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                text = box->informativeText();
        });
        // Returns only once the box is closed, so the watcher has to be in place before this call
        // and text is filled when it returns.
        window.System1Click();
        QVERIFY(watcher.seen());
        QVERIFY2(text.contains(QStringLiteral("Settings file: ") + QDir::toNativeSeparators(iniPath()))
                     && text.contains(QStringLiteral("Database: ") + QDir::toNativeSeparators(dbPath())),
                 qPrintable(text));
    }
};

QTEST_MAIN(TestBackupMenu)
#include "tst_backupmenu.moc"
