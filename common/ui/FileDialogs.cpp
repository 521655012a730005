#include "common/ui/FileDialogs.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

// Icons and types from names alone. The standard provider reads a file's
// first bytes to guess its type; reading, and closing, a descriptor of the
// open database file drops every POSIX lock this process holds on it, after
// which another program takes itself for the last user and removes the
// journal under us. So nothing in a file dialog may open a file it lists.
class NameOnlyIconProvider : public QFileIconProvider
{
public:
    QIcon icon(const QFileInfo &info) const override
    {
        return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QFileIconProvider::type(info);
        const QMimeType mime = m_mimeTypes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeDatabase m_mimeTypes;
};

// Qt's own dialog with the provider above. A desktop's native dialog may
// run in this process and sniff file contents itself, so it is not used.
class SystemFileDialogs : public FileDialogs
{
public:
    QString getOpenFileName(QWidget *parent, const QString &caption, const QString &filter) override
    {
        QFileDialog dialog(parent, caption, QString(), filter);
        prepare(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }
    QString getSaveFileName(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter,
                            QString *selectedFilter) override
    {
        QFileDialog dialog(parent, caption, proposed, filter);
        prepare(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (selectedFilter && !selectedFilter->isEmpty())
            dialog.selectNameFilter(*selectedFilter);
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        if (selectedFilter)
            *selectedFilter = dialog.selectedNameFilter();
        return dialog.selectedFiles().value(0);
    }

private:
    void prepare(QFileDialog &dialog)
    {
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setIconProvider(&m_icons);
    }

    NameOnlyIconProvider m_icons;
};

FileDialogs *g_dialogs = nullptr;

} // namespace

FileDialogs &fileDialogs()
{
    static SystemFileDialogs system;
    return g_dialogs ? *g_dialogs : system;
}

void setFileDialogs(FileDialogs *dialogs)
{
    g_dialogs = dialogs;
}
