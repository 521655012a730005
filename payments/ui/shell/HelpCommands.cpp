/*
 * Carries out the Help menu's commands: a reused About box, the user guide in a browser, and a
 * system message box built anew for each use. The two boxes are modal, so their calls return when
 * the user closes them.
 */
#include "payments/ui/shell/HelpCommands.h"

#include "common/messages/MessageService.h"
#include "payments/ui/shell/AboutBox.h"

#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QSysInfo>

void showAboutBox(QWidget *parent)
{
    // One box for the life of the program, shown again on every use.
    static QPointer<TAboutBox> box;
    // The box belongs to the parent it was first made with. When that parent deletes it, the
    // QPointer turns null and the next call makes a new box.
    if (!box)
        box = new TAboutBox(parent);
    box->exec();
}

QString openOnlineHelp(MessageService &messages, const std::function<bool(const QUrl &)> &open)
{
    const QUrl url = onlineHelpUrl();
    const QString where = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    // An empty open falls back to the desktop's handler for the address.
    if (!(open ? open(url) : QDesktopServices::openUrl(url)))
        messages.showMessage(QStringLiteral("No web browser could be started to show the user guide.\n"
                                            "The guide is the file %1; open it with any web browser.")
                                 .arg(where));
    return where;
}

void showSystemAbout(QWidget *parent, const QString &settingsFile, const QString &storeFile)
{
    // This platform has no system About dialog: a message box with the
    // program's copyright line, its maker and the system it runs on.
    const std::optional<VersionInfo> info = builtInVersionInfo();
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("SystemAbout"));
    box.setWindowTitle(appTitle());
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::PlainText);
    box.setText(info && info->legalCopyright ? *info->legalCopyright : appTitle());
    QString text = makerName() + QStringLiteral("\n\n") + QSysInfo::prettyProductName() + QStringLiteral(", Qt ")
        + QString::fromLatin1(qVersion());
    if (!settingsFile.isEmpty())
        text += QStringLiteral("\n\nSettings file: %1").arg(QDir::toNativeSeparators(settingsFile));
    // With a settings file above, the database takes the very next line; without one, the extra
    // line break keeps the blank line after the system's name.
    if (!storeFile.isEmpty())
        text += QStringLiteral("\n%1Database: %2").arg(settingsFile.isEmpty() ? QStringLiteral("\n") : QString(),
                                                       QDir::toNativeSeparators(storeFile));
    box.setInformativeText(text);
    box.exec();
}
