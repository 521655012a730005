#include "payments/shell/HelpCommands.h"

// Placeholder until the About box and the user guide land.
void showAboutBox(QWidget *) {}
void openOnlineHelp() {}
void showSystemAbout(QWidget *) {}
