#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Windows that fit the screen they open on: a window, with its frame, is no
// larger than the screen's free area (less panels) and lies within it, also
// when it comes back at a size and place it was left at on a larger screen.

// The frame a window manager is taken to add before a window has been shown
// (its real frame is not known until then): a title bar and thin borders.
QMargins assumedWindowFrame();

// Where a window whose inside is `window` goes so that, with `frame` around
// it, it lies within `available`: shrunk to fit when larger (never below
// `minimum`), then moved in by as little as needed.
QRect fitWithin(const QRect &window, const QRect &available, const QMargins &frame = assumedWindowFrame(),
                const QSize &minimum = QSize(0, 0));

// Fits a top-level window to the free area of its screen (the primary
// screen before it is shown), as fitWithin does.
void keepOnScreen(QWidget *window);

// Gives a window its preferred size, or as much of it as the screen allows,
// in the middle of the screen.
void placeInMiddle(QWidget *window, const QSize &preferred);
