#pragma once

#include <QString>

#include <functional>

class MessageService;
class QUrl;
class QWidget;

// The Help menu's commands.
void showAboutBox(QWidget *parent);        // "&About"
// "On Line Help System": opens the user guide with open (the desktop's
// browser); where nothing opens it, a message names the guide's file, so
// the user can open it some other way. Returns where the guide is (its
// file's path, or its address).
QString openOnlineHelp(MessageService &messages, const std::function<bool(const QUrl &)> &open = {});
// "System": also names the settings file and database in use.
void showSystemAbout(QWidget *parent, const QString &settingsFile = QString(), const QString &storeFile = QString());
