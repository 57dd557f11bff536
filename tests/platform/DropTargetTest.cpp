#include "platform/TDropDst.h"

#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

// A window laid out like the program's: text panes and a label, shown so that
// its widgets are polished as they are when a user drops on them.
struct Window {
    Window() {
        widget.resize(400, 300);
        auto* layout = new QVBoxLayout(&widget);
        label = new QLabel(QStringLiteral("Wendrix"), &widget);
        pane = new QPlainTextEdit(QStringLiteral("原文"), &widget);
        layout->addWidget(label);
        layout->addWidget(pane);
    }
    void Show() {
        widget.show();
        (void)QTest::qWaitForWindowExposed(&widget);
    }

    QWidget widget;
    QLabel* label;
    QPlainTextEdit* pane;
};

enum class Where { Window, Label, PaneViewport, LaterPaneViewport };

struct Drag {
    std::unique_ptr<QMimeData> data = std::make_unique<QMimeData>();
    Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
};

struct Outcome {
    bool entered = false;
    bool dropped = false;
};

// Enter, move and drop at one point, as the window system delivers a drop.
Outcome DragOnto(QWidget* receiver, const Drag& drag, QPoint at) {
    Outcome outcome;
    QDragEnterEvent enter(at, drag.actions, drag.data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &enter);
    outcome.entered = enter.isAccepted();
    QDragMoveEvent move(at, drag.actions, drag.data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &move);
    QDropEvent drop(at, drag.actions, drag.data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &drop);
    outcome.dropped = drop.isAccepted();
    if (outcome.dropped && drop.dropAction() == Qt::MoveAction)
        ADD_FAILURE() << "a drop taken as a move lets the source delete the files";
    return outcome;
}

struct DropCase {
    const char* name;
    Where where;
    QList<QUrl> urls;
    QString text; // plain text offered besides, or alone
    Qt::DropActions actions;
    QList<QByteArray> reported; // file names as bytes; empty: not taken, nothing reported
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class Dropping : public testing::TestWithParam<DropCase> {};

TEST_P(Dropping, ReportsLocalFilesInOrderAndKeepsThemOutOfThePanes) {
    const DropCase& c = GetParam();
    Window window;
    TDropDst target(&window.widget);
    QPlainTextEdit* pane = window.pane;
    if (c.where == Where::LaterPaneViewport) {
        pane = new QPlainTextEdit(QStringLiteral("後の原文"), &window.widget);
        window.widget.layout()->addWidget(pane);
    }
    window.Show();
    const QString paneTextBefore = pane->toPlainText();
    QSignalSpy spy(&target, &TDropDst::FileDrop);

    QWidget* receiver = &window.widget;
    if (c.where == Where::Label)
        receiver = window.label;
    if (c.where == Where::PaneViewport || c.where == Where::LaterPaneViewport)
        receiver = pane->viewport();

    Drag drag;
    drag.actions = c.actions;
    if (!c.urls.isEmpty())
        drag.data->setUrls(c.urls);
    if (!c.text.isEmpty())
        drag.data->setText(c.text);
    const QPoint at(12, 7);
    const Outcome outcome = DragOnto(receiver, drag, at);

    const bool taken = !c.reported.isEmpty();
    if (receiver == &window.widget || receiver == window.label) {
        EXPECT_EQ(outcome.entered, taken);
        EXPECT_EQ(outcome.dropped, taken);
    }
    if (!taken) {
        EXPECT_EQ(spy.count(), 0);
        return;
    }
    EXPECT_TRUE(outcome.entered);
    EXPECT_TRUE(outcome.dropped);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QList<QByteArray>>(), c.reported);
    EXPECT_EQ(spy.at(0).at(1).toPoint(), receiver->mapTo(&window.widget, at));
    EXPECT_EQ(pane->toPlainText(), paneTextBefore);
}

const Qt::DropActions kAllActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

