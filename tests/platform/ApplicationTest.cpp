#include "platform/Errors.h"
#include "platform/MessageBoxes.h"
#include "platform/TApplication.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <ostream>
#include <stdexcept>

namespace {

struct TextCase {
    const char* name;
    const char16_t* message;
    bool addsFullStop;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

class ErrorBoxTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxTextTest, AddsFullStopAfterCharactersThatSortAfterIt) {
    const TextCase& c = GetParam();
    const QString message = QString::fromUtf16(c.message);
    const QString expected = c.addsFullStop ? message + QStringLiteral(".") : message;
    EXPECT_EQ(TApplication::ErrorBoxText(message), expected);
}

const TextCase kTextCases[] = {
    {"Empty", u"", false},
    {"Exclamation", u"ends with !", false},
    {"FullStop", u"ends with .", false},
    {"Letter", u"ends with a", true},
    {"Japanese", u"ファイル x は開けません", true},
    {"CloseParenthesis", u"(x)", false},
    {"Space", u"trailing ", false},
    {"Comma", u"a,", false},
    {"Hyphen", u"a-", false},
    {"Slash", u"a/", true},
    {"Digit", u"a0", true},
    {"HalfwidthKatakana", u"ｱ", true},
    {"HalfwidthFullStop", u"x｡", true},
    {"IdeographicFullStop", u"開けません。", true},
    {"OutsideBasicPlane", u"𠮷", true},
    {"Tilde", u"~", true},
};

INSTANTIATE_TEST_SUITE_P(Messages, ErrorBoxTextTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SeenBox {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
    qsizetype buttons;
    bool okIsTheButton;
};

struct HandlerCase {
    const char* name;
    std::function<void()> handler;
    bool showsBox;
    const char16_t* boxText;
};

void PrintTo(const HandlerCase& c, std::ostream* out) {
    *out << c.name;
}

class RunHandlerTest : public ::testing::TestWithParam<HandlerCase> {
  protected:
    void SetUp() override {
        TApplication::Instance()->SetTitle(QStringLiteral("Wendrix"));
        SetMessageBoxHook([this](QMessageBox& box) {
            seen_.push_back({box.icon(), box.windowTitle(), box.text(), box.buttons().size(),
                             box.buttons().value(0) == box.button(QMessageBox::Ok)});
        });
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }

    std::vector<SeenBox> seen_;
};

TEST_P(RunHandlerTest, ShowsWhatTheHandlerRaisedAndGoesOn) {
    const HandlerCase& c = GetParam();
    TApplication* app = TApplication::Instance();
    app->RunHandler(c.handler);

    ASSERT_EQ(seen_.size(), c.showsBox ? 1u : 0u);
    if (c.showsBox) {
        EXPECT_EQ(seen_[0].icon, QMessageBox::Critical);
        EXPECT_EQ(seen_[0].caption, app->Title());
        EXPECT_EQ(seen_[0].text, QString::fromUtf16(c.boxText));
        EXPECT_EQ(seen_[0].buttons, 1);
        EXPECT_TRUE(seen_[0].okIsTheButton);
    }

    // The program goes on: the next command runs as usual.
    bool ran = false;
    app->RunHandler([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(seen_.size(), c.showsBox ? 1u : 0u);
}

const HandlerCase kHandlerCases[] = {
    {"FileOpenError", [] { throw FileOpenError(QStringLiteral("ファイル /x は開けません")); }, true,
     u"ファイル /x は開けません."},
    {"FileCreateError", [] { throw FileCreateError(QStringLiteral("ファイル /y を作れません!")); },
     true, u"ファイル /y を作れません!"},
    {"StreamWriteError", [] { throw StreamWriteError(QStringLiteral("Write error.")); }, true,
     u"Write error."},
    {"TextTooLargeError", [] { throw TextTooLargeError(QStringLiteral("Text too large")); }, true,
     u"Text too large."},
    {"StandardException", [] { throw std::runtime_error("out of range"); }, true, u"out of range."},
    {"OutOfMemory", [] { throw std::bad_alloc(); }, true, u"メモリが不足しています."},
    {"NothingRaised", [] {}, false, u""},
};

INSTANTIATE_TEST_SUITE_P(Handlers, RunHandlerTest, ::testing::ValuesIn(kHandlerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TApplicationTest, TitleNamesTheApplication) {
    TApplication* app = TApplication::Instance();
    ASSERT_NE(app, nullptr);
    app->SetTitle(QStringLiteral("ルビ取り"));
    EXPECT_EQ(app->Title(), QStringLiteral("ルビ取り"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("ルビ取り"));
    app->SetTitle(QStringLiteral("Wendrix"));
}

TEST(TApplicationTest, InstallsTheLookAlikeFonts) {
    EXPECT_TRUE(QFont::substitutes(QStringLiteral("ＭＳ Ｐゴシック"))
                    .contains(QStringLiteral("IPAPGothic"), Qt::CaseInsensitive));
    EXPECT_TRUE(QFont::substitutes(QStringLiteral("Times New Roman"))
                    .contains(QStringLiteral("Liberation Serif"), Qt::CaseInsensitive));
}

} // namespace
