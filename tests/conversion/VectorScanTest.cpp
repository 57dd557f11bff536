#include "base/CharacterBoundary.h"
#include "base/TextEncoding.h"
#include "base/Utf8.h"
#include "base/VectorWidth.h"
#include "conversion/AozoraMarks.h"
#include "conversion/ByteScan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Every byte scan, at every vector width this processor has, held to a plain
// rule written byte by byte here, on texts where a mark or a lead byte stands
// at every place around the edges of the vectors.

namespace {

const unsigned char* Bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::vector<VectorWidth> Widths() {
    std::vector<VectorWidth> widths;
    for (const VectorWidth width :
         {VectorWidth::Scalar, VectorWidth::Sixteen, VectorWidth::ThirtyTwo})
        if (ProcessorHas(width))
            widths.push_back(width);
    return widths;
}

// A background repeated to `size` bytes with `piece` laid over it at `at`.
std::string Text(std::string_view background, std::size_t size, std::string_view piece,
                 std::size_t at) {
    std::string text;
    while (text.size() < size)
        text += background;
    text.resize(size);
    for (std::size_t k = 0; k < piece.size() && at + k < size; ++k)
        text[at + k] = piece[k];
    return text;
}

// The texts: each piece at each place of each background, at lengths on both
// sides of 16, 32 and 64 bytes.
std::vector<std::string> Texts() {
    const std::string_view backgrounds[] = {"a", "\x88\x9F", "\x81", "\r\n", "\xE3\x80"};
    const std::string_view pieces[] = {"\x81\x73",     "\x81\x62",     "\x81\x6D",
                                       "\x81\xA6",     "\x81\x6B",     "\x81\x6E",
                                       "\x81\x81\x73", "\x88\x81\x6D", "\xE3\x80\x8A",
                                       "\xE3\x80\x94", "\xEF\xBD\x9C", "\xEF\xBC\xBB",
                                       "\xEF\xBC\xBD", "\xE2\x80\xBB", "\r",
                                       "\n",           "\r\n",         std::string_view("\0", 1),
                                       "<>",           "\xC3\xA9",     "\xF0\x9F\x98\x80",
                                       "\xED\xA0\x80", "\xE0\x80",     "\xF4\x90"};
    const std::size_t sizes[] = {0, 1, 2, 15, 16, 17, 18, 31, 33, 34, 35, 64, 65, 66, 97, 130};
    std::vector<std::string> texts;
    for (const std::string_view background : backgrounds)
        for (const std::string_view piece : pieces)
            for (const std::size_t size : sizes)
                for (std::size_t at = 0; at < size || at == 0; ++at)
                    texts.push_back(Text(background, size, piece, at));
    return texts;
}

// Where characters start in code page 932, walking from the first byte.
std::vector<bool> Cp932Starts(const std::string& text) {
    std::vector<bool> starts(text.size() + 1, false);
    const unsigned char* bytes = Bytes(text);
    std::size_t i = 0;
    while (i < text.size()) {
        starts[i] = true;
        i += cp932::IsLeadByte(bytes[i]) && i + 1 < text.size() && cp932::IsTrailByte(bytes[i + 1])
                 ? 2
                 : 1;
    }
    starts[text.size()] = true;
    return starts;
}

bool IsCp932Mark(const unsigned char* at) {
    return at[0] == 0x81 &&
           (at[1] == 0x73 || at[1] == 0x62 || at[1] == 0x6D || at[1] == 0xA6 || at[1] == 0x6B);
}

bool IsUtf8Mark(std::string_view at) {
    for (const std::string_view mark :
         {"\xE3\x80\x8A", "\xE3\x80\x94", "\xEF\xBD\x9C", "\xEF\xBC\xBB", "\xE2\x80\xBB"})
        if (at.starts_with(mark))
            return true;
    return false;
}

bool SequenceBySequence(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const utf8::Sequence sequence = utf8::DecodeSequence(Bytes(text) + i, text.size() - i);
        if (!sequence.wellFormed)
            return false;
        i += sequence.length;
    }
    return true;
}

