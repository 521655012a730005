#pragma once

#include <QString>

class QWidget;

// The Help menu's commands.
void showAboutBox(QWidget *parent);        // "&About"
void openOnlineHelp();                     // "On Line Help System"
// "System": also names the settings file and database in use.
void showSystemAbout(QWidget *parent, const QString &settingsFile = QString(), const QString &storeFile = QString());
