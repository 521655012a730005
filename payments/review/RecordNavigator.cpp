/*
 * Builds a row of five record buttons inside the widget and reports each press through the one
 * signal clicked, carrying the button's position cast to Button.
 */
#include "payments/review/RecordNavigator.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

RecordNavigator::RecordNavigator(QWidget *parent) : QWidget(parent)
{
    struct Design
    {
        const char *name;
        const char *text;
        const char *hint;
        QStyle::StandardPixmap icon;
    };
    // The order here must be that of the enum Button, since the loop index becomes the enum value;
    // it also sets the order on screen.
    static const Design designs[] = {
        {"First", "|<", "First record", QStyle::SP_MediaSkipBackward},
        {"Prior", "<", "Prior record", QStyle::SP_MediaSeekBackward},
        {"Next", ">", "Next record", QStyle::SP_MediaSeekForward},
        {"Last", ">|", "Last record", QStyle::SP_MediaSkipForward},
        {"Delete", "-", "Delete record", QStyle::SP_DialogDiscardButton},
    };
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 5; ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(designs[i].name));
        button->setText(QString::fromLatin1(designs[i].text));
        button->setToolTip(QString::fromLatin1(designs[i].hint));
        button->setIcon(style()->standardIcon(designs[i].icon));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        row->addWidget(button);
        m_buttons[i] = button;
        // i is captured by value because the loop variable is gone when a click arrives.
        connect(button, &QToolButton::clicked, this, [this, i] { Q_EMIT clicked(static_cast<Button>(i)); });
    }
}
