/*
 * Keeps one small record file per temporary path, named after the owning process and holding the
 * path as text. LeftoverEntry writes and deletes its own record; removeLeftovers() reads the
 * records of ended processes, deletes what they point to and then the record. The two meet only in
 * the folder leftoversRegister() names, so a change to a record's name or content must be made on
 * both sides.
 */
#include "payments/leftovers/Leftovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <signal.h>

bool processIsGone(qint64 pid)
{
    // Signal 0 delivers nothing and only tests the number. EPERM would mean a running process of
    // another user, so only ESRCH counts as gone; zero and negative numbers address process
    // groups.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

QString leftoversRegister()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("VorPayments/leftovers"));
}

bool markedAsLeftover(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.contains(QLatin1String(".partial-")) || name.startsWith(QLatin1String("VorPayments-send-"));
}

LeftoverEntry::LeftoverEntry(const QString &path)
{
    list(path);
}

LeftoverEntry::~LeftoverEntry()
{
    done();
}

void LeftoverEntry::list(const QString &path)
{
    done();
    const QDir folder(leftoversRegister());
    if (!folder.mkpath(QStringLiteral(".")))
        return;   // nothing listed: only the clean-up after a kill is lost
    const QString record = folder.filePath(QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid())
                                               .arg(QUuid::createUuid().toString(QUuid::Id128)));
    // QSaveFile renames on commit, so a record under its final name holds the whole path.
    QSaveFile file(record);
    if (file.open(QIODevice::WriteOnly) && file.write(QFileInfo(path).absoluteFilePath().toUtf8()) >= 0
        && file.commit())
        m_record = record;
}

void LeftoverEntry::done()
{
    if (!m_record.isEmpty())
        QFile::remove(m_record);
    m_record.clear();
}

int removeLeftovers()
{
    const QDir folder(leftoversRegister());
    int removed = 0;
    const QFileInfoList records = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &record : records) {
        bool numbered = false;
        const qint64 pid = record.fileName().section(QLatin1Char('-'), 0, 0).toLongLong(&numbered);
        if (!numbered || !processIsGone(pid))
            continue;
        QFile file(record.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString path = QString::fromUtf8(file.readAll());
        file.close();
        const QFileInfo left(path);
        // exists() follows links and is false for a dangling one, hence isSymLink() as well.
        if (!path.isEmpty() && markedAsLeftover(path) && (left.exists() || left.isSymLink())) {
            // A link to a folder is removed as a link, leaving the folder's contents alone.
            const bool gone = left.isDir() && !left.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
            if (!gone)
                continue;   // kept listed: another start tries again
            ++removed;
        }
        // Also reached when the path is already missing or not marked; such entries go uncounted.
        QFile::remove(record.filePath());
    }
    return removed;
}
