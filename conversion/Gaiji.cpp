#include "conversion/Gaiji.h"

#include "base/IconvCells.h"

#include <array>
#include <iconv.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace gaiji {
namespace {

// Full-width ASCII, the ideographic space and the dashes that stand for a
// hyphen in codes typed by hand, as the ASCII characters they mean.
char32_t Fold(char32_t c) {
    if (c >= U'\uFF01' && c <= U'\uFF5E')
        return c - 0xFEE0;
    if (c == U'\u3000')
        return U' ';
    if (c == U'\u2212' || c == U'\u2010' || c == U'\u2011')
        return U'-';
    return c;
}

class Cursor {
  public:
    explicit Cursor(std::u32string_view text) : text_(text) {}

    bool Eat(std::u32string_view literal) {
        if (text_.substr(at_, literal.size()) != literal)
            return false;
        at_ += literal.size();
        return true;
    }

    void SkipSpaces() {
        while (at_ < text_.size() && text_[at_] == U' ')
            ++at_;
    }

    // A decimal number of one to `maxDigits` digits.
    bool Number(int& value, std::size_t maxDigits) {
        std::size_t digits = 0;
        value = 0;
        while (at_ < text_.size() && text_[at_] >= U'0' && text_[at_] <= U'9') {
            if (++digits > maxDigits)
                return false;
            value = value * 10 + static_cast<int>(text_[at_] - U'0');
            ++at_;
        }
        return digits > 0;
    }

    // A hexadecimal number of `minDigits` to `maxDigits` digits.
    bool Hex(char32_t& value, std::size_t minDigits, std::size_t maxDigits) {
        std::size_t digits = 0;
        value = 0;
        for (; at_ < text_.size(); ++at_) {
            const char32_t c = text_[at_];
            int digit;
            if (c >= U'0' && c <= U'9')
                digit = static_cast<int>(c - U'0');
            else if (c >= U'A' && c <= U'F')
                digit = static_cast<int>(c - U'A') + 10;
            else if (c >= U'a' && c <= U'f')
                digit = static_cast<int>(c - U'a') + 10;
            else
                break;
            if (++digits > maxDigits)
                return false;
            value = value * 16 + static_cast<char32_t>(digit);
        }
        return digits >= minDigits;
    }

    bool AtEnd() const { return at_ == text_.size(); }

