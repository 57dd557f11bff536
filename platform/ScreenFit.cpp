#include "platform/ScreenFit.h"

#include <algorithm>

QRect FitOnScreen(const QRect& designed, const QRect& available) {
    if (available.isEmpty() || available.contains(designed))
        return designed;
    const int width = std::min(designed.width(), available.width());
    const int height = std::min(designed.height(), available.height());
    // Kept where it starts unless that puts its far edge off the area.
    const int left = std::clamp(designed.left(), available.left(), available.right() + 1 - width);
    const int top = std::clamp(designed.top(), available.top(), available.bottom() + 1 - height);
    return QRect(left, top, width, height);
}
