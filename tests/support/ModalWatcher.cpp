/*
 * A 10 ms timer looks for the active modal window while that window's own event loop runs, hands
 * it to the next act, and rejects or closes whatever is still open.
 */
#include "tests/support/ModalWatcher.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

ModalWatcher::ModalWatcher(std::function<void(QWidget *)> act)
    : ModalWatcher(QList<std::function<void(QWidget *)>>{std::move(act)})
{
}

ModalWatcher::ModalWatcher(QList<std::function<void(QWidget *)>> acts) : m_acts(std::move(acts))
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::poll);
    m_timer.start();
}

void ModalWatcher::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (m_handled >= m_acts.size()) {
        unexpected << modal->windowTitle();
    } else {
        const std::function<void(QWidget *)> act = m_acts.at(m_handled++);
        if (act)
            act(modal);
        // Pointers are compared first, so a window the act deleted is not touched. A window opened
        // over this one waits for the next poll.
        if (QApplication::activeModalWidget() != modal || !modal->isVisible())
            return;
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}
