/*
 * Declares the message service that answers through modal boxes on screen.
 */
#pragma once

#include "common/messages/MessageService.h"

class QWidget;

// Modal message boxes captioned with the application title.
class MessageBoxService : public MessageService
{
public:
    explicit MessageBoxService(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    void showMessage(const QString &text) override;
    bool askYesNo(const QString &text) override;

private:
    // Not owned; it must outlive its use here, or be replaced through setParent.
    QWidget *m_parent;
};
