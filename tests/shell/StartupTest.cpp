#include "shell/Startup.h"

#include "platform/MessageBoxes.h"
#include "platform/TApplication.h"

#include <QEvent>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>

namespace {

// Throws from the main window's first show event, as running out of memory
// there would.
class ThrowWhenShown : public QObject {
  public:
    explicit ThrowWhenShown(std::function<void()> raise) : raise_(std::move(raise)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == u"Form1" && !raised_) {
            raised_ = true;
            raise_();
        }
        return false;
    }

  private:
    std::function<void()> raise_;
    bool raised_ = false;
};

struct ShowErrorCase {
    const char* name;
    std::function<void()> raise;
    QString shown;
};

void PrintTo(const ShowErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class AnErrorWhileTheWindowIsFirstShown : public testing::TestWithParam<ShowErrorCase> {};

// The error goes to the error box like any other, rather than ending the
// program unexplained; with no window to go on with, the program then ends.
TEST_P(AnErrorWhileTheWindowIsFirstShown, GoesToTheErrorBox) {
    QStringList shown;
    SetMessageBoxHook([&](QMessageBox& box) { shown << box.text(); });
    ThrowWhenShown thrower(GetParam().raise);
    qApp->installEventFilter(&thrower);
    const int exitCode = RunWendrix(*TApplication::Instance(), {});
    qApp->removeEventFilter(&thrower);
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(shown, QStringList{GetParam().shown});
}

INSTANTIATE_TEST_SUITE_P(
    Startup, AnErrorWhileTheWindowIsFirstShown,
    testing::Values(ShowErrorCase{"OutOfMemory", [] { throw std::bad_alloc(); },
                                  QStringLiteral("メモリが不足しています.")},
                    ShowErrorCase{"OtherError",
                                  [] { throw std::runtime_error("window system refused"); },
                                  QStringLiteral("window system refused.")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
