/*
 * Keeps windows inside the free area of their screen. keepOnScreen and placeInMiddle find the
 * screen and the frame's widths, leave the arithmetic to fitWithin, and set the result as the
 * window's inside, without its frame.
 */
#include "common/ui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QScreen *screenOf(const QWidget *window)
{
    // A window not yet shown is measured against the primary screen; the result is null when there
    // is no screen at all.
    QScreen *screen = window->isVisible() ? window->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

QMargins frameOf(const QWidget *window)
{
    const QRect inside = window->geometry();
    const QRect outside = window->frameGeometry();
    // Until the window manager has framed it, the frame is not known.
    if (!window->isVisible() || outside == inside)
        return assumedWindowFrame();
    return QMargins(inside.left() - outside.left(), inside.top() - outside.top(), outside.right() - inside.right(),
                    outside.bottom() - inside.bottom());
}

} // namespace

QMargins assumedWindowFrame()
{
    return QMargins(4, 32, 4, 4);
}

QRect fitWithin(const QRect &window, const QRect &available, const QMargins &frame, const QSize &minimum)
{
    const QRect room = available.marginsRemoved(frame);
    QRect fitted = window;
    // The minimum is applied last, so it wins over the room and the window may then stay larger
    // than the screen.
    fitted.setWidth(std::max(std::min(window.width(), room.width()), minimum.width()));
    fitted.setHeight(std::max(std::min(window.height(), room.height()), minimum.height()));
    // Right and bottom first, so that a window larger than the room keeps
    // its title bar and left edge on screen.
    if (fitted.right() > room.right())
        fitted.moveRight(room.right());
    // With 1000 by 800 free and the assumed frame, the room spans 4 to 995 across and 32 to 795
    // down. A 300 by 200 window at (900, 700) ends at (1199, 899) and moves to (696, 596).
    if (fitted.bottom() > room.bottom())
        fitted.moveBottom(room.bottom());
    if (fitted.left() < room.left())
        fitted.moveLeft(room.left());
    if (fitted.top() < room.top())
        fitted.moveTop(room.top());
    return fitted;
}

void keepOnScreen(QWidget *window)
{
    const QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QRect fitted =
        fitWithin(window->geometry(), screen->availableGeometry(), frameOf(window), window->minimumSize());
    if (fitted != window->geometry())
        window->setGeometry(fitted);
}

void placeInMiddle(QWidget *window, const QSize &preferred)
{
    const QScreen *screen = screenOf(window);
    if (!screen) {
        // Without a screen there is no middle to find, so only the size is set.
        window->resize(preferred);
        return;
    }
    const QRect available = screen->availableGeometry();
    QRect wanted(QPoint(0, 0), preferred);
    wanted.moveCenter(available.center());
    window->setGeometry(fitWithin(wanted, available, frameOf(window), window->minimumSize()));
}
