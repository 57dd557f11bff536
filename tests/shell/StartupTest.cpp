#include "shell/Startup.h"

#include "platform/MessageBoxes.h"
#include "platform/TApplication.h"
#include "platform/TProgressDialog.h"
#include "platform/TRichEdit.h"
#include "shell/Unit1.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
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

// The window is on the screen before the start-up file is read: when the
// load's progress window opens, the main window already shows. A timer closes
// the window, which ends the program, once the text is in it (the window
// refuses to close while it loads).
TEST(StartupOrder, TheWindowShowsBeforeTheStartupFileLoads) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString path = temp.filePath(QStringLiteral("start.txt"));
    WriteFile(QFile::encodeName(path).toStdString(), "start-up text\r\n");

    bool progressShown = false;
    bool shownWhileLoading = false;
    std::string loaded;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TForm1*>(widget);
            if (form == nullptr)
                continue;
            loaded = form->RichEdit1->Text();
            if (progressShown || !loaded.empty())
                form->close();
        }
    });
    TProgressDialog::SetDelay(std::chrono::milliseconds(0));
    TProgressDialog::SetHook([&](TProgressDialog&) {
        progressShown = true;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<TForm1*>(widget))
                shownWhileLoading = form->isVisible();
        }
    });
    closer.start();
    const int exitCode =
        RunWendrix(*TApplication::Instance(), QFile::encodeName(path).toStdString());
    closer.stop();
    TProgressDialog::SetHook(nullptr);
    TProgressDialog::SetDelay(std::chrono::milliseconds(1000));

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(shownWhileLoading);
    EXPECT_EQ(loaded, "start-up text\r\n");
}

} // namespace
