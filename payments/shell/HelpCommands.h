#pragma once

class QWidget;

// The Help menu's commands.
void showAboutBox(QWidget *parent);        // "&About"
void openOnlineHelp();                     // "On Line Help System"
void showSystemAbout(QWidget *parent);     // "System"
