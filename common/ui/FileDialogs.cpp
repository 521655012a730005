#include "common/ui/FileDialogs.h"

#include <QFileDialog>

namespace {

class SystemFileDialogs : public FileDialogs
{
public:
    QString getOpenFileName(QWidget *parent, const QString &caption, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
    }
    QString getSaveFileName(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter,
                            QString *selectedFilter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, proposed, filter, selectedFilter);
    }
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
