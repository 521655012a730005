#include "common/Version.h"
#include "common/ui/MessageBoxService.h"
#include "payments/shell/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VorPayments"));
    QApplication::setApplicationVersion(QStringLiteral(VOR_VERSION));
    QApplication::setApplicationDisplayName(appTitle());
    // The windows were laid out in MS Sans Serif, which has no metric twin.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));

    // Settings file and database sit beside the program.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QDir folder = program.absoluteDir();
    const QString base = program.completeBaseName();

    MessageBoxService messages;
    TForm1 window(folder.filePath(base + QStringLiteral(".ini")), folder.filePath(base + QStringLiteral(".db")),
                  QCoreApplication::arguments().mid(1), messages);
    messages.setParent(&window);
    window.show();
    return app.exec();
}
