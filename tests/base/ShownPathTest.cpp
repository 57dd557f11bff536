/*
 * Checks how ShownPath turns the raw bytes of a path into text for the user. Each case pairs bytes
 * with the text expected, and one parameterized test compares the two. Valid UTF-8 stays as it is,
 * a name readable as code page 932 is converted, and in a name that is neither, the bytes outside
 * UTF-8 runs are written as \xNN.
 */
#include "base/ShownPath.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ShownCase {
    const char* name;
    std::string path;
    std::string shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShownCase.
void PrintTo(const ShownCase& c, std::ostream* os) {
    *os << c.name;
}

class ShowingAPath : public testing::TestWithParam<ShownCase> {};

TEST_P(ShowingAPath, ReadsAsTheUserKnowsTheName) {
    EXPECT_EQ(ShownPath(GetParam().path), GetParam().shown);
}

// Each folder is judged by itself: 青空 stays while \x93\xFA\x96\x7B beside it becomes 日本. One bad
// byte decides for its whole name: C0 AF alone would be two kana.
INSTANTIATE_TEST_SUITE_P(
    Paths, ShowingAPath,
    testing::Values(ShownCase{"Ascii", "/t/a.txt", "/t/a.txt"}, ShownCase{"Empty", "", ""},
                    ShownCase{"Utf8", "/t/青空 文庫.txt", "/t/青空 文庫.txt"},
                    ShownCase{"Placeholders", "/t/%1 %2 %3.txt", "/t/%1 %2 %3.txt"},
                    ShownCase{"ControlCharactersKept", "/t/new\nline.txt", "/t/new\nline.txt"},
                    // 表 is 0x95 0x5C: its trail byte is "\", not a separator.
                    ShownCase{"Cp932WithBackslashTrail", "/t/\x95\x5C.txt", "/t/表.txt"},
                    ShownCase{"Cp932Kana", "/t/\xB1\xB2\x82\xA0.txt", "/t/ｱｲあ.txt"},
                    ShownCase{"Cp932BesideUtf8Folder", "/青空/\x93\xFA\x96\x7B.txt",
                              "/青空/日本.txt"},
                    ShownCase{"Cp932Folder", "/\x93\xFA/a.txt", "/日/a.txt"},
                    ShownCase{"NeitherEscaped", "/t/a\xFF\x80z.txt", "/t/a\\xFF\\x80z.txt"},
                    ShownCase{"Utf8RunsKeptBesideEscapes", "/t/青\xFF.txt", "/t/青\\xFF.txt"},
                    ShownCase{"LoneLeadByteEscaped", "/t/a\x81", "/t/a\\x81"},
                    ShownCase{"OverlongUtf8Escaped", "/t/\xC0\xAF\xFF", "/t/\\xC0\\xAF\\xFF"},
                    ShownCase{"Utf8SurrogateEscaped", "/t/\xED\xA0\x80", "/t/\\xED\\xA0\\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
