/*
 * Tests the information and error boxes in two ways. The parameterised test sets a hook, which
 * receives the box that was built, and checks its icon, texts, button and place. The key test sets
 * no hook, so each box runs its own event loop, and a timer queued beforehand clicks and types
 * while the box is up. Both run over the same table of boxes and share a fixture that shows a real
 * owner window and clears the hook after each test.
 */
#include "platform/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

const QString kCaption = QStringLiteral("Wendrix");
const QString kText = QStringLiteral("ファイル /tmp/a.txt は開けません.");

struct BoxCase {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so the owner comes in as an
    // argument; rows that show a box without an owner ignore it.
    void (*show)(QWidget* owner);
    QMessageBox::Icon icon;
    Qt::WindowModality modality;
};

void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.name;
}

const BoxCase kBoxCases[] = {
    {"Information", [](QWidget* owner) { ShowInformationBox(owner, kCaption, kText); },
     QMessageBox::Information, Qt::WindowModal},
    {"InformationWithoutOwner", [](QWidget*) { ShowInformationBox(nullptr, kCaption, kText); },
     QMessageBox::Information, Qt::ApplicationModal},
    {"Error", [](QWidget*) { ShowErrorBox(kCaption, kText); }, QMessageBox::Critical,
     Qt::ApplicationModal},
};

class OwnerWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        owner_ = std::make_unique<QWidget>();
        owner_->setGeometry(20, 20, 200, 100);
        // The button is a child of owner_, which deletes it.
        ownerButton_ = new QPushButton(QStringLiteral("Go"), owner_.get());
        ownerButton_->setGeometry(10, 10, 80, 30);
        owner_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner_.get()));
    }
    // The hook set by a test captures locals of its body by reference, so it must not stay set
    // once that body has returned.
    void TearDown() override { SetMessageBoxHook(nullptr); }

    std::unique_ptr<QWidget> owner_;
    QPushButton* ownerButton_ = nullptr;
};

class MessageBoxTest : public OwnerWindowTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, IsBuiltWithOneOkButtonCentredOnTheScreen) {
    const BoxCase& c = GetParam();
    int seen = 0;
    SetMessageBoxHook([&](QMessageBox& box) {
        ++seen;
        EXPECT_EQ(box.icon(), c.icon);
        EXPECT_EQ(box.windowTitle(), kCaption);
        EXPECT_EQ(box.text(), kText);
        EXPECT_EQ(box.windowModality(), c.modality);
        ASSERT_EQ(box.buttons().size(), 1);
        QAbstractButton* ok = box.button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(box.defaultButton(), ok);
        EXPECT_EQ(box.escapeButton(), ok);
        const QRect area = box.screen()->availableGeometry();
        const QPoint offCentre = box.geometry().center() - area.center();
        // The length is |dx| + |dy|, so one pixel of rounding in both directions gives 2 and still
        // passes.
        EXPECT_LE(offCentre.manhattanLength(), 2);
    });
    c.show(owner_.get());
    // The checks above run only if the hook is called; without this count a box that never reached
    // it would pass.
    EXPECT_EQ(seen, 1);
}

struct KeyCase {
    const char* name;
    Qt::Key key;
};

class MessageBoxKeyTest : public OwnerWindowTest {};

// The box really runs: the owner cannot be clicked while it is up, the key
// closes it, and then the same click reaches the owner.
TEST_F(MessageBoxKeyTest, RunsModallyAndClosesOnEnterOrEscape) {
    for (const BoxCase& c : kBoxCases) {
        for (const KeyCase& k : {KeyCase{"Return", Qt::Key_Return}, KeyCase{"Enter", Qt::Key_Enter},
                                 KeyCase{"Escape", Qt::Key_Escape}}) {
            SCOPED_TRACE(std::string(c.name) + " " + k.name);
            QSignalSpy ownerClicks(ownerButton_, &QAbstractButton::clicked);
            QMessageBox* seen = nullptr;
            bool wasVisible = false;
            QAbstractButton* clickedButton = nullptr;
            QAbstractButton* okButton = nullptr;
            // Runs inside the box's own event loop.
            QTimer::singleShot(0, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                seen = qobject_cast<QMessageBox*>(modal);
                if (!seen) {
                    // Closing the unexpected dialog lets the show call return, and the null seen
                    // then fails the test instead of hanging it.
                    if (modal)
                        modal->close();
                    return;
                }
                wasVisible = seen->isVisible();
                okButton = seen->button(QMessageBox::Ok);
                // Sent to the window, not the button, so that the click passes Qt's modality
                // check. The button's centre is (49, 24) in the owner.
                QTest::mouseClick(owner_->windowHandle(), Qt::LeftButton, {},
                                  ownerButton_->geometry().center());
                QObject::connect(seen, &QMessageBox::buttonClicked,
                                 [&](QAbstractButton* b) { clickedButton = b; });
                QWidget* focus = seen->focusWidget();
                QTest::keyClick(focus ? focus : seen, k.key);
            });
            c.show(owner_.get());
            // The box may be gone by now, so the pointers kept from it are only compared, never
            // followed.
            ASSERT_NE(seen, nullptr);
            EXPECT_TRUE(wasVisible);
            EXPECT_EQ(ownerClicks.count(), 0);
            EXPECT_NE(clickedButton, nullptr);
            EXPECT_EQ(clickedButton, okButton);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            QTest::mouseClick(owner_->windowHandle(), Qt::LeftButton, {},
                              ownerButton_->geometry().center());
            // Proves that the count of 0 above came from the modal box and not from a click that
            // missed the button.
            EXPECT_EQ(ownerClicks.count(), 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxTest, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
