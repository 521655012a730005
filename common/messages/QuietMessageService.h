#pragma once

#include "common/messages/MessageService.h"

// Shows nothing and answers No: for work whose reasons come back to its
// caller as text (a connection test, a month read in another thread).
class QuietMessageService : public MessageService
{
public:
    void showMessage(const QString &) override {}
    bool askYesNo(const QString &) override { return false; }
};
