#include "base/IconvCells.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A row of cells asked of iconv in one call gives what each cell gives when
// asked alone: rejected cells, cells whose result would hold the separator,
// and rows longer than one call takes.

namespace {

struct Closer {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, Closer>;

Converter Open(const char* to, const char* from) {
    const iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
    return Converter(cd);
}

// The plain rule: one call a cell, after a reset.
std::optional<std::string> Alone(void* converter, const std::string& cell) {
    const auto cd = static_cast<iconv_t>(converter);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(cell.data());
    std::size_t inLeft = cell.size();
    char buffer[32];
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    if (iconv(cd, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    return std::string(buffer, sizeof buffer - outLeft);
}

struct RowCase {
    const char* name;
    const char* to;
    const char* from;
    iconvcells::Separator separator;
    std::vector<std::string> cells;
};

// 150 pairs of code page 932, with rows of no character among them at the
// edges of the 64 cells a call takes.
std::vector<std::string> Cp932Pairs() {
    std::vector<std::string> cells;
    for (int k = 0; k < 150; ++k) {
        const bool none = k == 0 || k == 63 || k == 64 || k == 65 || k == 127 || k == 149;
        cells.push_back(
            {static_cast<char>(none ? 0x85 : 0x88 + k % 8), static_cast<char>(0x9F + k % 64)});
    }
    return cells;
}

std::vector<std::string> Utf16Characters(std::initializer_list<char16_t> characters) {
    std::vector<std::string> cells;
    for (const char16_t c : characters)
        cells.push_back({static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
    return cells;
}

TEST(IconvCellsTest, EachCellAsIfAskedAlone) {
    const RowCase cases[] = {
        {"PairsOfCp932", "UTF-16LE", "CP932", {"\n", std::string_view("\n\0", 2)}, Cp932Pairs()},
        // A lead byte alone, a trail byte alone, ASCII.
        {"ShortCells",
         "UTF-16LE",
         "CP932",
         {"\n", std::string_view("\n\0", 2)},
         {"\x82\xA0", "\x82", "A", "\xFD", "\xA0", "\x81\x81"}},
        // U+000A gives the separator itself: the row is asked a cell at a time.
        {"ResultHoldsTheSeparator",
         "CP932",
         "UTF-16LE",
         {std::string_view("\n\0", 2), "\n"},
         Utf16Characters({u'a', u'\n', u'あ', u'\uAC00', u'b'})},
        // Skipping what it cannot encode, the converter gives an empty part.
        {"SkippingConverter",
         "CP932//IGNORE",
         "UTF-16LE",
         {std::string_view("\n\0", 2), "\n"},
         Utf16Characters({u'\uAC00', u'あ', u'\u00A5', u'\uAC01', u'\uFF5E', u'\uAC02'})},
        {"JisX0213",
         "UTF-32LE",
         "EUC-JISX0213",
         {"\n", std::string_view("\n\0\0\0", 4)},
         {"\xA4\xF7", "\xA1\xA1", "\xAF\xA1", "\x8F\xA1\xA1", "\x8F\xA2\xA1", "\xA9\xDC"}},
    };
    for (const RowCase& row : cases) {
        SCOPED_TRACE(row.name);
        const Converter batch = Open(row.to, row.from);
        const Converter single = Open(row.to, row.from);
        const auto results = iconvcells::ConvertEach(batch.get(), row.cells, row.separator);
        ASSERT_EQ(results.size(), row.cells.size());
        for (std::size_t k = 0; k < row.cells.size(); ++k) {
            std::optional<std::string> alone = Alone(single.get(), row.cells[k]);
            // Asked alone, a skipping converter reports the skip; in a row it
            // leaves the cell's part empty.
            if (!alone && std::string_view(row.to).ends_with("//IGNORE"))
                alone = "";
            EXPECT_EQ(results[k], alone) << "cell " << k;
        }
    }
}

} // namespace
