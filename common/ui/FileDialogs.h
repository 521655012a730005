#pragma once

#include <QString>

class QWidget;

// Every open and save dialog of the programs goes through one of these, so a
// test can answer them as it answers message boxes.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    // The file chosen, or an empty text when the user cancelled. *selectedFilter,
    // when given, receives the filter the user chose (a save dialog's
    // default extension comes from it).
    virtual QString getOpenFileName(QWidget *parent, const QString &caption, const QString &filter) = 0;
    virtual QString getSaveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                                    const QString &filter, QString *selectedFilter = nullptr) = 0;
};

// The dialogs in use: the system's own unless a test has set others.
FileDialogs &fileDialogs();
// Replaces the dialogs in use (nullptr: back to the system's own).
void setFileDialogs(FileDialogs *dialogs);
