#pragma once

#include <optional>
#include <string>
#include <string_view>

// Gaiji notes of Aozora Bunko texts: "※［＃「てへん＋劣」、第3水準1-84-77］"
// stands for a character that the text's character set could not hold, and
// names it by its JIS X 0213 code (plane-row-cell) or its Unicode code point.
namespace gaiji {

struct JisCode {
    int plane; // 1 or 2 in a real code; any number as written
    int row;
    int cell;
};

// The codes a note's text names. Both can be present.
struct NamedCodes {
    std::optional<JisCode> jis;
    std::optional<char32_t> unicode; // the number after "U+", whatever its value
};

// Reads the text between "［＃" and "］" of a gaiji note. The note's parts are
// separated by "、"; a part names a JIS X 0213 code when it is, in full,
// "1-84-77" with an optional "面区点番号" prefix and an optional level
// ("第3水準", "第4水準") before it, a space allowed after each; it names a code
// point when it is "U+" and four to six hexadecimal digits. Full-width digits,
// letters, "－" and spaces count as their ASCII forms. The first part of each
// kind counts.
NamedCodes ReadNamedCodes(std::u32string_view noteText);

// The character at a JIS X 0213 code, as one code point or two (a base and a
// combining mark, as for the kana with a semi-voiced mark at 1-4-87); empty
// when the code is outside the table. The table is JIS X 0213:2004's, with
// the plain characters at 1-1-17, 1-1-32, 1-1-79 and 1-2-18 (‾ \ ¥ ~) rather
// than full-width ones. It is read from glibc's EUC-JISX0213 converter once,
// at first use, and is safe to share between threads after that.
std::u32string_view JisX0213Character(JisCode code);

// The character that a note's codes name: the JIS X 0213 code's when the
// table has one there, else the "U+" code point when it is a character (no
// surrogate, nothing past U+10FFFF, no control); empty when neither.
std::u32string CharacterNamed(const NamedCodes& named);

} // namespace gaiji
