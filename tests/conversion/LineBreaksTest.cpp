#include "conversion/LineBreaks.h"

#include "conversion/ByteScan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BreakCase {
    const char* name;
    std::string input;
    std::string unified;    // as loaded into a pane
    std::string normalized; // as handed to a conversion
};

const BreakCase kBreakCases[] = {
    {"Empty", "", "", ""},
    {"NoBreak", "abc", "abc", "abc\r\n"},
    {"CrLf", "a\r\nb\r\n", "a\r\nb\r\n", "a\r\nb\r\n"},
    {"LoneLf", "a\nb\n", "a\r\nb\r\n", "a\r\nb\r\n"},
    {"LoneCr", "a\rb\r", "a\r\nb\r\n", "a\r\nb\r\n"},
    {"LfCrIsTwoBreaks", "a\n\rb", "a\r\n\r\nb", "a\r\n\r\nb\r\n"},
    {"CrCrLfIsTwoBreaks", "a\r\r\nb", "a\r\n\r\nb", "a\r\n\r\nb\r\n"},
    {"OnlyBreaks", "\r\n\n\r", "\r\n\r\n\r\n", "\r\n\r\n\r\n"},
    {"FinalLoneCr", "abc\r", "abc\r\n", "abc\r\n"},
    {"EndsWithBreakGainsNothing", "abc\r\n", "abc\r\n", "abc\r\n"},
    {"NulDroppedRestKept", std::string("a\0b\r\nc", 6), "ab\r\nc", "ab\r\nc\r\n"},
    {"OnlyNuls", std::string("\0\0\0", 3), "", ""},
    {"NulBetweenCrAndLf", std::string("a\r\0\nb", 5), "a\r\nb", "a\r\nb\r\n"},
    {"NulAfterBreak", std::string("a\r\n\0", 4), "a\r\n", "a\r\n"},
    // 0x81 0x0D: a lead byte before CR is a lone byte; the CR still breaks.
    {"LeadByteBeforeCr", "\x81\rx", "\x81\r\nx", "\x81\r\nx\r\n"},
    {"MixedBreaks", "1\r\n2\n3\r4\n\r5", "1\r\n2\r\n3\r\n4\r\n\r\n5",
     "1\r\n2\r\n3\r\n4\r\n\r\n5\r\n"},
};

class LineBreakTest : public testing::TestWithParam<BreakCase> {};

TEST_P(LineBreakTest, Unify) {
    EXPECT_EQ(UnifyLineBreaks(GetParam().input), GetParam().unified);
}

TEST_P(LineBreakTest, Normalize) {
    EXPECT_EQ(NormalizeLineBreaks(GetParam().input), GetParam().normalized);
}

TEST_P(LineBreakTest, InPlaceGivesTheSame) {
    std::string unified = GetParam().input;
    UnifyLineBreaksInPlace(unified);
    EXPECT_EQ(unified, GetParam().unified);
    std::string normalized = GetParam().input;
    NormalizeLineBreaksInPlace(normalized);
    EXPECT_EQ(normalized, GetParam().normalized);
}

// A text that is in the form already keeps its buffer.
TEST(LineBreaks, InPlaceMakesNoCopyOfATextInForm) {
    std::string text = "line\r\n\x81\x40 line\r\nlast";
    text.reserve(100);
    const char* const buffer = text.data();
    UnifyLineBreaksInPlace(text);
    EXPECT_EQ(text.data(), buffer);
    NormalizeLineBreaksInPlace(text);
    EXPECT_EQ(text.data(), buffer);
    EXPECT_EQ(text, "line\r\n\x81\x40 line\r\nlast\r\n");
}

TEST_P(LineBreakTest, NormalizingTwiceChangesNothing) {
    const std::string once = NormalizeLineBreaks(GetParam().input);
    EXPECT_EQ(NormalizeLineBreaks(once), once);
}

// A loaded text (unified) normalised before a conversion gives the same as
// normalising the file's bytes directly.
TEST_P(LineBreakTest, NormalizingAfterUnifyingIsNormalizing) {
    EXPECT_EQ(NormalizeLineBreaks(UnifyLineBreaks(GetParam().input)),
              NormalizeLineBreaks(GetParam().input));
}

