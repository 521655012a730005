#include "tests/support/ModalWatcher.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

ModalWatcher::ModalWatcher(std::function<void(QWidget *)> act) : m_act(std::move(act))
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
    if (m_seen) {
        unexpected << modal->windowTitle();
    } else {
        m_seen = true;
        if (m_act)
            m_act(modal);
        if (QApplication::activeModalWidget() != modal || !modal->isVisible())
            return;
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}
