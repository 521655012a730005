#pragma once

#include "common/ui/FileDialogs.h"

#include <QStringList>

// Test double for the open and save dialogs: answers from a script (an
// empty text, i.e. Cancel, once it is used up) and records what was asked.
// Installed for as long as it lives.
class RecordingFileDialogs : public FileDialogs
{
public:
    RecordingFileDialogs() { setFileDialogs(this); }
    ~RecordingFileDialogs() override { setFileDialogs(nullptr); }

    QString getOpenFileName(QWidget *, const QString &caption, const QString &filter) override
    {
        asked << caption;
        filters << filter;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QString getSaveFileName(QWidget *, const QString &caption, const QString &proposed, const QString &filter,
                            QString *selectedFilter) override
    {
        asked << caption;
        filters << filter;
        proposedNames << proposed;
        if (selectedFilter)
            *selectedFilter = answerFilter;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

    QStringList answers;        // file names, first used first
    QString answerFilter;       // the filter the "user" picks in a save dialog
    QStringList asked;          // captions, in order
    QStringList filters;
    QStringList proposedNames;
};
