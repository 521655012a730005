#pragma once

#include <QString>

#include <functional>

// Where the settings file VorPayments.ini and the payment database
// VorPayments.db live. VorPayments, VorControl and vorpay all ask appPaths(),
// so the three always work on the same two files.
struct AppPaths
{
    QString settingsFile;
    QString storeFile;
    // True for a copy that keeps its files beside the program (a build
    // folder, a portable copy); false for an installed one, whose files are
    // in the user's own folders.
    bool besideProgram = false;
};

// Whether a program in this folder keeps its files beside itself.
using ProgramFolderCheck = std::function<bool(const QString &folder)>;

// The rule itself, every input given: a program folder the check accepts
// holds both files; otherwise the settings file goes into configFolder and the
// database into dataFolder.
AppPaths appPathsFor(const QString &programFolder, const ProgramFolderCheck &keepsFilesBeside,
                     const QString &configFolder, const QString &dataFolder);

// The check appPaths() uses: the folder can be written by this user and is
// not one of the system's program folders (/usr and below, /bin, /sbin),
// which an administrator running an installed copy could write but must not
// fill with a clerk's data.
bool programFolderKeepsFiles(const QString &folder);

// The files of the program running now: appPathsFor() with this program's
// folder, programFolderKeepsFiles, and the VorPayments folders under the
// platform's standard configuration and data locations (on Linux
// ~/.config/VorPayments and ~/.local/share/VorPayments).
AppPaths appPaths();

// Makes the folders that hold the two files when they are missing (the
// user's folders at a first start). False with *error naming the folder that
// could not be made.
bool makeAppFolders(const AppPaths &paths, QString *error);
