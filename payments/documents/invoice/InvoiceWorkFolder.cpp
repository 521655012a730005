#include "payments/documents/invoice/InvoiceWorkFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

QString workFolderTemplate()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The runtime location can be empty or name a folder that does not exist; either way the
    // temporary folder is used.
    if (base.isEmpty() || !QDir(base).exists())
        base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("VorPayments-send-XXXXXX"));
}

} // namespace

InvoiceWorkFolder::InvoiceWorkFolder() : m_dir(workFolderTemplate())
{
    // mkdtemp already gives 0700; say so in one place, whatever the umask.
    if (m_dir.isValid()) {
        // Listed only once the folder exists, since before that there is no path to clear up
        // later.
        m_listed.list(m_dir.path());
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

InvoiceWorkFolder::~InvoiceWorkFolder() = default;   // QTemporaryDir removes the folder and its files

QString InvoiceWorkFolder::error() const
{
    return isValid() ? QString() : QStringLiteral("Cannot make a working folder: %1").arg(m_dir.errorString());
}

QString InvoiceWorkFolder::invoicePath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("payment.pdf"));
}

QString InvoiceWorkFolder::soloPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("solo.pdf"));
}

bool InvoiceWorkFolder::write(const QString &path, const QByteArray &bytes, QString *error)
{
    // A new file rather than the old one cut short: ext4 writes a file out
    // at once when it is closed after being truncated.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
