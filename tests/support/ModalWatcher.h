#pragma once

#include <QList>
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
//
// With a list of acts, the modal windows that open one after another (a
// dialog, then the window its OK opens) are handed to the acts in turn.
class ModalWatcher : public QObject
{
public:
    explicit ModalWatcher(std::function<void(QWidget *)> act = {});
    explicit ModalWatcher(QList<std::function<void(QWidget *)>> acts);

    bool seen() const { return m_handled > 0; }
    // How many modal windows were handed to an act.
    int handled() const { return int(m_handled); }
    QStringList unexpected;

private:
    void poll();

    QList<std::function<void(QWidget *)>> m_acts;
    QTimer m_timer;
    qsizetype m_handled = 0;
};
