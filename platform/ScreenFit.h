#pragma once

#include <QRect>

// Where a window designed for a place and size on the screen goes on a screen
// whose free area (without panels and docks) is `available`: as designed
// wherever it fits there; else moved onto the area, as little as it takes,
// and made smaller where it is wider or taller than the area. So a scaled
// screen, on which the designed place and size stand for more pixels, still
// shows the whole window. Both are in the screen's coordinates.
QRect FitOnScreen(const QRect& designed, const QRect& available);
