/*
 * Checks the main window as the fixture puts it up: placement, captions, colours, menus,
 * shortcuts, focus and starting text, then that keys and clicks reach their commands. Expected
 * values stand in tables that a loop compares with the live widgets, while the behaviour tests
 * send input through QTest and read the panes, caption or clipboard afterwards. Text goes from
 * RichEdit1, the source, through a conversion into RichEdit2, the result. Each test gets its own
 * fixture object, so none may count on what another left in the panes.
 */
#include "FormFixture.h"

#include "platform/TRichEdit.h"
#include "platform/TShineSpeedButton.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// One expected control, looked up by object name. The geometry is relative to the named parent, as
// QWidget::geometry() gives it.
struct ControlDesign {
    const char* name;
    QRect geometry;
    const char* parent;
};

// OpenButton at x 24 is therefore 24 pixels into Panel1, not into the window. The panes stand
// apart: RichEdit1 ends at 20 + 363 = 383, which leaves 24 pixels before RichEdit2 at 407.
const ControlDesign kControlDesigns[] = {
    {"Panel1", {0, 0, 792, 33}, "ClientArea"},
    {"RichEdit1", {20, 61, 363, 457}, "ClientArea"},
    {"RichEdit2", {407, 61, 363, 457}, "ClientArea"},
    {"OpenButton", {24, 4, 49, 25}, "Panel1"},
    {"SaveButton", {88, 4, 49, 25}, "Panel1"},
    {"WendrixButton", {152, 4, 146, 25}, "Panel1"},
    {"HtmltoButton", {314, 4, 146, 25}, "Panel1"},
    {"CopyButton", {477, 4, 49, 25}, "Panel1"},
};

TEST_F(FormTest, ControlsStandWhereDesigned) {
    for (const ControlDesign& design : kControlDesigns) {
        SCOPED_TRACE(design.name);
        auto* widget = form->findChild<QWidget*>(QString::fromLatin1(design.name));
        // A missing control has to stop the test here, since the checks below dereference the
        // pointer.
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), design.geometry);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(design.parent));
        // Holds only while the window itself is shown, because isVisible() also depends on the
        // ancestors.
        EXPECT_TRUE(widget->isVisible());
    }
}

TEST_F(FormTest, WindowHasItsDesignedSizeCaptionAndColours) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Wendrix"));
    // Measured on the central widget, so the height of the menu bar does not count.
    EXPECT_EQ(form->centralWidget()->size(), QSize(792, 540));
    EXPECT_EQ(form->pos(), QPoint(243, 157));
    EXPECT_EQ(form->centralWidget()->palette().color(QPalette::Window), QColor(202, 223, 210));
    EXPECT_EQ(form->Panel1->palette().color(QPalette::Window), QColor(232, 242, 225));
    EXPECT_EQ(form->RichEdit1->palette().color(QPalette::Base), QColor(244, 245, 233));
    EXPECT_EQ(form->RichEdit2->palette().color(QPalette::Base), QColor(244, 245, 233));
    // QFont::family() gives the family that was asked for, so this holds even where that font is
    // not installed.
    EXPECT_EQ(form->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    // pixelSize() is -1 for a font set in points, so the window has to set its size in pixels.
    EXPECT_EQ(form->font().pixelSize(), 15);
}

TEST_F(FormTest, LabelsShowTheirCaptions) {
    struct LabelDesign {
        QLabel* label;
        QString caption;
        QPoint place;
        QColor color;
    };
    // Built inside the test because the entries take their pointers from the live form.
    const LabelDesign labels[] = {
        {form->Label1, QStringLiteral("Wendrix ver1.00"), {545, 12}, QColor(73, 171, 107)},
        {form->Label2, QStringLiteral("source"), {179, 40}, QColor(207, 91, 48)},
        {form->Label3, QStringLiteral("result"), {560, 40}, QColor(207, 91, 48)},
    };
    for (const LabelDesign& design : labels) {
        SCOPED_TRACE(design.caption.toStdString());
        EXPECT_EQ(design.label->text(), design.caption);
        EXPECT_EQ(design.label->pos(), design.place);
        EXPECT_EQ(design.label->palette().color(QPalette::WindowText), design.color);
        // Text width depends on the font the machine really uses, so no fixed width is expected,
        // only that the caption fits uncut.
        EXPECT_GE(design.label->width(), design.label->sizeHint().width());
    }
}

TEST_F(FormTest, ToolBarFollowsTheWindowWidthOnly) {
    form->resize(1000, 700);
    // Lets pending events run, so that the geometry is read after the window has reacted to its
    // new size.
    QTest::qWait(0);
    EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, 1000, 33));
    EXPECT_EQ(form->RichEdit1->geometry(), QRect(20, 61, 363, 457));
    EXPECT_EQ(form->RichEdit2->geometry(), QRect(407, 61, 363, 457));
}

