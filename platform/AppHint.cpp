#include "platform/AppHint.h"

#include "platform/Fonts.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <climits>

const QColor THintEx::FillColor{232, 242, 225};
const QColor THintEx::OutlineColor{0, 0, 128};
const QColor THintEx::TextColor{86, 101, 133};

namespace {

constexpr int kTextPixelHeight = 15;
constexpr int kTextMarginX = 5;
constexpr int kTextMarginY = 3;
// Half the width of the triangle's base on the box's top edge.
constexpr int kPointerHalfBase = 6;
// The tip sits just under the pointer's hot spot, so the pointer itself is
// never over the balloon on platforms that ignore input transparency.
constexpr int kTipBelowPointer = 1;

QPolygon BalloonOutline(int width, int height) {
    const int top = THintEx::PointerHeight;
    const int right = width - 1;
    const int bottom = height - 1;
    return QPolygon({{0, top},
                     {THintEx::TipX - kPointerHalfBase, top},
                     {THintEx::TipX, 0},
                     {THintEx::TipX + kPointerHalfBase, top},
                     {right, top},
                     {right, bottom},
                     {0, bottom}});
}

QWidget* WidgetOfWindow(QObject* window) {
    return QWidget::find(static_cast<QWindow*>(window)->winId());
}

QWidget* ControlWithHint(QWidget* widget) {
    // A control without a hint of its own shows its parent's.
    for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        if (!widget->toolTip().isEmpty())
            return widget;
    }
    return nullptr;
}

} // namespace

THintEx::THintEx()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(MsPGothicFont(kTextPixelHeight));
}

void THintEx::ShowAt(const QString& text, const QPoint& tip) {
    text_ = text;
    const QFontMetrics metrics(font());
    const QRect textBounds =
        metrics.boundingRect(QRect(0, 0, MaxTextWidth, INT_MAX / 2), Qt::TextWordWrap, text_);
    const int width =
        std::max(textBounds.width() + 2 * kTextMarginX, TipX + kPointerHalfBase + kTextMarginX);
    const int height = PointerHeight + textBounds.height() + 2 * kTextMarginY;

    // The balloon is drawn once per hint; the same picture gives the window its
    // shape, so the outline is never clipped by the mask.
    balloon_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    balloon_.fill(Qt::transparent);
    {
        QPainter painter(&balloon_);
        painter.setPen(OutlineColor);
        painter.setBrush(FillColor);
        painter.drawPolygon(BalloonOutline(width, height));
        painter.setFont(font());
        painter.setPen(TextColor);
        const QRect textRect(kTextMarginX, PointerHeight + kTextMarginY, width - 2 * kTextMarginX,
                             textBounds.height());
        painter.drawText(textRect, Qt::TextWordWrap, text_);
    }
    resize(width, height);
    setMask(QBitmap::fromImage(balloon_.createAlphaMask()));

    QPoint topLeft = tip - QPoint(TipX, 0);
    if (const QScreen* screen = QGuiApplication::screenAt(tip)) {
        const QRect area = screen->availableGeometry();
        topLeft.setX(
            std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - width + 1)));
        topLeft.setY(
            std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - height + 1)));
    }
    move(topLeft);
    show();
    update();
}

void THintEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, balloon_);
}

TAppHintN::TAppHintN(QObject* parent) : QObject(parent), balloon_(new THintEx) {
    showTimer_.setSingleShot(true);
    hideTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, &TAppHintN::ShowHint);
    connect(&hideTimer_, &QTimer::timeout, this, &TAppHintN::CancelHint);
    qApp->installEventFilter(this);
}

TAppHintN::~TAppHintN() {
    qApp->removeEventFilter(this);
    delete balloon_;
}

THintEx* TAppHintN::CurrentHint() const {
    return balloon_->isVisible() ? balloon_ : nullptr;
}

QString TAppHintN::HintText() const {
    return HintVisible() ? balloon_->Text() : QString();
}

// Every pointer movement reaches a window before any widget, and a widget sees
// moves only while it tracks the mouse; so the hints follow the windows' events
// and work out the control under the pointer themselves.
bool TAppHintN::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip:
        return watched->isWidgetType();
    case QEvent::MouseMove:
        if (watched->isWindowType())
            PointerAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(),
                      WidgetOfWindow(watched));
        break;
    case QEvent::Enter:
        // A window that appears under a resting pointer gets an Enter and no move.
        if (watched->isWindowType())
            PointerAt(static_cast<QEnterEvent*>(event)->globalPosition().toPoint(),
                      WidgetOfWindow(watched));
        break;
    case QEvent::Leave:
        if (watched->isWindowType())
            PointerAt(QCursor::pos(), nullptr);
        break;
    case QEvent::Hide:
        // A control that goes away, or whose window closes, takes its hint with it.
        if (control_ && watched->isWidgetType()) {
            auto* hidden = static_cast<QWidget*>(watched);
            if (hidden == control_ || hidden->isAncestorOf(control_))
                PointerOver(nullptr);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        if (watched->isWindowType())
            CancelHint();
        break;
    default:
        break;
    }
    return false;
}

void TAppHintN::PointerAt(const QPoint& globalPos, QWidget* likelyWindow) {
    pointer_ = globalPos;
    PointerOver(ControlWithHint(WidgetAt(globalPos, likelyWindow)));
}

void TAppHintN::PointerOver(QWidget* control) {
    if (control == control_)
        return;
    disconnect(controlGone_);
    control_ = control;
    if (!control) {
        // Passing over a control without a hint ends the quick succession: the
        // next control waits the full pause again.
        CancelHint();
        return;
    }
    controlGone_ = connect(control, &QObject::destroyed, this, &TAppHintN::CancelHint);
    showTimer_.start(balloon_->isVisible() ? HintShortPause : HintPause);
}

void TAppHintN::ShowHint() {
    if (!control_) {
        CancelHint();
        return;
    }
    balloon_->ShowAt(control_->toolTip(), pointer_ + QPoint(0, kTipBelowPointer));
    hideTimer_.start(HintHidePause);
}

void TAppHintN::CancelHint() {
    showTimer_.stop();
    hideTimer_.stop();
    balloon_->hide();
}

QWidget* TAppHintN::WidgetAt(const QPoint& globalPos, QWidget* likelyWindow) const {
    const auto under = [&](QWidget* window) -> QWidget* {
        if (!window || window == balloon_ || !window->isVisible() ||
            !window->geometry().contains(globalPos))
            return nullptr;
        QWidget* child = window->childAt(window->mapFromGlobal(globalPos));
        return child ? child : window;
    };
    if (QWidget* widget = under(likelyWindow))
        return widget;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (QWidget* widget = under(window))
            return widget;
    }
    return nullptr;
}
