/*
 * Makes the private folder that holds a send's PDFs and gives out the fixed paths of the two files
 * in it. The paths mean something only while isValid() is true.
 */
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
