/*
 * Starts the settings editor: names the application, substitutes its font, centres the window on
 * its screen and runs the event loop until exit.
 */
#include "common/Version.h"
#include "common/messages/MessageService.h"
#include "common/ui/MessageBoxService.h"
#include "control/SettingsEditorWindow.h"

#include <QApplication>
#include <QFont>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VorControl"));
    QApplication::setApplicationVersion(QStringLiteral(VOR_VERSION));
    // The design font has no twin here; this one keeps the design's widths.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));

    MessageBoxService messages;
    SettingsEditorWindow window(SettingsEditorWindow::defaultSettingsPath(), messages);
    // The message service is built first because the window's constructor takes it, so its parent
    // can only be set here.
    messages.setParent(&window);
    if (const QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
