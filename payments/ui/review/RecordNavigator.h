#pragma once

#include <QWidget>

class QToolButton;

// The detail window's record navigator (DBNavigator1): First, Prior, Next,
// Last and Delete, each with a hint. It only signals; the window moves the
// grid and deletes.
class RecordNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Delete };

    explicit RecordNavigator(QWidget *parent = nullptr);
    QToolButton *button(Button which) const { return m_buttons[which]; }

Q_SIGNALS:
    void clicked(RecordNavigator::Button which);

private:
    QToolButton *m_buttons[5] = {};
};
