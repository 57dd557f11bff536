#include "FormFixture.h"
#include "StripProgram.h"

#include "platform/TRichEdit.h"

#include <QPoint>
#include <QStringList>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Texts with what the window must keep exactly: bytes that are no character
// of code page 932, lone lead bytes, every kind of line break, NUL, marks
// across line breaks and unclosed marks.
std::string MixedText(std::mt19937& random, std::size_t pieces) {
    static const std::vector<std::string> parts = {"abc",
                                                   "\x8a\xbf\x8e\x9a",
                                                   "\x81\x73",
                                                   "\x81\x74",
                                                   "<",
                                                   ">",
                                                   "<p>",
                                                   "\r\n",
                                                   "\n",
                                                   "\r",
                                                   std::string(1, '\0'),
                                                   "\x80",
                                                   "\xfd",
                                                   "\x81",
                                                   "\x82\x81s",
                                                   "\xa0",
                                                   "\x95\x5c",
                                                   "\xfa\x54"};
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i)
        text += parts[pick(random)];
    return text;
}

class StripWindowParityTest : public FormTest {};

// The command-line program writes, for a file, the bytes the window shows in
// its result pane after the file is dropped on it and converted.
TEST_F(StripWindowParityTest, SameBytesAsTheResultPane) {
    std::vector<std::pair<std::string, std::string>> texts = {
        {"aozora-sample.txt", Fixture("aozora-sample.txt")},
        {"aozora-sample.html", Fixture("aozora-sample.html")},
    };
    std::mt19937 random(1215);
    for (int i = 0; i < 12; ++i)
        texts.emplace_back("mixed" + std::to_string(i) + (i % 2 == 0 ? ".txt" : ".html"),
                           MixedText(random, static_cast<std::size_t>(1 + i * 61)));

    for (const auto& [name, bytes] : texts) {
        const QString path = TempPath(QString::fromStdString(name));
        WriteFile(path, bytes);
        form->DropDst1FileDrop({PathBytes(path)}, QPoint());
        ASSERT_EQ(form->RichEdit1->Text().empty(), bytes.empty()) << name;
        for (const bool ruby : {true, false}) {
            SCOPED_TRACE(name + (ruby ? " ruby" : " html"));
            if (ruby)
                form->WendrixButtonClick();
            else
                form->HtmltoButtonClick();
            const ProgramRun run = RunStrip({ruby ? "--ruby" : "--html", path.toStdString()});
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            // The window tells of an unclosed mark in a box, the program in a warning.
            EXPECT_EQ(!boxes.empty(), run.err.find("warning:") != std::string::npos);
            boxes.clear();
            EXPECT_TRUE(SameBytes(run.out, form->RichEdit2->Text()));
        }
    }
}

} // namespace
