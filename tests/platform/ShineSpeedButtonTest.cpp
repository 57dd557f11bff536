#include "Grab.h"
#include "platform/Fonts.h"
#include "platform/TShineSpeedButton.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using Look = TShineSpeedButton::Look;

const QColor kFace{200, 210, 220};
const QColor kActiveFace{250, 230, 150};
const QColor kCaption{0, 0, 200};
const QColor kActiveCaption{160, 0, 160};
const QColor kHighlight{255, 255, 255};
const QColor kShadow{128, 128, 128};
const QColor kWindowFrame{0, 0, 0};

constexpr int kNormalPixels = 12;
constexpr int kActivePixels = 22;
constexpr int kArrivalTimeout = 1000;

QFont CrispFont(int pixelHeight) {
    // Without antialiasing every caption pixel is exactly the caption colour.
    QFont font = MsPGothicFont(pixelHeight);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

enum class Step { PointerOver, PointerAway, Press, DragOff, DragBack, Release };
enum class Frame { None, Raised, Sunken };

struct LookCase {
    const char* name;
    bool upFrame;
    bool activeColorsEnabled;
    std::vector<Step> steps;
    Look look;
    bool activeFace;
    Frame frame;
    int clicks;
};

void PrintTo(const LookCase& c, std::ostream* out) {
    *out << c.name;
}

class ShineSpeedButtonTest : public ::testing::TestWithParam<LookCase> {
  protected:
    void SetUp() override {
        QCursor::setPos(0, 0);
        toolBar_ = std::make_unique<QWidget>();
        toolBar_->setGeometry(100, 100, 240, 60);
        button_ = new TShineSpeedButton(toolBar_.get());
        button_->setGeometry(10, 10, 90, 36);
        button_->setText(QStringLiteral("開く"));
        button_->setToolTip(QStringLiteral("ファイルを開きます"));
        button_->setFont(CrispFont(kNormalPixels));
        button_->ActiveFont = CrispFont(kActivePixels);
        button_->Colors.Color = kFace;
        button_->ActiveColors.Color = kActiveFace;
        button_->FontColor = kCaption;
        button_->ActiveFontColor = kActiveCaption;
        QPalette palette = button_->palette();
        palette.setColor(QPalette::Light, kHighlight);
        palette.setColor(QPalette::Dark, kShadow);
        palette.setColor(QPalette::WindowText, kWindowFrame);
        button_->setPalette(palette);
        toolBar_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(toolBar_.get()));
    }

    void TearDown() override {
        if (held_)
            QTest::mouseRelease(button_, Qt::LeftButton, {}, pointer_);
        toolBar_.reset();
        QCursor::setPos(0, 0);
    }

    QPoint Centre() const { return button_->rect().center(); }

    void Do(Step step) {
        switch (step) {
        // A window system delivers the pointer's arrival a little later, so these
        // two wait for it.
        case Step::PointerOver:
            pointer_ = Centre();
            QTest::mouseMove(button_, pointer_);
            EXPECT_TRUE(
                QTest::qWaitFor([this] { return button_->PointerOver(); }, kArrivalTimeout));
            break;
        case Step::PointerAway:
            pointer_ = button_->mapFrom(toolBar_.get(), QPoint(200, 30));
            QTest::mouseMove(toolBar_.get(), QPoint(200, 30));
            EXPECT_TRUE(
                QTest::qWaitFor([this] { return !button_->PointerOver(); }, kArrivalTimeout));
            break;
        case Step::Press:
            QTest::mousePress(button_, Qt::LeftButton, {}, pointer_);
            held_ = true;
            break;
        case Step::DragOff:
            pointer_ = QPoint(button_->width() + 30, button_->height() / 2);
            QTest::mouseMove(button_, pointer_);
            break;
        case Step::DragBack:
            pointer_ = Centre();
            QTest::mouseMove(button_, pointer_);
            break;
        case Step::Release:
            QTest::mouseRelease(button_, Qt::LeftButton, {}, pointer_);
            held_ = false;
            break;
        }
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> toolBar_;
    TShineSpeedButton* button_ = nullptr;
    QPoint pointer_;
    bool held_ = false;
};

struct EdgeColours {
    QColor top, left, bottom, right, innerTop, innerLeft;
};

EdgeColours ExpectedEdges(Frame frame, const QColor& face) {
    switch (frame) {
    case Frame::Raised:
        return {kHighlight, kHighlight, kShadow, kShadow, face, face};
    case Frame::Sunken:
        return {kShadow, kShadow, kHighlight, kHighlight, kWindowFrame, kWindowFrame};
    case Frame::None:
        break;
    }
    return {face, face, face, face, face, face};
}

TEST_P(ShineSpeedButtonTest, PaintsTheLookOfItsState) {
    const LookCase& c = GetParam();
    button_->UpFrame = c.upFrame;
    button_->ActiveColorsEnabled = c.activeColorsEnabled;
    QSignalSpy clicks(button_, &QAbstractButton::clicked);
    for (Step step : c.steps)
        Do(step);

    EXPECT_EQ(button_->CurrentLook(), c.look);
    EXPECT_EQ(clicks.count(), c.clicks);

    const QImage image = GrabImage(*button_);
    KeepForInspection(image, QStringLiteral("button-") + QString::fromLatin1(c.name));
    const QColor face = c.activeFace ? kActiveFace : kFace;
    const int w = image.width();
    const int h = image.height();
    EXPECT_EQ(image.pixelColor(3, 3), face);
    EXPECT_EQ(image.pixelColor(w - 3, h - 3), face);

    const EdgeColours edges = ExpectedEdges(c.frame, face);
    EXPECT_EQ(image.pixelColor(w / 2, 0), edges.top);
    EXPECT_EQ(image.pixelColor(0, h / 2), edges.left);
    EXPECT_EQ(image.pixelColor(w / 2, h - 1), edges.bottom);
    EXPECT_EQ(image.pixelColor(w - 1, h / 2), edges.right);
    EXPECT_EQ(image.pixelColor(w / 2, 1), edges.innerTop);
    EXPECT_EQ(image.pixelColor(1, h / 2), edges.innerLeft);

    // The caption is drawn in the font and colour of the face it sits on.
    const QRect caption = BoundsOfColour(image, c.activeFace ? kActiveCaption : kCaption);
    EXPECT_FALSE(caption.isEmpty());
    EXPECT_TRUE(BoundsOfColour(image, c.activeFace ? kCaption : kActiveCaption).isEmpty());
    const int midHeight = (kNormalPixels + kActivePixels) / 2;
    if (c.activeFace)
        EXPECT_GT(caption.height(), midHeight);
    else
        EXPECT_LT(caption.height(), midHeight);
}

using enum Step;

const LookCase kLookCases[] = {
    {"Idle", false, true, {}, Look::Normal, false, Frame::None, 0},
    {"PointerOver", false, true, {PointerOver}, Look::Hot, true, Frame::Raised, 0},
    {"HeldDown", false, true, {PointerOver, Press}, Look::Down, true, Frame::Sunken, 0},
    {"DraggedOff", false, true, {PointerOver, Press, DragOff}, Look::Normal, false, Frame::None, 0},
    {"DraggedBack",
     false,
     true,
     {PointerOver, Press, DragOff, DragBack},
     Look::Down,
     true,
     Frame::Sunken,
     0},
    {"Clicked", false, true, {PointerOver, Press, Release}, Look::Hot, true, Frame::Raised, 1},
    {"ReleasedOff",
     false,
     true,
     {PointerOver, Press, DragOff, Release},
     Look::Normal,
     false,
     Frame::None,
     0},
    {"PointerLeft", false, true, {PointerOver, PointerAway}, Look::Normal, false, Frame::None, 0},
    {"UpFrameIdle", true, false, {}, Look::Normal, false, Frame::Raised, 0},
    {"UpFrameHeld", true, true, {PointerOver, Press}, Look::Down, true, Frame::Sunken, 0},
    {"ActiveColorsOff", false, false, {PointerOver}, Look::Hot, false, Frame::Raised, 0},
    {"ActiveColorsOffHeld",
     false,
     false,
     {PointerOver, Press},
     Look::Down,
     false,
     Frame::Sunken,
     0},
};

INSTANTIATE_TEST_SUITE_P(States, ShineSpeedButtonTest, ::testing::ValuesIn(kLookCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ShineSpeedButtonCaptionTest : public ShineSpeedButtonTest {};

TEST_F(ShineSpeedButtonCaptionTest, MovesOnePixelRightAndDownWhileHeld) {
    Do(Step::PointerOver);
    const QRect hot = BoundsOfColour(GrabImage(*button_), kActiveCaption);
    Do(Step::Press);
    const QRect down = BoundsOfColour(GrabImage(*button_), kActiveCaption);
    ASSERT_FALSE(hot.isEmpty());
    EXPECT_EQ(down, hot.translated(1, 1));
}

TEST_F(ShineSpeedButtonCaptionTest, IsCentred) {
    const QRect caption = BoundsOfColour(GrabImage(*button_), kCaption);
    ASSERT_FALSE(caption.isEmpty());
    const QPoint offset = caption.center() - button_->rect().center();
    EXPECT_LE(std::abs(offset.x()), 2);
    EXPECT_LE(std::abs(offset.y()), 3);
}

} // namespace
