#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

struct TShineBtnColors {
    QColor Color;
};

// A flat tool bar button: a plain face that lights up under the pointer, a
// thin bevel only while the pointer is over it, and a caption that moves by a
// pixel while it is held down.
class TShineSpeedButton : public QAbstractButton {
    Q_OBJECT

  public:
    enum class Look { Normal, Hot, Down };

    explicit TShineSpeedButton(QWidget* parent = nullptr);

    // Set these while building the window; the next paint uses them. The normal
    // caption font is the widget's own font().
    TShineBtnColors Colors;
    TShineBtnColors ActiveColors;
    QColor FontColor;
    QFont ActiveFont;
    QColor ActiveFontColor;
    bool UpFrame = false;
    bool ActiveColorsEnabled = true;

    Look CurrentLook() const;
    bool PointerOver() const { return pointerOver_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void SetPointerOver(bool over);
    void DrawRaisedBevel(QPainter& painter) const;
    void DrawSunkenBevel(QPainter& painter) const;

    bool pointerOver_ = false;
};