TEST_F(FormTest, ButtonsCarryCaptionsHintsAndColours) {
    struct ButtonDesign {
        TShineSpeedButton* button;
        const char* caption;
        QString hint;
        QColor active;
        QColor activeFont;
    };
    // WendrixButton has the background colour of the panes as its active colour; the other four
    // have that of the window.
    const ButtonDesign designs[] = {
        {form->OpenButton, "Open", QStringLiteral("Text or Html"), {202, 223, 210}, {0, 0, 255}},
        {form->SaveButton, "Save", QStringLiteral("Text"), {202, 223, 210}, {136, 74, 68}},
        {form->WendrixButton,
         "Aozora_ToPlainText",
         QStringLiteral("青空文庫ルビ取り"),
         {244, 245, 233},
         {79, 125, 82}},
        {form->HtmltoButton,
         "HTML_ToPlainText",
         QStringLiteral("HTMLタグ取り"),
         {202, 223, 210},
         {0, 64, 0}},
        {form->CopyButton, "Copy", QStringLiteral("Result Copy"), {202, 223, 210}, {136, 74, 68}},
    };
    for (const ButtonDesign& design : designs) {
        SCOPED_TRACE(design.caption);
        EXPECT_EQ(design.button->text(), QString::fromLatin1(design.caption));
        EXPECT_EQ(design.button->toolTip(), design.hint);
        // The resting colours are the same for the whole row; only the active colours come from
        // the table.
        EXPECT_EQ(design.button->Colors.Color, QColor(202, 218, 240));
        EXPECT_EQ(design.button->ActiveColors.Color, design.active);
        EXPECT_EQ(design.button->ActiveFontColor, design.activeFont);
        EXPECT_EQ(design.button->FontColor, QColor(0, 0, 128));
        EXPECT_EQ(design.button->font().family(), QStringLiteral("Times New Roman"));
        EXPECT_EQ(design.button->ActiveFont.family(), QStringLiteral("ＭＳ Ｐゴシック"));
        EXPECT_FALSE(design.button->UpFrame);
        EXPECT_TRUE(design.button->ActiveColorsEnabled);
    }
}

