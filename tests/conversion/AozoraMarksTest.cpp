#include "conversion/AozoraMarks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MarkCase {
    const char* name;
    TextEncoding encoding;
    std::string mark;
    AozoraMark kind;
    // A character whose trail byte is the mark's first byte, so that the two
    // bytes after it are no mark (code page 932); or any character (UTF-8).
    std::string filler;
};

const MarkCase kMarkCases[] = {
    {"Cp932ReadingOpen", TextEncoding::Cp932, "\x81\x73", AozoraMark::ReadingOpen, "\x82\x81"},
    {"Cp932Marker", TextEncoding::Cp932, "\x81\x62", AozoraMark::Marker, "\x82\x81"},
    {"Cp932NoteOpen", TextEncoding::Cp932, "\x81\x6D", AozoraMark::NoteOpen, "\x82\x81"},
    {"Cp932GaijiMark", TextEncoding::Cp932, "\x81\xA6", AozoraMark::GaijiMark, "\x82\x81"},
    {"Cp932AccentOpen", TextEncoding::Cp932, "\x81\x6B", AozoraMark::AccentOpen, "\x82\x81"},
    {"Utf8ReadingOpen", TextEncoding::Utf8, "《", AozoraMark::ReadingOpen, "か"},
    {"Utf8Marker", TextEncoding::Utf8, "｜", AozoraMark::Marker, "｝"},
    {"Utf8NoteOpen", TextEncoding::Utf8, "［", AozoraMark::NoteOpen, "＃"},
    {"Utf8GaijiMark", TextEncoding::Utf8, "※", AozoraMark::GaijiMark, "‥"},
    {"Utf8AccentOpen", TextEncoding::Utf8, "〔", AozoraMark::AccentOpen, "〕"},
};

class AozoraMarksTest : public testing::TestWithParam<MarkCase> {};

// A mark at every offset within and across the 16-byte blocks the search reads,
// after text whose bytes look like the mark where they straddle characters.
TEST_P(AozoraMarksTest, FoundAtEveryOffset) {
    const MarkCase& c = GetParam();
    // The second byte of a code page 932 mark after the filler's trail byte.
    const std::string decoy = c.encoding == TextEncoding::Cp932 ? c.filler + c.mark.substr(1) : "";
    for (std::size_t count = 0; count < 40; ++count) {
        SCOPED_TRACE(count);
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += i % 3 == 0 && !decoy.empty() ? decoy : i % 2 == 0 ? c.filler : "a";
        const std::size_t at = text.size();
        text += c.mark + "tail" + c.filler;
        const FoundMark found = FindAozoraMark(text, 0, text.size(), c.encoding);
        EXPECT_EQ(found.position, at);
        EXPECT_EQ(found.mark, c.kind);
        // An end that cuts the mark short finds nothing.
        const FoundMark cut = FindAozoraMark(text, 0, at + c.mark.size() - 1, c.encoding);
        EXPECT_EQ(cut.mark, AozoraMark::None);
        EXPECT_EQ(cut.position, at + c.mark.size() - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Marks, AozoraMarksTest, testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindOnLineTest, FindsEitherCharacterOrTheLineEnd) {
    for (std::size_t count = 0; count < 40; ++count) {
        SCOPED_TRACE(count);
        std::string before;
        std::string beforeCp932;
        for (std::size_t i = 0; i < count; ++i) {
            before += i % 2 == 0 ? "字" : "x";
            // ａ: its trail byte and the next byte read as "］" when straddled.
            beforeCp932 += i % 2 == 0 ? "\x82\x81" : "n";
        }
        const std::string utf8 = before + "］［\r\n］";
        EXPECT_EQ(FindOnLine(utf8, 0, utf8.size(), TextEncoding::Utf8, "［", "］"), before.size());
        const std::size_t lineEnd = before.size() + 6;
        EXPECT_EQ(FindOnLine(utf8, 0, utf8.size(), TextEncoding::Utf8, "《", "》"), lineEnd);

        const std::string cp932 = beforeCp932 + "\x81\x6E\x81\x6D\n\x81\x6E";
        EXPECT_EQ(FindOnLine(cp932, 0, cp932.size(), TextEncoding::Cp932, "\x81\x6D", "\x81\x6E"),
                  beforeCp932.size());
        EXPECT_EQ(FindOnLine(cp932, 0, cp932.size(), TextEncoding::Cp932, "\x81\x6D", "\x81\x6D"),
                  beforeCp932.size() + 2);
        EXPECT_EQ(FindOnLine(cp932, 0, cp932.size(), TextEncoding::Cp932, "\x81\x73", "\x81\x74"),
                  beforeCp932.size() + 4);
        EXPECT_EQ(FindOnLine(cp932, 0, beforeCp932.size() + 1, TextEncoding::Cp932, "\x81\x6E",
                             "\x81\x6E"),
                  beforeCp932.size() + 1);
    }
}

TEST(FindOnLineTest, Cp932CharacterStarts) {
    // 亜 is 0x88 0x9F, both bytes lead bytes: a run of them gives no hint of
    // where characters start until the run's beginning.
    const std::string text = "a\x88\x9F\x88\x9F\x88\x9F\x81\x6A";
    EXPECT_TRUE(IsCp932CharacterStart(text, 0, 7));
    EXPECT_FALSE(IsCp932CharacterStart(text, 0, 6));
    EXPECT_TRUE(IsCp932CharacterStart(text, 1, 1));
    EXPECT_FALSE(IsCp932CharacterStart(text, 3, 2));
}

} // namespace