TEST_P(LineBreakTest, NormalFormIsRecognised) {
    const std::string& input = GetParam().input;
    EXPECT_EQ(HasNormalLineBreaks(input), NormalizeLineBreaks(input) == input);
    const std::string normalized = NormalizeLineBreaks(input);
    EXPECT_TRUE(HasNormalLineBreaks(normalized));
}

INSTANTIATE_TEST_SUITE_P(Cases, LineBreakTest, testing::ValuesIn(kBreakCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The vector scan reads 16 bytes at a time: put each kind of fault at every
// offset around the block edges, in a text that is otherwise in normal form.
TEST(LineBreakTest, NormalFormFaultsFoundAtEveryOffset) {
    const std::string faults[] = {"\n", "\r", std::string(1, '\0'), "\n\r", "\r\r\n"};
    for (size_t offset = 0; offset < 40; ++offset) {
        std::string text(offset, 'x');
        text += "\r\n";
        text += std::string(40, 'y') + "\r\n";
        EXPECT_TRUE(HasNormalLineBreaks(text)) << offset;
        for (const std::string& fault : faults) {
            std::string broken = text;
            broken.insert(offset, fault);
            EXPECT_FALSE(HasNormalLineBreaks(broken)) << offset << " " << fault.size();
            EXPECT_NE(NormalizeLineBreaks(broken), broken);
        }
    }
    EXPECT_FALSE(HasNormalLineBreaks(std::string(31, 'a') + "\r"));
    EXPECT_FALSE(HasNormalLineBreaks(std::string(15, 'a') + "\r" + std::string(16, 'b') + "\r\n"));
}

// The test that also counts agrees with the one that does not and with a
// count of the LFs, for each fault at every offset around the 32-byte blocks
// it reads, and on texts of CR LF pairs alone that cross many blocks.
TEST(ByteScanTest, CountCrLfBreaksAgreesWithTheTest) {
    const std::string faults[] = {"", "\n", "\r", std::string(1, '\0'), "\n\r", "\r\r\n"};
    const auto check = [](const std::string& text) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const size_t counted = bytescan::CountCrLfBreaks(bytes, text.size());
        if (bytescan::OnlyCrLfBreaks(bytes, text.size())) {
            EXPECT_EQ(counted, bytescan::CountByte(bytes, text.size(), '\n')) << text.size();
        } else {
            EXPECT_EQ(counted, bytescan::kNotOnlyCrLf) << text.size();
        }
    };
    for (size_t offset = 0; offset < 72; ++offset) {
        std::string text = std::string(offset, 'x') + "\r\n" + std::string(70, 'y') + "\r\n";
        for (const std::string& fault : faults) {
            std::string broken = text;
            broken.insert(offset, fault);
            check(broken);
            check(broken.substr(0, broken.size() - 1));
        }
    }
    std::string pairs;
    for (int i = 0; i < 500; ++i) {
        pairs += "\r\n";
        check(pairs);
    }
}

// Long enough for the counts to be gathered and added up more than once.
TEST(ByteScanTest, CountByteOverLongRuns) {
    for (const size_t size : {size_t{4079}, size_t{4080}, size_t{4081}, size_t{20000}}) {
        const std::string breaks(size, '\n');
        EXPECT_EQ(
            bytescan::CountByte(reinterpret_cast<const unsigned char*>(breaks.data()), size, '\n'),
            size);
    }
}

TEST(ByteScanTest, CountByteSeesEveryOffset) {
    for (size_t size = 0; size < 70; ++size) {
        std::string text(size, 'a');
        for (size_t i = 0; i < size; i += 3)
            text[i] = '\n';
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        EXPECT_EQ(bytescan::CountByte(bytes, size, '\n'), (size + 2) / 3) << size;
        EXPECT_EQ(bytescan::CountByte(bytes, size, 'a'), size - (size + 2) / 3) << size;
    }
}

} // namespace
