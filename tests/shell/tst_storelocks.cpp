// The file dialogs beside a running store. SQLite's locks are POSIX locks of
// the whole process: a dialog that opened and closed the database file to
// guess its type would drop them, and the next program would then take
// itself for the store's last user and remove its journal under the window.

#include "payments/store/PaymentStore.h"
#include "payments/ui/shell/MainWindow.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/StoreRows.h"

#include "common/ui/FileDialogs.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The locks this process holds on a file, as the kernel lists them.
int locksHeldOn(const QString &path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pid = QByteArray::number(::getpid());
    const QByteArray inode = ':' + QByteArray::number(qulonglong(info.st_ino));
    int count = 0;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "1: POSIX ADVISORY READ PID MAJ:MIN:INODE START END"
        if (fields.size() >= 6 && fields.at(4) == pid && fields.at(5).endsWith(inode))
            ++count;
    }
    return count;
}

// This process's lines of /proc/locks, to tell what a count that differs
// was made of.
QString locksOfThisProcess()
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray pid = QByteArray::number(::getpid());
    QStringList mine;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(4) == pid)
            mine << QString::fromLatin1(line.simplified());
    }
    return mine.join(QLatin1Char('\n'));
}

} // namespace

class TestStoreLocks : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // A store of each case's own, so one case's failure leaves the next alone.
    QString dbPath() const
    {
        return m_dir.filePath(QStringLiteral("VorPayments-%1.db").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));
    }
    QString iniPath() const { return m_dir.filePath(QStringLiteral("VorPayments.ini")); }

    // Shows the dialog in detail view, so every listed file gets its icon
    // and type, waits until the folder is listed and a moment more for the
    // icons, then cancels it.
    static void browseAndCancel(QWidget *modal)
    {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir::current().canonicalPath());
        dialog->setViewMode(QFileDialog::Detail);
        auto *model = dialog->findChild<QFileSystemModel *>();
        QVERIFY(model);
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(model->index(model->rootPath())) > 0, 10000);
        const QModelIndex folder = model->index(model->rootPath());
        for (int row = 0; row < model->rowCount(folder); ++row) {
            model->data(model->index(row, 0, folder), Qt::DecorationRole);
            model->data(model->index(row, 2, folder), Qt::DisplayRole);
        }
        QTest::qWait(1000);
        dialog->reject();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    void dialogsKeepTheStoresLocks_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("open dialog") << false;
        QTest::newRow("save dialog") << true;
    }

    void dialogsKeepTheStoresLocks()
    {
        QFETCH(bool, save);
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        QVERIFY2(!sqlite3.isEmpty(), "the sqlite3 shell is needed as the second program (scripts/install-deps.sh)");

        RecordingMessageService messages;
        {
            TForm1 window(iniPath(), dbPath(), {}, messages);
            window.show();
            StoreRows rows(window.store());
            QVERIFY2(rows.dataSet("FIRST", "written before"), qPrintable(rows.error));
            const int before = locksHeldOn(dbPath());
            const QString locksBefore = locksOfThisProcess();
            QVERIFY2(before > 0, "the store holds no lock on its file to begin with");

            ModalWatcher watcher(&TestStoreLocks::browseAndCancel);
            if (save)
                fileDialogs().getSaveFileName(&window, QStringLiteral("Save"), QString(), QStringLiteral("All (*)"));
            else
                fileDialogs().getOpenFileName(&window, QStringLiteral("Open"), QStringLiteral("All (*)"));
            QVERIFY(watcher.seen());
            QVERIFY(watcher.unexpected.isEmpty());
            // A closed descriptor would drop every lock on the file. The
            // count alone has differed by one under load, with the same locks
            // listed a moment later, so only the loss of all is a failure.
            const int after = locksHeldOn(dbPath());
            QVERIFY2(after > 0, qPrintable(QStringLiteral("%1 locks on the store before the dialog, %2 after;"
                                                                " this process held:\n%3\nand holds:\n%4")
                                                     .arg(before)
                                                     .arg(after)
                                                     .arg(locksBefore, locksOfThisProcess())));

            // A second program writes and ends; then the window writes.
            QProcess second;
            second.start(sqlite3, {dbPath(), QStringLiteral("INSERT INTO FileNames VALUES ('SECOND', 'by another program')")});
            QVERIFY(second.waitForFinished(30000));
            QCOMPARE(second.exitCode(), 0);
            QVERIFY2(rows.dataSet("THIRD", "written after"), qPrintable(rows.error));
        }

        // Every write is in the store once the window has closed it.
        RecordingMessageService readMessages;
        PaymentStore store(readMessages);
        QVERIFY(store.open(dbPath(), nullptr));
        QSqlQuery q(store.database());
        QVERIFY(q.exec(QStringLiteral("SELECT DataSet FROM FileNames ORDER BY DataSet")));
        QStringList dataSets;
        while (q.next())
            dataSets << q.value(0).toString();
        QCOMPARE(dataSets, (QStringList{QStringLiteral("FIRST"), QStringLiteral("SECOND"), QStringLiteral("THIRD")}));
    }
};

QTEST_MAIN(TestStoreLocks)
#include "tst_storelocks.moc"
