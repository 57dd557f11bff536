#include "platform/TRichEdit.h"
#include "PaneTestSupport.h"
#include "base/Cp932Codec.h"
#include "platform/Errors.h"
#include "tests/support/DisplayRoundTrips.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QImage>
#include <QLocale>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

void MoveCaret(TRichEdit& pane, QTextCursor::MoveOperation where) {
    QTextCursor cursor = pane.textCursor();
    cursor.movePosition(where);
    pane.setTextCursor(cursor);
}

class PaneRoundTrip : public PaneTest, public testing::WithParamInterface<DisplayRoundTrip> {};

TEST_P(PaneRoundTrip, TextGivesBackTheBytesSet) {
    const DisplayRoundTrip& c = GetParam();
    pane.SetText("something else\r\n\x80");
    pane.SetText(c.bytes);
    EXPECT_EQ(Hex(pane.Text()), Hex(c.bytes));
    EXPECT_EQ(pane.toPlainText(), QString::fromStdU16String(c.shown));
    EXPECT_EQ(pane.CharacterCount(), static_cast<qsizetype>(c.shown.size()));
    EXPECT_EQ(MarkedCharacters(pane), static_cast<int>(c.held));
}

INSTANTIATE_TEST_SUITE_P(Cases, PaneRoundTrip, testing::ValuesIn(DisplayRoundTrips()),
                         [](const testing::TestParamInfo<DisplayRoundTrip>& info) {
                             return info.param.name;
                         });

TEST_F(PaneTest, SampleFileComesBackWhole) {
    const std::string bytes = Fixture("aozora-sample.txt");
    ASSERT_GT(bytes.size(), 30000u);
    pane.SetText(bytes);
    EXPECT_TRUE(pane.Text() == bytes);
    EXPECT_GT(pane.document()->blockCount(), 100);
}

TEST_F(PaneTest, SettingTheTextLeavesNothingToUndo) {
    pane.SetText("a\x80\xFA\x54");
    EXPECT_FALSE(pane.document()->isUndoAvailable());
    pane.undo();
    EXPECT_EQ(Hex(pane.Text()), Hex("a\x80\xFA\x54"));
}

// Bytes that do not decode, second codes and lone line-break bytes all in one
// text, then edited somewhere else.
const std::string kMixed = "a\x80\xFA\x54\rb\nc\x82";

struct EditCase {
    const char* name;
    std::function<void(TRichEdit&)> edit;
    std::string expected;
};

class PaneEdit : public PaneTest, public testing::WithParamInterface<EditCase> {};

