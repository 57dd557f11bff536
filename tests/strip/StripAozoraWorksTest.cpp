#include "base/EncodingConversion.h"
#include "tests/strip/StripProgram.h"
#include "tests/support/AozoraWorks.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// The real program on the real works (tests/support/AozoraWorks): `wendrix-strip
// --aozora --body` of a work's text and of its page give the same lines but
// for the work's accepted differences, and the pieces the notation stands for.
// Both leave the same number of notations unresolved, each with a warning.

namespace {

class StripAozoraWorksTest : public FolderTest, public testing::WithParamInterface<AozoraWork> {};

std::string AsUtf8(const std::string& bytes, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8)
        return bytes;
    return Cp932ToUtf8(bytes, Unconvertible::Refuse).text;
}

TEST_P(StripAozoraWorksTest, TextAndPageGiveTheSameLines) {
    const AozoraWork& work = GetParam();
    const std::string text = Fixture(work.text);
    const std::string page = Fixture(work.page);
    WriteFile(Path(std::string(work.text)), text);
    WriteFile(Path(std::string(work.page)), page);

    const ProgramRun fromText = Run({"--aozora", "--body", std::string(work.text)});
    const ProgramRun fromPage = Run({"--aozora", "--body", std::string(work.page)});
    ASSERT_EQ(fromText.exitStatus, 0) << fromText.err;
    ASSERT_EQ(fromPage.exitStatus, 0) << fromPage.err;
    EXPECT_EQ(std::count(fromText.err.begin(), fromText.err.end(), '\n'),
              std::count(fromPage.err.begin(), fromPage.err.end(), '\n'))
        << fromText.err << fromPage.err;
    EXPECT_GT(CountedLines(fromText.out).size(), 20u);

    EXPECT_TRUE(HoldsRequiredPieces(work, AsUtf8(text, work.encoding), AsUtf8(page, work.encoding),
                                    fromText.out, fromPage.out));
    EXPECT_TRUE(SameLinesButAccepted(work, fromText.out, fromPage.out));
}

INSTANTIATE_TEST_SUITE_P(Works, StripAozoraWorksTest, testing::ValuesIn(AozoraWorks()),
                         [](const testing::TestParamInfo<AozoraWork>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
