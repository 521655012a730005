#pragma once

#include <QString>

// Every message box of both programs goes through one of these, so a window,
// the command-line tool and a test can each decide how a message is shown
// and how a question is answered.
class MessageService
{
public:
    virtual ~MessageService() = default;

    // A box with an OK button.
    virtual void showMessage(const QString &text) = 0;
    // A question with Yes and No; true means Yes.
    virtual bool askYesNo(const QString &text) = 0;
};

// Caption of every message box and the application title.
inline const QString &appTitle()
{
    static const QString title = QStringLiteral("Vor Payment System");
    return title;
}
