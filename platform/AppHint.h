#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// The balloon that shows a control's hint: a box with a small triangle on its
// top edge whose tip points at the pointer.
class THintEx : public QWidget {
    Q_OBJECT

  public:
    static constexpr int PointerHeight = 9;
    static constexpr int TipX = 14;
    // Longer hints wrap rather than run across the screen.
    static constexpr int MaxTextWidth = 300;
    static const QColor FillColor;
    static const QColor OutlineColor;
    static const QColor TextColor;

    THintEx();

    // Lays the text out, takes the balloon's shape and moves the tip to the
    // given screen point.
    void ShowAt(const QString& text, const QPoint& tip);
    const QString& Text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    QImage balloon_;
};

// Shows THintEx balloons for every widget of the program that has a tool tip,
// in place of Qt's own tool tips, with timing of their own: the pointer rests HintPause ms before a
// hint shows, a hint stays HintHidePause ms, and while one is up the next control's hint follows
// after HintShortPause ms.
class TAppHintN : public QObject {
    Q_OBJECT

  public:
    static constexpr int HintPause = 500;
    static constexpr int HintHidePause = 2500;
    static constexpr int HintShortPause = 0;

    explicit TAppHintN(QObject* parent = nullptr);
    ~TAppHintN() override;

    // The balloon while it is up, otherwise nullptr.
    THintEx* CurrentHint() const;
    bool HintVisible() const { return CurrentHint() != nullptr; }
    QString HintText() const;
    // The control under the pointer whose hint is up, waiting, or already spent.
    QWidget* HintControl() const { return control_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void PointerAt(const QPoint& globalPos, QWidget* likelyWindow);
    void PointerOver(QWidget* control);
    void ShowHint();
    void CancelHint();
    QWidget* WidgetAt(const QPoint& globalPos, QWidget* likelyWindow) const;

    THintEx* balloon_;
    QTimer showTimer_;
    QTimer hideTimer_;
    QPointer<QWidget> control_;
    QMetaObject::Connection controlGone_;
    QPoint pointer_;
};
