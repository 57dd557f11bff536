#include "StripProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

class PipelineTest : public FolderTest {};

// A pipe named as FILE is read as standard input is, in pieces, while its
// writer writes (it was refused as no regular file).
TEST_F(PipelineTest, PipeNamedAsFileIsRead) {
    ASSERT_EQ(::mkfifo(Path("pipe.txt").c_str(), 0600), 0);
    std::thread writer([&] { WriteFile(Path("pipe.txt"), "a<b>c\n<i>d"); });
    const ProgramRun run = Run({"--html", "pipe.txt"});
    writer.join();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "ac\r\nd\r\n");
    EXPECT_EQ(run.err, "");
}

// A name holding a line break cannot pass for a message line of its own.
TEST_F(PipelineTest, NameWithALineBreakIsEscaped) {
    WriteFile(Path("a\nb.txt"), "x<y");
    const ProgramRun run = Run({"--html", "a\nb.txt"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err,
              "a\\x0Ab.txt:1:2: warning: タグが閉じられていません / ソースに問題があります\n");
}

// UTF-8 up to one line that is not: read as code page 932, as the window
// reads it, but no longer without a word; with --aozora the error names the
// place where the text stopped being UTF-8.
TEST_F(PipelineTest, TextThatOnlyLooksLikeUtf8SaysWhere) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "本文\r\n";
    text += "ab\x8a\xbf\r\n本文\r\n";
    WriteFile(Path("t.txt"), text);
    const ProgramRun ruby = Run({"--ruby", "t.txt"});
    EXPECT_EQ(ruby.exitStatus, 0);
    EXPECT_EQ(ruby.err, "t.txt:201:3: warning: not UTF-8 from here on, so the text is read as "
                        "code page 932 (--encoding utf-8 reads it as UTF-8)\n");
    const ProgramRun aozora = Run({"--aozora", "t.txt"});
    EXPECT_EQ(aozora.exitStatus, 1);
    EXPECT_EQ(aozora.err.rfind("t.txt:201:3: error: not UTF-8 from here on, and not code page "
                               "932 either: at 1:",
                               0),
              0u)
        << aozora.err;
}

} // namespace
