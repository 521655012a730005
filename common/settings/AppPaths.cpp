/*
 * Decides where the settings file and the database live and makes their folders. appPaths()
 * gathers the running program's folder and the user's standard locations and hands them to
 * appPathsFor(), which asks the check it is given and builds both paths without touching the disk
 * itself. makeAppFolders() is a separate step, so asking for the paths creates nothing.
 */
#include "common/settings/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kSettingsName = QStringLiteral("VorPayments.ini");
const QString kStoreName = QStringLiteral("VorPayments.db");
// One folder name for all three programs, whatever each is called.
const QString kUserFolderName = QStringLiteral("VorPayments");

bool isSystemProgramFolder(const QString &folder)
{
    const QFileInfo info(folder);
    // Symbolic links are resolved first, so a link into /usr counts as /usr. The canonical path is
    // empty for a folder that does not exist, and the absolute path then stands in.
    const QString path = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    // The added slash keeps the match to whole folder names: /usr/bin is below /usr, but /usrdata
    // is not.
    for (const QLatin1String root : {QLatin1String("/usr"), QLatin1String("/bin"), QLatin1String("/sbin")})
        if (path == root || path.startsWith(root + QLatin1Char('/')))
            return true;
    return false;
}

} // namespace

AppPaths appPathsFor(const QString &programFolder, const ProgramFolderCheck &keepsFilesBeside,
                     const QString &configFolder, const QString &dataFolder)
{
    AppPaths paths;
    // One answer settles both files, so they are either both beside the program or both in the
    // user's folders.
    paths.besideProgram = keepsFilesBeside(programFolder);
    const QDir settingsDir(paths.besideProgram ? programFolder : configFolder);
    const QDir storeDir(paths.besideProgram ? programFolder : dataFolder);
    paths.settingsFile = settingsDir.absoluteFilePath(kSettingsName);
    paths.storeFile = storeDir.absoluteFilePath(kStoreName);
    return paths;
}

bool programFolderKeepsFiles(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable() && !isSystemProgramFolder(folder);
}

AppPaths appPaths()
{
    const auto userFolder = [](QStandardPaths::StandardLocation location) {
        return QDir(QStandardPaths::writableLocation(location)).filePath(kUserFolderName);
    };
    return appPathsFor(QCoreApplication::applicationDirPath(), programFolderKeepsFiles,
                       userFolder(QStandardPaths::GenericConfigLocation),
                       userFolder(QStandardPaths::GenericDataLocation));
}

bool makeAppFolders(const AppPaths &paths, QString *error)
{
    for (const QString &file : {paths.settingsFile, paths.storeFile}) {
        const QString folder = QFileInfo(file).absolutePath();
        // A folder that is already there keeps its permissions. When both files share one folder,
        // the second pass ends here.
        if (QFileInfo(folder).isDir())
            continue;
        // A new folder of the user's payroll data is the user's alone.
        if (QDir().mkpath(folder)) {
            // mkpath makes missing parents as well, but only the last folder has its permissions
            // set here.
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            if (error)
                *error = QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder));
            return false;
        }
    }
    return true;
}
