/*
 * Builds a row of five tool buttons from one static table and turns each click into a single
 * clicked signal that carries the button's enum value. A button's position is its only identity:
 * table row, slot in m_buttons and enum value share one index.
 */
#include "payments/ui/review/RecordNavigator.h"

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
        QKeyCombination key;
    };
    // The rows must stay in the order of RecordNavigator::Button: row 4 is emitted as Delete,
    // whatever its name and icon say.
    static const Design designs[] = {
        {"First", "|<", "First record", QStyle::SP_MediaSkipBackward, Qt::ALT | Qt::Key_Home},
        {"Prior", "<", "Prior record", QStyle::SP_MediaSeekBackward, Qt::ALT | Qt::Key_PageUp},
        {"Next", ">", "Next record", QStyle::SP_MediaSeekForward, Qt::ALT | Qt::Key_PageDown},
        {"Last", ">|", "Last record", QStyle::SP_MediaSkipForward, Qt::ALT | Qt::Key_End},
        {"Delete", "-", "Delete record", QStyle::SP_DialogDiscardButton, Qt::CTRL | Qt::Key_Delete},
    };
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 5; ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(designs[i].name));
        button->setText(QString::fromLatin1(designs[i].text));
        // Set after the text, because QAbstractButton::setText replaces the shortcut with the
        // text's mnemonic, and before the tooltip, which reads it back.
        button->setShortcut(QKeySequence(designs[i].key));
        button->setAccessibleName(QString::fromLatin1(designs[i].hint));
        button->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(designs[i].hint),
                                                         button->shortcut().toString(QKeySequence::NativeText)));
        button->setIcon(style()->standardIcon(designs[i].icon));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        row->addWidget(button);
        m_buttons[i] = button;
        connect(button, &QToolButton::clicked, this, [this, i] { Q_EMIT clicked(static_cast<Button>(i)); });
    }
}