TEST_F(FormTest, MenusHoldTheirItemsAndShortcuts) {
    struct Item {
        QMenu* menu;
        QAction* action;
        const char* name;
        const char* caption;
        QKeySequence shortcut;
    };
    // The letter after & is the menu mnemonic and need not match the shortcut: HTMLToTextT1 has T
    // as its mnemonic but Ctrl+Shift+H as its shortcut, beside Ctrl+H for HTMLToPlainTextH1.
    const Item items[] = {
        {form->File1, form->Open1, "Open1", "Open(&O)", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {form->File1, form->SaveS1, "SaveS1", "Save(&S)", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {form->File1, form->Exit1, "Exit1", "Exit(&X)", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {form->EditE1, form->AozoraToPlainTextP1, "AozoraToPlainTextP1", "Aozora_ToPlainText(&P)",
         QKeySequence(Qt::CTRL | Qt::Key_P)},
        {form->EditE1, form->HTMLToPlainTextH1, "HTMLToPlainTextH1", "HTML_ToPlainText(&H)",
         QKeySequence(Qt::CTRL | Qt::Key_H)},
        {form->EditE1, form->HTMLToTextT1, "HTMLToTextT1", "HTML_ToText(&T)",
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)},
        {form->EditE1, form->Copy1, "Copy1", "ResultCopy(&R)", QKeySequence(Qt::CTRL | Qt::Key_R)},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(item.action->objectName(), QString::fromLatin1(item.name));
        EXPECT_EQ(item.action->text(), QString::fromLatin1(item.caption));
        EXPECT_EQ(item.action->shortcut(), item.shortcut);
        EXPECT_TRUE(item.menu->actions().contains(item.action));
    }
    EXPECT_EQ(form->File1->title(), QStringLiteral("File(&F)"));
    EXPECT_EQ(form->EditE1->title(), QStringLiteral("Edit(&E)"));
    const QList<QAction*> fileItems = form->File1->actions();
    // Three commands and one separator. The assertion also keeps index 2 below in range.
    ASSERT_EQ(fileItems.size(), 4);
    EXPECT_TRUE(fileItems[2]->isSeparator());
    EXPECT_EQ(form->menuBar()->actions().size(), 2);
    // The reader's text comes after the two conversions.
    const QList<QAction*> editItems = form->EditE1->actions();
    // Directly after, not just later: with the HTML conversion at index 1, this item has to be at
    // 2.
    EXPECT_EQ(editItems.indexOf(form->HTMLToTextT1),
              editItems.indexOf(form->HTMLToPlainTextH1) + 1);
}

TEST_F(FormTest, PanesStartAsDesigned) {
    EXPECT_EQ(form->RichEdit1->Text(), "");
    // The result pane starts with one line break rather than empty, and the Tab test below expects
    // the same text.
    EXPECT_EQ(form->RichEdit2->Text(), "\r\n");
    EXPECT_TRUE(form->RichEdit1->hasFocus());
    for (TRichEdit* pane : {form->RichEdit1, form->RichEdit2}) {
        EXPECT_FALSE(pane->isReadOnly());
        EXPECT_TRUE(pane->tabChangesFocus());
        EXPECT_EQ(pane->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_EQ(pane->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        EXPECT_EQ(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }
    EXPECT_EQ(form->CurrentFileName(), "");
    EXPECT_EQ(form->FileToOpen(), "");
    EXPECT_FALSE(form->StartupOpenPending());
}

// Task bars and icons read the program's name, not the file in the caption.
TEST_F(FormTest, TheIconNameIsTheProgramsWhateverTheCaption) {
    EXPECT_EQ(form->windowIconText(), QStringLiteral("Wendrix"));
    const QString path = TempPath(QStringLiteral("a.txt"));
    WriteFile(path, "a");
    form->DropDst1FileDrop({PathBytes(path)}, {});
    EXPECT_EQ(form->windowTitle(), path);
    EXPECT_EQ(form->windowIconText(), QStringLiteral("Wendrix"));
    const QString saved = TempPath(QStringLiteral("b.txt"));
    // The answer has to be in place before the command runs, because the dialog opens and is
    // answered inside SaveButtonClick.
    AnswerNextDialogWith(saved);
    Run(&TForm1::SaveButtonClick);
    EXPECT_EQ(form->windowTitle(), saved);
    EXPECT_EQ(form->windowIconText(), QStringLiteral("Wendrix"));
}

TEST_F(FormTest, TabMovesTheFocusBetweenThePanes) {
    form->RichEdit1->setFocus();
    QTest::keyClick(form->RichEdit1, Qt::Key_Tab);
    EXPECT_TRUE(form->RichEdit2->hasFocus());
    // The unchanged text shows that Tab was not typed into the pane as a character.
    EXPECT_EQ(form->RichEdit1->Text(), "");
    QTest::keyClick(form->RichEdit2, Qt::Key_Tab);
    EXPECT_TRUE(form->RichEdit1->hasFocus());
    EXPECT_EQ(form->RichEdit2->Text(), "\r\n");
}

TEST_F(FormTest, MenuKeysWinOverThePanes) {
    const std::string source = "<b>bold</b>\r\n";
    form->RichEdit1->SetText(source);
    // A focused editor sees a key before the menu does and could take it as an editing command, so
    // both panes are tried, with a selection that such a command would change.
    for (TRichEdit* pane : {form->RichEdit1, form->RichEdit2}) {
        pane->setFocus();
        pane->SelectAll();
        QTest::keyClick(pane, Qt::Key_H, Qt::ControlModifier);
        EXPECT_EQ(form->RichEdit1->Text(), source);
        EXPECT_EQ(form->RichEdit2->Text(), "bold\r\n");
        QTest::keyClick(pane, Qt::Key_P, Qt::ControlModifier);
        // The source has no ruby marks, so Ctrl+P passes it on with its tags. That also shows that
        // the conversion starts from the source pane and not from the result Ctrl+H left.
        EXPECT_EQ(form->RichEdit2->Text(), source);
        QTest::keyClick(pane, Qt::Key_R, Qt::ControlModifier);
        // The clipboard text has \n where Text() gives \r\n.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("<b>bold</b>\n"));
    }
}

TEST_F(FormTest, CtrlXClosesTheWindowEvenWithASelection) {
    form->RichEdit1->SetText("selected text");
    form->RichEdit1->setFocus();
    form->RichEdit1->SelectAll();
    // Editors usually take Ctrl+X as Cut. Here it belongs to Exit1, so the window closes and the
    // selected text has to survive.
    QTest::keyClick(form->RichEdit1, Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->RichEdit1->Text(), "selected text");
}

TEST_F(FormTest, ButtonsRunTheirCommands) {
    form->RichEdit1->SetText("a<i>b</i>c");
    // A real click also tests the connection from button to handler, which calling the handler
    // directly would bypass.
    QTest::mouseClick(form->HtmltoButton, Qt::LeftButton);
    // This source has no final line break and the result gains one; a source that already ends in
    // \r\n, as in the menu key test, gets no second.
    EXPECT_EQ(form->RichEdit2->Text(), "abc\r\n");
    QTest::mouseClick(form->WendrixButton, Qt::LeftButton);
    EXPECT_EQ(form->RichEdit2->Text(), "a<i>b</i>c\r\n");
}

} // namespace
