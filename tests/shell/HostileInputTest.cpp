/*
 * Feeds the window damaged, binary and very large texts by drop, paste and menu key. Text that
 * fits has to load, convert and save with its odd bytes kept, apart from NULs, which are dropped,
 * and line breaks, which become \r\n. Text that does not fit has to be refused whole, with one
 * critical message in boxes and the earlier text still in the pane.
 */
#include "FormFixture.h"

#include "platform/TRichEdit.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <fstream>

namespace {

// Files nobody planned for, each with what the user should see.
struct BadFile {
    // Also becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    std::string bytes;
    std::string loaded;      // the source pane afterwards
    std::string afterAozora; // the result pane after Ctrl+P
    std::string afterHtml;   // the result pane after Ctrl+H
};

// 131 is odd, so 256 steps in a row give each byte value once; 4096 bytes hold each value 16
// times, NUL included.
std::string BinaryBytes() {
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>((i * 131 + 7) % 256);
    return bytes;
}

// A lead byte without its partner must not swallow what follows: \x81 before \r stays, and the
// lone \r still becomes \r\n. In the last case \x81\x73 and \x81\x74 are 《 and 》, so Ctrl+P
// removes them with the r between and leaves \xff and z. An empty source gives an empty result
// without an added line break.
const BadFile kBadFiles[] = {
    {"Empty", "", "", "", ""},
    {"OnlyNuls", std::string(1000, '\0'), "", "", ""},
    {"LoneLeadBytes", "\x81\x82\x83", "\x81\x82\x83", "\x81\x82\x83\r\n", "\x81\x82\x83\r\n"},
    {"LeadByteBeforeCr", "a\x81\rb\x9f\r\n", "a\x81\r\nb\x9f\r\n", "a\x81\r\nb\x9f\r\n",
     "a\x81\r\nb\x9f\r\n"},
    {"LeadByteAtEnd", "<i>x</i>\xe0", "<i>x</i>\xe0", "<i>x</i>\xe0\r\n", "x\xe0\r\n"},
    {"UndefinedBytes", "\x80\xa0\xfd\xfe\xff", "\x80\xa0\xfd\xfe\xff", "\x80\xa0\xfd\xfe\xff\r\n",
     "\x80\xa0\xfd\xfe\xff\r\n"},
    {"ReadingAfterBadByte", "\xff\x81\x73r\x81\x74z", "\xff\x81\x73r\x81\x74z", "\xffz\r\n",
     "\xff\x81\x73r\x81\x74z\r\n"},
};

class BadFileTest : public FormTest, public testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, LoadsConvertsAndSavesWithoutLoss) {
    const BadFile& c = GetParam();
    const QString path = TempPath(QStringLiteral("bad.txt"));
    WriteFile(path, c.bytes);
    Run([this, &path] { form->DropDst1FileDrop({PathBytes(path)}, {}); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->windowTitle(), path);
    EXPECT_EQ(form->RichEdit1->Text(), c.loaded);

    QTest::keyClick(form->RichEdit1, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(form->RichEdit2->Text(), c.afterAozora);
    // Starts from the source pane again, so the result of Ctrl+P does not affect this one.
    QTest::keyClick(form->RichEdit1, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(form->RichEdit2->Text(), c.afterHtml);

    const QString saved = TempPath(QStringLiteral("saved.txt"));
    AnswerNextDialogWith(saved);
    QTest::keyClick(form->RichEdit1, Qt::Key_S, Qt::ControlModifier);
    // Saving writes the result pane, which now holds the output of the last conversion, Ctrl+H.
    EXPECT_EQ(ReadFile(saved), c.afterHtml);
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, BinaryDataLoadsWithoutItsNulBytes) {
    const std::string bytes = BinaryBytes();
    const QString path = TempPath(QStringLiteral("binary.txt"));
    WriteFile(path, bytes);
    Run([this, &path] { form->DropDst1FileDrop({PathBytes(path)}, {}); });
    EXPECT_TRUE(boxes.empty());
    const std::string loaded = form->RichEdit1->Text();
    EXPECT_EQ(loaded.find('\0'), std::string::npos);
    // 16 of the 4096 bytes are NUL, so at least 4096 - 16 - 1 = 4079 must remain. It is a lower
    // bound because a lone \r grows to \r\n.
    EXPECT_GE(loaded.size(), bytes.size() - bytes.size() / 256 - 1);
    // No result is compared; both conversions just have to get through arbitrary bytes.
    Run(&TForm1::HtmltoButtonClick);
    Run(&TForm1::WendrixButtonClick);
}

TEST_F(FormTest, ATextTooLargeForThePaneIsRefusedWhole) {
    // 500 MiB of ASCII is more characters than a pane holds.
    const QString path = TempPath(QStringLiteral("huge.txt"));
    {
        // The inner block closes the stream, so the whole file is written before it is dropped.
        std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
        const std::string block(1 << 20, 'a');
        for (int i = 0; i < 500; ++i)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        ASSERT_TRUE(out.good());
    }
    // Loaded first, so that the refusal has a text and a caption to leave untouched.
    const QString first = TempPath(QStringLiteral("first.txt"));
    WriteFile(first, "kept");
    Run([&] { form->DropDst1FileDrop({PathBytes(first)}, {}); });
    Run([&] { form->DropDst1FileDrop({PathBytes(path)}, {}); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("大きすぎ"))) << boxes[0].text.toStdString();
    EXPECT_EQ(form->RichEdit1->Text(), "kept");
    EXPECT_EQ(form->windowTitle(), first);
    QFile::remove(path);
}

TEST_F(FormTest, ALongSingleLineLoadsAndConverts) {
    // 漢字《かんじ》<b>です</b>, 25 bytes, of which the tags take 7.
    const std::string unit =
        "\x8a\xbf\x8e\x9a\x81\x73\x82\xa9\x82\xf1\x82\xb6\x81\x74<b>\x82\xc5\x82\xb7</b>";
    std::string line;
    line.reserve(20u << 20);
    // Stops at 838,861 units, which is 20,971,525 bytes.
    while (line.size() < (20u << 20))
        line += unit;
    const QString path = TempPath(QStringLiteral("one line.txt"));
    WriteFile(path, line);
    Run([&] { form->DropDst1FileDrop({PathBytes(path)}, {}); });
    ASSERT_TRUE(boxes.empty());
    EXPECT_EQ(form->RichEdit1->Text().size(), line.size());
    Run(&TForm1::HtmltoButtonClick);
    // Each unit keeps 25 - 7 = 18 bytes, ruby included, and the final \r\n adds 2: 838,861 * 18 +
    // 2 = 15,099,500.
    EXPECT_EQ(form->RichEdit2->Text().size(), line.size() / unit.size() * (unit.size() - 7) + 2);
    // The window still paints.
    QTest::qWait(10);
    const QImage shot = form->grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

TEST_F(FormTest, PastingFiftyMegabytesIsAcceptedWhole) {
    QString text;
    const QString line = QStringLiteral("青空文庫《あおぞらぶんこ》のテキスト\n");
    // Counts UTF-16 units of two bytes each, hence about fifty megabytes. A line has 19, so the
    // loop ends at 1,315,790 lines.
    while (text.size() < 25 * 1000 * 1000)
        text += line;
    QGuiApplication::clipboard()->setText(text);
    form->RichEdit1->setFocus();
    QTest::keyClick(form->RichEdit1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->RichEdit1->CharacterCount(), text.size());
    // A busy cursor set during the paste must not stay behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    Run(&TForm1::WendrixButtonClick);
    // Ctrl+P's command takes the 9 characters of the reading from each line of 19, leaving 10,
    // with the line break counted as one.
    EXPECT_EQ(form->RichEdit2->CharacterCount(),
              text.size() / line.size() *
                  (line.size() - QStringLiteral("《あおぞらぶんこ》").size()));
}

TEST_F(FormTest, APasteTooLargeForThePaneIsRefusedWithAMessage) {
    form->RichEdit1->SetText("kept");
    // A small limit brings on the refusal without a huge text. It applies to the pane's total, so
    // the message counts 4 + 200 = 204 characters.
    form->RichEdit1->SetCharacterLimit(100);
    QGuiApplication::clipboard()->setText(QString(200, u'x'));
    form->RichEdit1->setFocus();
    QTest::keyClick(form->RichEdit1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->RichEdit1->Text(), "kept");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].text, QStringLiteral("貼り付けるテキストが大きすぎます（204 "
                                            "文字）。このペインに入るのは 100 文字までです."));
}

} // namespace