TEST_P(PaneEdit, KeepsTheBytesItDidNotTouch) {
    pane.SetText(kMixed);
    GetParam().edit(pane);
    EXPECT_EQ(Hex(pane.Text()), Hex(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaneEdit,
    testing::Values(EditCase{"TypeAtStart",
                             [](TRichEdit& p) {
                                 p.SetCaretToStart();
                                 QTest::keyClicks(&p, "xy");
                             },
                             "xy" + kMixed},
                    EditCase{"TypeJapaneseAtEnd",
                             [](TRichEdit& p) {
                                 MoveCaret(p, QTextCursor::End);
                                 Type(&p, QStringLiteral("あ"));
                             },
                             kMixed + "\x82\xA0"},
                    EditCase{"EnterAtStart",
                             [](TRichEdit& p) {
                                 p.SetCaretToStart();
                                 QTest::keyClick(&p, Qt::Key_Return);
                             },
                             "\r\n" + kMixed},
                    EditCase{"DeleteFirstCharacter",
                             [](TRichEdit& p) {
                                 p.SetCaretToStart();
                                 QTest::keyClick(&p, Qt::Key_Delete);
                             },
                             kMixed.substr(1)},
                    EditCase{"CursorInsertsBetweenHeldCharacters",
                             [](TRichEdit& p) {
                                 QTextCursor cursor(p.document());
                                 cursor.setPosition(2);
                                 cursor.insertText(QStringLiteral("-"));
                             },
                             "a\x80-\xFA\x54\rb\nc\x82"},
                    EditCase{"PasteLinesInTheMiddle",
                             [](TRichEdit& p) {
                                 QTextCursor cursor = p.textCursor();
                                 cursor.setPosition(5);
                                 p.setTextCursor(cursor);
                                 Paste(p, QStringLiteral("1\n2\r\n3"));
                             },
                             "a\x80\xFA\x54\rb1\r\n2\r\n3\nc\x82"},
                    EditCase{"BackspaceAtEndRemovesLoneLead",
                             [](TRichEdit& p) {
                                 MoveCaret(p, QTextCursor::End);
                                 QTest::keyClick(&p, Qt::Key_Backspace);
                             },
                             kMixed.substr(0, kMixed.size() - 1)},
                    EditCase{"DeleteHeldThenUndo",
                             [](TRichEdit& p) {
                                 QTextCursor cursor = p.textCursor();
                                 cursor.setPosition(1);
                                 cursor.setPosition(4, QTextCursor::KeepAnchor);
                                 p.setTextCursor(cursor);
                                 QTest::keyClick(&p, Qt::Key_Delete);
                                 QTest::keyClick(&p, Qt::Key_Z, Qt::ControlModifier);
                             },
                             kMixed},
                    EditCase{"ReplaceAllThenUndo",
                             [](TRichEdit& p) {
                                 p.SelectAll();
                                 QTest::keyClicks(&p, "z");
                                 QTest::keyClick(&p, Qt::Key_Z, Qt::ControlModifier);
                             },
                             kMixed}),
    [](const testing::TestParamInfo<EditCase>& info) { return info.param.name; });

struct InputCase {
    const char* name;
    std::function<void(TRichEdit&)> input;
    std::string expected;
};

class PaneInput : public PaneTest, public testing::WithParamInterface<InputCase> {};

TEST_P(PaneInput, CharactersOutsideCodePage932BecomeQuestionMarks) {
    pane.SetText("[]");
    QTextCursor cursor = pane.textCursor();
    cursor.setPosition(1);
    pane.setTextCursor(cursor);
    GetParam().input(pane);
    EXPECT_EQ(Hex(pane.Text()), Hex(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaneInput,
    testing::Values(
        InputCase{"TypedEuro", [](TRichEdit& p) { Type(&p, QStringLiteral("€")); }, "[?]"},
        InputCase{"TypedCopyrightAndKana", [](TRichEdit& p) { Type(&p, QStringLiteral("©か")); },
                  "[?\x82\xA9]"},
        InputCase{"CommittedEmoji", [](TRichEdit& p) { Commit(&p, QStringLiteral("😀🎉")); }, "[??]"},
        InputCase{"PastedEmojiAndEuro", [](TRichEdit& p) { Paste(p, QStringLiteral("a😀€\r\nあ")); },
                  "[a??\r\n\x82\xA0]"},
        InputCase{"PastedReplacementCharacter",
                  [](TRichEdit& p) { Paste(p, QStringLiteral("\uFFFD")); }, "[?]"}),
    [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

struct NeighbourCase {
    const char* name;
    std::string bytes;
    std::function<void(TRichEdit&)> place;
    std::function<void(TRichEdit&)> input;
    std::string expected;
    int heldAfter;
};

class PaneNeighbour : public PaneTest, public testing::WithParamInterface<NeighbourCase> {};

// The typed character is the very one the held character shows, so taking
// over the held bytes would show in Text().
TEST_P(PaneNeighbour, NewTextNextToAHeldCharacterIsNotHeld) {
    const NeighbourCase& c = GetParam();
    pane.SetText(c.bytes);
    c.place(pane);
    c.input(pane);
    EXPECT_EQ(Hex(pane.Text()), Hex(c.expected));
    EXPECT_EQ(MarkedCharacters(pane), c.heldAfter);
}

const auto kToEnd = [](TRichEdit& p) { MoveCaret(p, QTextCursor::End); };
const auto kToStart = [](TRichEdit& p) { p.SetCaretToStart(); };

INSTANTIATE_TEST_SUITE_P(
    Cases, PaneNeighbour,
    testing::Values(
        NeighbourCase{"TypedAfter", "\xFA\x54", kToEnd,
                      [](TRichEdit& p) { Type(&p, QStringLiteral("\uFFE2")); }, "\xFA\x54\x81\xCA",
                      1},
        NeighbourCase{"TypedBeforeAtLineStart", "\xFA\x54", kToStart,
                      [](TRichEdit& p) { Type(&p, QStringLiteral("\uFFE2")); }, "\x81\xCA\xFA\x54",
                      1},
        NeighbourCase{"TypedOnTheNextLine", "\xFA\x54", kToEnd,
                      [](TRichEdit& p) {
                          QTest::keyClick(&p, Qt::Key_Return);
                          Type(&p, QStringLiteral("\uFFE2"));
                      },
                      "\xFA\x54\r\n\x81\xCA", 1},
        NeighbourCase{"CommittedAfter", "\x80", kToEnd,
                      [](TRichEdit& p) { Commit(&p, QStringLiteral("\uFFFD")); }, "\x80?", 1},
        NeighbourCase{"CommittedWhileComposing", "\xFA\x54", kToEnd,
                      [](TRichEdit& p) { CommitWhileComposing(&p, QStringLiteral("\uFFE2")); },
                      "\xFA\x54\x81\xCA", 1},
        NeighbourCase{"CommittedOverSelection", "\x80\x80", [](TRichEdit& p) { p.SelectAll(); },
                      [](TRichEdit& p) { Commit(&p, QStringLiteral("\uFFFD")); }, "?", 0},
        NeighbourCase{"PastedAfter", "\x87\x9A", kToEnd,
                      [](TRichEdit& p) { Paste(p, QStringLiteral("\u2235")); }, "\x87\x9A\x81\xE6",
                      1},
        NeighbourCase{"TypedOverSelectionEndingInHeld", "a\xFA\x54",
                      [](TRichEdit& p) { p.SelectAll(); },
                      [](TRichEdit& p) { Type(&p, QStringLiteral("\uFFE2")); }, "\x81\xCA", 0}),
    [](const testing::TestParamInfo<NeighbourCase>& info) { return info.param.name; });

struct LimitCase {
    const char* name;
    std::string bytes;
    qsizetype limit;
    bool fits;
};

class PaneLimit : public PaneTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(PaneLimit, RefusesTooLongTextsBeforeChangingAnything) {
    const LimitCase& c = GetParam();
    pane.SetText("kept\x80");
    pane.SetCharacterLimit(c.limit);
    if (c.fits) {
        pane.SetText(c.bytes);
        EXPECT_EQ(pane.Text(), c.bytes);
        return;
    }
    try {
        pane.SetText(c.bytes);
        ADD_FAILURE() << "no TextTooLargeError";
    } catch (const TextTooLargeError& error) {
        const QString count =
            QLocale(QLocale::Japanese, QLocale::Japan)
                .toString(static_cast<qlonglong>(cp932::CountDisplayCharacters(c.bytes)));
        EXPECT_TRUE(error.Message().contains(count + QStringLiteral(" 文字"))) << error.what();
    }
    EXPECT_EQ(Hex(pane.Text()), Hex("kept\x80"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaneLimit,
    testing::Values(
        LimitCase{"AtTheLimit", "abcde", 5, true}, LimitCase{"OneOver", "abcdef", 5, false},
        LimitCase{"CrLfCountsOnce", "ab\r\ncd", 5, true},
        LimitCase{"LoneCrCountsOnce", "ab\rcde", 5, false},
        LimitCase{"MoreBytesThanCharacters", "\x82\xA0\x82\xA2\x82\xA4", 3, true},
        LimitCase{"JapaneseOver", "\x82\xA0\x82\xA2\x82\xA4\x82\xA6", 3, false},
        // A long line's blocks join without a character between them.
        LimitCase{"LongLineAtTheLimit", std::string(3 * TRichEdit::MaxBlockLength + 5, 'a'),
                  3 * TRichEdit::MaxBlockLength + 5, true},
        LimitCase{"LongLineOneOver", std::string(3 * TRichEdit::MaxBlockLength + 5, 'a'),
                  3 * TRichEdit::MaxBlockLength + 4, false}),
    [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST_F(PaneTest, TooLargeMessageGroupsDigits) {
    EXPECT_EQ(pane.CharacterLimit(), TRichEdit::MaxLength);
    pane.SetCharacterLimit(1234567);
    try {
        pane.SetText(std::string(1234568, 'a'));
        ADD_FAILURE() << "no TextTooLargeError";
    } catch (const TextTooLargeError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("テキストが大きすぎます（1,234,568 文字）。"
                                                  "このペインに入るのは 1,234,567 文字までです"));
    }
    EXPECT_EQ(pane.CharacterCount(), 0);
}

TEST_F(PaneTest, PasteOverTheLimitIsRefused) {
    pane.SetText("abc");
    pane.SetCharacterLimit(5);
    QSignalSpy refused(&pane, &TRichEdit::PasteRefused);
    MoveCaret(pane, QTextCursor::End);
    Paste(pane, QStringLiteral("def"));
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).value<qsizetype>(), 6);
    EXPECT_EQ(pane.Text(), "abc");

    pane.SelectAll();
    Paste(pane, QStringLiteral("vw\r\nxy"));
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(pane.Text(), "vw\r\nxy");
}

TEST_F(PaneTest, PasteShowsTheBusyCursorWhileInserting) {
    std::optional<Qt::CursorShape> shapeDuringInsert;
    QObject::connect(pane.document(), &QTextDocument::contentsChange, &pane, [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        shapeDuringInsert = cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
    });
    Paste(pane, QStringLiteral("text"));
    EXPECT_EQ(shapeDuringInsert, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(PaneTest, PasteTakesPlainTextOnly) {
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b>bold</b>"));
    data->setText(QStringLiteral("bold"));
    QGuiApplication::clipboard()->setMimeData(data);
    pane.paste();
    EXPECT_EQ(pane.Text(), "bold");
    for (auto it = pane.document()->begin().begin(); !it.atEnd(); ++it) {
        EXPECT_NE(it.fragment().charFormat().fontWeight(), QFont::Bold);
    }
}

TEST_F(PaneTest, CopiedFilesAreNotPastedAsText) {
    pane.SetText("kept");
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    data->setText(QStringLiteral("/tmp/a.txt"));
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_FALSE(pane.canPaste());
    pane.paste();
    EXPECT_EQ(pane.Text(), "kept");
}

TEST_F(PaneTest, CopyPutsTheSelectionOnTheClipboardAsPlainText) {
    pane.SetText("a\r\n\xFA\x54\x80 \x93\xFA");
    pane.SelectAll();
    pane.CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\n\uFFE2\uFFFD 日"));

    QTextCursor cursor = pane.textCursor();
    cursor.setPosition(2);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    pane.setTextCursor(cursor);
    pane.copy();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("\uFFE2"));
    EXPECT_FALSE(data->hasHtml());
}

TEST_F(PaneTest, UpdatesNest) {
    EXPECT_TRUE(pane.updatesEnabled());
    pane.BeginUpdate();
    pane.BeginUpdate();
    EXPECT_FALSE(pane.updatesEnabled());
    pane.EndUpdate();
    EXPECT_FALSE(pane.updatesEnabled());
    pane.EndUpdate();
    EXPECT_TRUE(pane.updatesEnabled());
    pane.EndUpdate();
    EXPECT_TRUE(pane.updatesEnabled());
    pane.BeginUpdate();
    EXPECT_FALSE(pane.updatesEnabled());
    pane.EndUpdate();
    EXPECT_TRUE(pane.updatesEnabled());
}

TEST_F(PaneTest, CaretGoesToTheStart) {
    pane.SetText("abc\r\ndef");
    pane.SelectAll();
    EXPECT_TRUE(pane.textCursor().hasSelection());
    pane.SetCaretToStart();
    EXPECT_EQ(pane.textCursor().position(), 0);
    EXPECT_FALSE(pane.textCursor().hasSelection());
}

TEST_F(PaneTest, ClearEmptiesAndForgets) {
    pane.SetText("a\x80");
    pane.Clear();
    EXPECT_EQ(pane.Text(), "");
    EXPECT_EQ(pane.CharacterCount(), 0);
    EXPECT_FALSE(pane.document()->isUndoAvailable());
}

struct KeyCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
};

class PaneEnter : public PaneTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(PaneEnter, BreaksTheLine) {
    pane.SetText("ab");
    QTextCursor cursor = pane.textCursor();
    cursor.setPosition(1);
    pane.setTextCursor(cursor);
    QTest::keyClick(&pane, Qt::Key_Return, GetParam().modifiers);
    EXPECT_EQ(pane.Text(), "a\r\nb");
}

INSTANTIATE_TEST_SUITE_P(Keys, PaneEnter,
                         testing::Values(KeyCase{"Enter", Qt::NoModifier},
                                         KeyCase{"ShiftEnter", Qt::ShiftModifier}),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return info.param.name;
                         });

TEST(PaneSettings, WrapsAndScrollsAsNeeded) {
    TRichEdit pane;
    EXPECT_EQ(pane.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(pane.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(pane.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_FALSE(pane.isReadOnly());

    pane.resize(200, 150);
    pane.show();
    pane.SetText(std::string(2000, 'x'));
    QApplication::processEvents();
    EXPECT_FALSE(pane.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(pane.verticalScrollBar()->isVisible());
    pane.SetText("short");
    QApplication::processEvents();
    EXPECT_FALSE(pane.verticalScrollBar()->isVisible());
    EXPECT_EQ(pane.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    Paste(pane, QString(2000, u'y'));
    QApplication::processEvents();
    EXPECT_TRUE(pane.verticalScrollBar()->isVisible());
    EXPECT_EQ(pane.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// Two panes in a window, as the program has them.
class TwoPanes : public testing::Test {
  protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first = new TRichEdit);
        layout->addWidget(second = new TRichEdit);
        window.resize(400, 400);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(first->hasFocus());
    }

    QWidget window;
    TRichEdit* first = nullptr;
    TRichEdit* second = nullptr;
};

TEST_F(TwoPanes, TabMovesTheFocus) {
    first->SetText("ab");
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(first->Text(), "ab");
}

TEST_F(TwoPanes, SelectionIsNotPaintedWithoutFocus) {
    QPalette colours = first->palette();
    colours.setColor(QPalette::Base, QColor(244, 245, 233));
    colours.setColor(QPalette::Inactive, QPalette::Highlight, Qt::red);
    first->setPalette(colours);
    first->SetText("selected text\r\n\x93\xFA\x96\x7B");
    first->SelectAll();
    const QImage focusedSelected = first->grab().toImage();

    second->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(first->hasFocus());
    const QImage unfocusedSelected = first->grab().toImage();
    first->SetCaretToStart();
    const QImage unfocusedPlain = first->grab().toImage();

    EXPECT_TRUE(unfocusedSelected == unfocusedPlain);
    EXPECT_FALSE(focusedSelected == unfocusedSelected);
}

// Records the drags that reach the window behind the panes.
class DropWindow : public QWidget {
  public:
    DropWindow() { setAcceptDrops(true); }
    int entered = 0;

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        ++entered;
        event->acceptProposedAction();
    }
};

struct DragCase {
    const char* name;
    bool withUrls;
    bool paneTakesIt;
};

class PaneDrag : public testing::TestWithParam<DragCase> {};

TEST_P(PaneDrag, FileDragsGoToTheWindow) {
    DropWindow window;
    auto* pane = new TRichEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(pane);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QMimeData data;
    data.setText(QStringLiteral("/tmp/a.txt"));
    if (GetParam().withUrls) {
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    }
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(window.entered, GetParam().paneTakesIt ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaneDrag,
                         testing::Values(DragCase{"FileUrl", true, false},
                                         DragCase{"PlainText", false, true}),
                         [](const testing::TestParamInfo<DragCase>& info) {
                             return info.param.name;
                         });

} // namespace
