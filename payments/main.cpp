#include "common/Version.h"
#include "common/settings/AppPaths.h"
#include "common/ui/MessageBoxService.h"
#include "payments/leftovers/Leftovers.h"
#include "payments/ui/shell/MainWindow.h"

#include <QApplication>
#include <QFont>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VorPayments"));
    QApplication::setApplicationVersion(QStringLiteral(VOR_VERSION));
    QApplication::setApplicationDisplayName(appTitle());
    // The windows were laid out in MS Sans Serif, which has no metric twin.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));

    // Beside the program, or in the user's folders for an installed copy.
    const AppPaths paths = appPaths();
    MessageBoxService messages;
    QString error;
    if (!makeAppFolders(paths, &error))
        messages.showMessage(error);   // opening the store then names what is missing
    // Working files of a run that was killed: pay data must not stay behind.
    removeLeftovers();
    TForm1 window(paths.settingsFile, paths.storeFile, QCoreApplication::arguments().mid(1), messages);
    messages.setParent(&window);
    window.show();
    return app.exec();
}
