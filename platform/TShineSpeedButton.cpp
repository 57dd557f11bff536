#include "platform/TShineSpeedButton.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

// Room between the caption and the edge, on each side, in the size a button
// asks for.
constexpr int kHorizontalMargin = 6;
constexpr int kVerticalMargin = 4;

} // namespace

TShineSpeedButton::TShineSpeedButton(QWidget* parent) : QAbstractButton(parent) {
    // A speed button never takes the keyboard focus: clicking it leaves the
    // focus in the text pane.
    setFocusPolicy(Qt::NoFocus);
    Colors.Color = palette().color(QPalette::Button);
    ActiveColors.Color = Colors.Color;
    FontColor = palette().color(QPalette::ButtonText);
    ActiveFont = font();
    ActiveFontColor = FontColor;
}

TShineSpeedButton::Look TShineSpeedButton::CurrentLook() const {
    if (!pointerOver_)
        return Look::Normal;
    // QAbstractButton lifts isDown() itself when a held button loses the pointer.
    return isDown() ? Look::Down : Look::Hot;
}

QSize TShineSpeedButton::sizeHint() const {
    const QFontMetrics normal(font());
    const QFontMetrics active(ActiveFont);
    const QString caption = text();
    const int width =
        std::max(normal.horizontalAdvance(caption), active.horizontalAdvance(caption));
    const int height = std::max(normal.height(), active.height());
    // One more pixel each way for the caption's shift while held down.
    return {width + 2 * kHorizontalMargin + 1, height + 2 * kVerticalMargin + 1};
}

QSize TShineSpeedButton::minimumSizeHint() const {
    return sizeHint();
}

void TShineSpeedButton::paintEvent(QPaintEvent*) {
    const Look look = CurrentLook();
    const bool lit = look != Look::Normal && ActiveColorsEnabled;

    QPainter painter(this);
    painter.fillRect(rect(), lit ? ActiveColors.Color : Colors.Color);

    if (look == Look::Down)
        DrawSunkenBevel(painter);
    else if (look == Look::Hot || UpFrame)
        DrawRaisedBevel(painter);

    QRect captionRect = rect();
    if (look == Look::Down)
        captionRect.translate(1, 1);
    painter.setFont(lit ? ActiveFont : font());
    painter.setPen(lit ? ActiveFontColor : FontColor);
    painter.drawText(captionRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

// The one-pixel raised edge: highlight on the top and left, shadow on the
// bottom and right, as if light fell from the top left.
void TShineSpeedButton::DrawRaisedBevel(QPainter& painter) const {
    const QRect r = rect();
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

// The sunken edge is two pixels deep, so a held button looks pushed in: shadow
// outside and window frame inside on the top and left, highlight outside on
// the bottom and right.
void TShineSpeedButton::DrawSunkenBevel(QPainter& painter) const {
    const QRect outer = rect();
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(inner.topLeft(), inner.topRight());
    painter.drawLine(inner.topLeft(), inner.bottomLeft());
}

// Hover is tracked here rather than read from underMouse(): a held button keeps
// the mouse grab, so Qt sends no Leave while the pointer is dragged off it.
void TShineSpeedButton::enterEvent(QEnterEvent* event) {
    SetPointerOver(true);
    QAbstractButton::enterEvent(event);
}

void TShineSpeedButton::leaveEvent(QEvent* event) {
    SetPointerOver(false);
    QAbstractButton::leaveEvent(event);
}

void TShineSpeedButton::mouseMoveEvent(QMouseEvent* event) {
    SetPointerOver(rect().contains(event->position().toPoint()));
    QAbstractButton::mouseMoveEvent(event);
}

void TShineSpeedButton::hideEvent(QHideEvent* event) {
    SetPointerOver(false);
    QAbstractButton::hideEvent(event);
}

void TShineSpeedButton::SetPointerOver(bool over) {
    if (pointerOver_ == over)
        return;
    pointerOver_ = over;
    update();
}