TEST(VectorScanTest, EveryScanAtEveryWidthKeepsThePlainRule) {
    const std::vector<std::string> texts = Texts();
    for (const VectorWidth width : Widths()) {
        const ScopedVectorWidth scoped(width);
        for (const std::string& text : texts) {
            const unsigned char* bytes = Bytes(text);
            const std::size_t size = text.size();
            const auto where = [&] {
                return ::testing::Message() << "width " << static_cast<int>(width) << ", text of "
                                            << size << ": " << ::testing::PrintToString(text);
            };
            for (const std::size_t from : {std::size_t{0}, size / 3, size}) {
                std::size_t any = from;
                while (any < size && bytes[any] != '<' && bytes[any] != '\r' && bytes[any] != 0x81)
                    ++any;
                ASSERT_EQ(bytescan::FindAnyOf3(bytes, from, size, '<', '\r', 0x81), any) << where();
                std::size_t pair = from;
                while (pair + 1 < size && !(bytes[pair] == 0x81 && bytes[pair + 1] == 0x73))
                    ++pair;
                if (pair + 1 >= size)
                    pair = size;
                ASSERT_EQ(bytescan::FindPair(bytes, from, size, 0x81, 0x73), pair) << where();
            }

            std::size_t count = 0;
            for (const unsigned char byte : text)
                count += byte == 0x81;
            ASSERT_EQ(bytescan::CountByte(bytes, size, 0x81), count) << where();

            std::size_t crLfs = 0;
            bool onlyCrLf = true;
            for (std::size_t i = 0; i < size; ++i) {
                if (bytes[i] == '\0' ||
                    (bytes[i] == '\r') != (i + 1 < size && bytes[i + 1] == '\n') ||
                    (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')))
                    onlyCrLf = false;
                crLfs += bytes[i] == '\n';
            }
            ASSERT_EQ(bytescan::OnlyCrLfBreaks(bytes, size), onlyCrLf) << where();
            for (const std::size_t from : {std::size_t{0}, std::size_t{1}, size / 3})
                for (const std::size_t to : {size, size - size / 4}) {
                    if (from > to)
                        continue;
                    std::size_t breaks = 0;
                    for (std::size_t i = from; i < to; ++i)
                        breaks += bytes[i] == '\n' ||
                                  (bytes[i] == '\r' && !(i + 1 < to && bytes[i + 1] == '\n'));
                    ASSERT_EQ(bytescan::CountLineBreaks(bytes, from, to), breaks)
                        << from << "-" << to << " " << where();
                }
            ASSERT_EQ(bytescan::CountCrLfBreaks(bytes, size),
                      onlyCrLf ? crLfs : bytescan::kNotOnlyCrLf)
                << where();

            if (size >= 64) {
                for (const std::size_t at : {std::size_t{0}, size - 64}) {
                    const bytescan::BlockMatches matches =
                        bytescan::MatchBlock64(bytes + at, '<', '>');
                    for (std::size_t k = 0; k < 64; ++k) {
                        ASSERT_EQ((matches.first >> k & 1) != 0, bytes[at + k] == '<') << where();
                        ASSERT_EQ((matches.second >> k & 1) != 0, bytes[at + k] == '>') << where();
                    }
                }
            }

            ASSERT_EQ(IsValidUtf8(text), SequenceBySequence(text)) << where();

            // The code page 932 character-start search, through each scan that
            // uses it, and the start test itself at every place.
            const std::vector<bool> starts = Cp932Starts(text);
            for (std::size_t at = 0; at <= size; ++at)
                ASSERT_EQ(IsCp932CharacterStart(text, 0, at), starts[at]) << at << " " << where();
            for (const std::size_t end : {size, size > 0 ? size - 1 : 0}) {
                std::size_t mark = 0;
                while (mark + 2 <= end && !(starts[mark] && IsCp932Mark(bytes + mark)))
                    ++mark;
                if (mark + 2 > end)
                    mark = end;
                const FoundMark found = FindAozoraMark(text, 0, end, TextEncoding::Cp932);
                ASSERT_EQ(found.position, mark) << end << " " << where();
                ASSERT_EQ(found.mark == AozoraMark::None, mark == end) << where();

                std::size_t onLine = 0;
                while (onLine < end &&
                       !(starts[onLine] &&
                         (bytes[onLine] == '\r' || bytes[onLine] == '\n' ||
                          (onLine + 2 <= end && bytes[onLine] == 0x81 &&
                           (bytes[onLine + 1] == 0x6D || bytes[onLine + 1] == 0x6E)))))
                    ++onLine;
                ASSERT_EQ(FindOnLine(text, 0, end, TextEncoding::Cp932, "\x81\x6D", "\x81\x6E"),
                          onLine)
                    << end << " " << where();

                std::size_t utf8Mark = 0;
                while (utf8Mark + 3 <= end &&
                       !IsUtf8Mark(std::string_view(text).substr(utf8Mark, 3)))
                    ++utf8Mark;
                if (utf8Mark + 3 > end)
                    utf8Mark = end;
                ASSERT_EQ(FindAozoraMark(text, 0, end, TextEncoding::Utf8).position, utf8Mark)
                    << end << " " << where();

                std::size_t utf8OnLine = 0;
                while (utf8OnLine < end && bytes[utf8OnLine] != '\r' && bytes[utf8OnLine] != '\n' &&
                       !(utf8OnLine + 3 <= end &&
                         (std::string_view(text).substr(utf8OnLine, 3) == "\xEF\xBC\xBB" ||
                          std::string_view(text).substr(utf8OnLine, 3) == "\xEF\xBC\xBD")))
                    ++utf8OnLine;
                ASSERT_EQ(
                    FindOnLine(text, 0, end, TextEncoding::Utf8, "\xEF\xBC\xBB", "\xEF\xBC\xBD"),
                    utf8OnLine)
                    << end << " " << where();
            }
        }
    }
}

} // namespace
