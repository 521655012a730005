#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Watches for modal windows while a test runs a call that opens one:
//
//   ModalWatcher watcher([&](QWidget *modal) { title = modal->windowTitle(); });
//   window.About1Click();           // returns once the box is closed
//
// The first modal window that opens is handed to act, then closed if act
// left it open. Every later modal window is closed at once and its title
// recorded in unexpected, so a failed check or a surprise dialog never
// leaves the test waiting for its time-out.
class ModalWatcher : public QObject
{
public:
    explicit ModalWatcher(std::function<void(QWidget *)> act = {});

    bool seen() const { return m_seen; }
    QStringList unexpected;

private:
    void poll();

    std::function<void(QWidget *)> m_act;
    QTimer m_timer;
    bool m_seen = false;
};
