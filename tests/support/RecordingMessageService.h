#pragma once

#include "common/messages/MessageService.h"

#include <QList>
#include <QStringList>

// Test double: records every message and question, and answers questions
// from a script (No once the script is used up).
class RecordingMessageService : public MessageService
{
public:
    void showMessage(const QString &text) override { messages << text; shown << text; }
    bool askYesNo(const QString &text) override
    {
        questions << text;
        shown << text;
        return answers.isEmpty() ? false : answers.takeFirst();
    }

    QStringList messages;   // OK boxes
    QStringList questions;  // Yes/No questions
    QStringList shown;      // both, in order
    QList<bool> answers;    // scripted answers, first used first
};