  private:
    std::u32string_view text_;
    std::size_t at_ = 0;
};

std::optional<JisCode> ReadJisCode(std::u32string_view part) {
    Cursor cursor(part);
    cursor.SkipSpaces();
    if (cursor.Eat(U"面区点番号")) {
        cursor.SkipSpaces();
        if (cursor.Eat(U":"))
            cursor.SkipSpaces();
    }
    if (cursor.Eat(U"第")) {
        int level = 0;
        if (!cursor.Number(level, 1) || !cursor.Eat(U"水準"))
            return std::nullopt;
        cursor.SkipSpaces();
    }
    JisCode code{};
    if (!cursor.Number(code.plane, 3) || !cursor.Eat(U"-") || !cursor.Number(code.row, 3) ||
        !cursor.Eat(U"-") || !cursor.Number(code.cell, 3))
        return std::nullopt;
    cursor.SkipSpaces();
    if (!cursor.AtEnd())
        return std::nullopt;
    return code;
}

std::optional<char32_t> ReadCodePoint(std::u32string_view part) {
    Cursor cursor(part);
    cursor.SkipSpaces();
    if (!cursor.Eat(U"U+") && !cursor.Eat(U"u+"))
        return std::nullopt;
    char32_t value = 0;
    if (!cursor.Hex(value, 4, 6))
        return std::nullopt;
    cursor.SkipSpaces();
    if (!cursor.AtEnd())
        return std::nullopt;
    return value;
}

constexpr int kPlanes = 2;
constexpr int kRows = 94;
constexpr int kCells = 94;

// Each cell's one or two code points; 0 where there is none.
using CellTable = std::array<std::array<char32_t, 2>, kPlanes * kRows * kCells>;

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

CellTable ReadTable() {
    iconv_t opened = iconv_open("UTF-32LE", "EUC-JISX0213");
    if (opened == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert from EUC-JISX0213 to UTF-32LE; glibc's "
                                 "gconv modules are missing");
    const std::unique_ptr<void, IconvCloser> converter(opened);
    CellTable table{};
    for (int plane = 1; plane <= kPlanes; ++plane) {
        for (int row = 1; row <= kRows; ++row) {
            // EUC-JISX0213 writes plane 1 as two bytes 0xA0 + row, 0xA0 +
            // cell, and plane 2 the same after the single shift 0x8F. A row a
            // call, each cell followed by an LF, which no cell gives.
            std::vector<std::string> cells;
            for (int cell = 1; cell <= kCells; ++cell) {
                std::string bytes;
                if (plane == 2)
                    bytes += '\x8F';
                bytes += static_cast<char>(0xA0 + row);
                bytes += static_cast<char>(0xA0 + cell);
                cells.push_back(std::move(bytes));
            }
            const auto decoded =
                iconvcells::ConvertEach(opened, cells, {"\n", std::string_view("\n\0\0\0", 4)});
            for (int cell = 1; cell <= kCells; ++cell) {
                const std::optional<std::string>& bytes =
                    decoded[static_cast<std::size_t>(cell - 1)];
                if (!bytes)
                    continue;
                const std::size_t count = bytes->size() / 4;
                if (count == 0 || count > 2 || bytes->size() % 4 != 0)
                    continue;
                const auto* buffer = reinterpret_cast<const unsigned char*>(bytes->data());
                auto& entry = table[static_cast<std::size_t>(
                    ((plane - 1) * kRows + row - 1) * kCells + cell - 1)];
                for (std::size_t i = 0; i < count; ++i)
                    entry[i] = static_cast<char32_t>(buffer[4 * i]) |
                               static_cast<char32_t>(buffer[4 * i + 1]) << 8 |
                               static_cast<char32_t>(buffer[4 * i + 2]) << 16 |
                               static_cast<char32_t>(buffer[4 * i + 3]) << 24;
            }
        }
    }
    // glibc gives four codes the full-width forms of code page 932; the 2004
    // table that Aozora Bunko's gaiji notes follow has the plain characters,
    // which a code page 932 text cannot hold and so names by a note.
    constexpr struct {
        int row;
        int cell;
        char32_t character;
    } kPlainForms[] = {{1, 17, U'\u203E'}, {1, 32, U'\\'}, {1, 79, U'\u00A5'}, {2, 18, U'~'}};
    for (const auto& plain : kPlainForms)
        table[static_cast<std::size_t>((plain.row - 1) * kCells + plain.cell - 1)] = {
            plain.character, 0};
    return table;
}

const CellTable& Table() {
    static const CellTable table = ReadTable();
    return table;
}

} // namespace

NamedCodes ReadNamedCodes(std::u32string_view noteText) {
    NamedCodes named;
    std::u32string part;
    const auto readPart = [&] {
        if (!named.jis)
            named.jis = ReadJisCode(part);
        if (!named.unicode)
            named.unicode = ReadCodePoint(part);
        part.clear();
    };
    for (const char32_t c : noteText) {
        if (c == U'、')
            readPart();
        else
            part += Fold(c);
    }
    readPart();
    return named;
}

std::u32string_view JisX0213Character(JisCode code) {
    if (code.plane < 1 || code.plane > kPlanes || code.row < 1 || code.row > kRows ||
        code.cell < 1 || code.cell > kCells)
        return {};
    const auto& entry = Table()[static_cast<std::size_t>(
        ((code.plane - 1) * kRows + code.row - 1) * kCells + code.cell - 1)];
    return std::u32string_view(entry.data(), entry[0] == 0 ? 0 : entry[1] == 0 ? 1 : 2);
}

std::u32string CharacterNamed(const NamedCodes& named) {
    if (named.jis) {
        if (const std::u32string_view character = JisX0213Character(*named.jis); !character.empty())
            return std::u32string(character);
    }
    if (named.unicode) {
        const char32_t c = *named.unicode;
        if (c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) && c >= 0x20 &&
            !(c >= 0x7F && c <= 0x9F))
            return std::u32string(1, c);
    }
    return {};
}

} // namespace gaiji