INSTANTIATE_TEST_SUITE_P(
    DropTarget, Dropping,
    testing::Values(
        DropCase{"OnWindow",
                 Where::Window,
                 {QUrl::fromLocalFile("/texts/b.txt"), QUrl::fromLocalFile("/texts/a.htm")},
                 {},
                 kAllActions,
                 {"/texts/b.txt", "/texts/a.htm"}},
        DropCase{"OnLabel",
                 Where::Label,
                 {QUrl::fromLocalFile("/texts/青空.txt")},
                 {},
                 kAllActions,
                 {"/texts/青空.txt"}},
        DropCase{"OnPane",
                 Where::PaneViewport,
                 {QUrl::fromLocalFile("/texts/c.txt"), QUrl::fromLocalFile("/texts/a.txt"),
                  QUrl::fromLocalFile("/texts/b.txt")},
                 {},
                 kAllActions,
                 {"/texts/c.txt", "/texts/a.txt", "/texts/b.txt"}},
        DropCase{"OnPaneAddedAfterwards",
                 Where::LaterPaneViewport,
                 {QUrl::fromLocalFile("/texts/a.txt")},
                 {},
                 kAllActions,
                 {"/texts/a.txt"}},
        // Names unpacked from a Windows archive are code page 932 (表 is 0x95
        // 0x5C); a file manager percent-encodes the bytes as they are.
        DropCase{"Cp932Names",
                 Where::Window,
                 {QUrl::fromEncoded("file:///texts/%95%5C.txt"),
                  QUrl::fromEncoded("file:///%93%FA/%96%7B.txt")},
                 {},
                 kAllActions,
                 {"/texts/\x95\x5C.txt", "/\x93\xFA/\x96\x7B.txt"}},
        DropCase{"InvalidUtf8Name",
                 Where::PaneViewport,
                 {QUrl::fromEncoded("file:///texts/a%FF%FE%20b.txt")},
                 {},
                 kAllActions,
                 {"/texts/a\xFF\xFE b.txt"}},
        DropCase{"LocalhostTakenOtherHostsSkipped",
                 Where::Window,
                 {QUrl::fromEncoded("file://localhost/texts/a.txt"),
                  QUrl::fromEncoded("file://server/texts/b.txt")},
                 {},
                 kAllActions,
                 {"/texts/a.txt"}},
        DropCase{"OtherSchemesSkipped",
                 Where::PaneViewport,
                 {QUrl("http://example.com/a.txt"), QUrl::fromLocalFile("/texts/a.txt"),
                  QUrl("ftp://example.com/b.txt"), QUrl::fromLocalFile("/texts/b.txt")},
                 {},
                 kAllActions,
                 {"/texts/a.txt", "/texts/b.txt"}},
        DropCase{"FilesWithTextBeside",
                 Where::PaneViewport,
                 {QUrl::fromLocalFile("/texts/a.txt")},
                 "/texts/a.txt",
                 kAllActions,
                 {"/texts/a.txt"}},
        DropCase{"CopyNotOfferedLinkTaken",
                 Where::Window,
                 {QUrl::fromLocalFile("/texts/a.txt")},
                 {},
                 Qt::LinkAction | Qt::MoveAction,
                 {"/texts/a.txt"}},
        DropCase{"OnlyMoveOffered",
                 Where::Window,
                 {QUrl::fromLocalFile("/texts/a.txt")},
                 {},
                 Qt::MoveAction,
                 {}},
        DropCase{
            "OnlyWebLinks", Where::Window, {QUrl("http://example.com/a.txt")}, {}, kAllActions, {}},
        DropCase{"PlainText", Where::Window, {}, "あいう", kAllActions, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PassCase {
    const char* name;
    bool withDropTarget;
    QList<QUrl> urls;
    QString text;
    QString inserted;
};

void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

class PaneOwnDrops : public testing::TestWithParam<PassCase> {};

// What the pane does with a drag the drop target leaves alone; the first case
// shows the pane would paste a file's URL if the target did not step in.
TEST_P(PaneOwnDrops, AreLeftToThePane) {
    const PassCase& c = GetParam();
    Window window;
    std::unique_ptr<TDropDst> target;
    if (c.withDropTarget)
        target = std::make_unique<TDropDst>(&window.widget);
    window.Show();
    window.pane->clear();

    Drag drag;
    drag.actions = Qt::CopyAction;
    if (!c.urls.isEmpty())
        drag.data->setUrls(c.urls);
    if (!c.text.isEmpty())
        drag.data->setText(c.text);
    const Outcome outcome = DragOnto(window.pane->viewport(), drag, QPoint(5, 5));
    EXPECT_TRUE(outcome.dropped);
    EXPECT_EQ(window.pane->toPlainText(), c.inserted);
}

INSTANTIATE_TEST_SUITE_P(DropTarget, PaneOwnDrops,
                         testing::Values(PassCase{"FileUrlWithoutDropTarget",
                                                  false,
                                                  {QUrl::fromLocalFile("/texts/a.txt")},
                                                  {},
                                                  "file:///texts/a.txt"},
                                         PassCase{
                                             "TextWithDropTarget", true, {}, "移す文", "移す文"},
                                         PassCase{"WebLinkWithDropTarget",
                                                  true,
                                                  {QUrl("http://example.com/")},
                                                  {},
                                                  "http://example.com/"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A dialog owned by the window is a window of its own, like the program's file
// dialogs; files dropped on it are not the main window's.
TEST(DropTarget, LeavesWindowsOwnedByTheTargetAlone) {
    Window window;
    TDropDst target(&window.widget);
    window.Show();
    QDialog owned(&window.widget);
    auto* field = new QPlainTextEdit(&owned);
    owned.show();
    (void)QTest::qWaitForWindowExposed(&owned);
    QSignalSpy spy(&target, &TDropDst::FileDrop);

    Drag drag;
    drag.data->setUrls({QUrl::fromLocalFile("/texts/a.txt")});
    for (QWidget* receiver : {static_cast<QWidget*>(&owned), field->viewport()})
        DragOnto(receiver, drag, QPoint(5, 5));
    EXPECT_EQ(spy.count(), 0);
}

} // namespace
