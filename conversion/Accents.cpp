#include "conversion/Accents.h"

#include <array>
#include <string_view>

namespace accents {
namespace {

struct Entry {
    std::string_view sequence;
    char32_t character;
};

// The published table of accent decompositions, and the two inverted marks.
constexpr Entry kEntries[] = {
    {"a`", U'à'},  {"a'", U'á'},  {"a^", U'â'}, {"a~", U'ã'}, {"a:", U'ä'},  {"a&", U'å'},
    {"a_", U'ā'},  {"c,", U'ç'},  {"c'", U'ć'}, {"c^", U'ĉ'}, {"d/", U'đ'},  {"e`", U'è'},
    {"e'", U'é'},  {"e^", U'ê'},  {"e:", U'ë'}, {"e_", U'ē'}, {"e~", U'ẽ'},  {"g^", U'ĝ'},
    {"h^", U'ĥ'},  {"h/", U'ħ'},  {"i`", U'ì'}, {"i'", U'í'}, {"i^", U'î'},  {"i:", U'ï'},
    {"i_", U'ī'},  {"i/", U'ɨ'},  {"i~", U'ĩ'}, {"j^", U'ĵ'}, {"l/", U'ł'},  {"l'", U'ĺ'},
    {"m'", U'ḿ'},  {"n`", U'ǹ'},  {"n~", U'ñ'}, {"n'", U'ń'}, {"o`", U'ò'},  {"o'", U'ó'},
    {"o^", U'ô'},  {"o~", U'õ'},  {"o:", U'ö'}, {"o/", U'ø'}, {"o_", U'ō'},  {"r'", U'ŕ'},
    {"s'", U'ś'},  {"s,", U'ş'},  {"s^", U'ŝ'}, {"t,", U'ţ'}, {"u`", U'ù'},  {"u'", U'ú'},
    {"u^", U'û'},  {"u:", U'ü'},  {"u_", U'ū'}, {"u&", U'ů'}, {"u~", U'ũ'},  {"y'", U'ý'},
    {"y:", U'ÿ'},  {"z'", U'ź'},  {"A`", U'À'}, {"A'", U'Á'}, {"A^", U'Â'},  {"A~", U'Ã'},
    {"A:", U'Ä'},  {"A&", U'Å'},  {"A_", U'Ā'}, {"C,", U'Ç'}, {"C'", U'Ć'},  {"C^", U'Ĉ'},
    {"D/", U'Đ'},  {"E`", U'È'},  {"E'", U'É'}, {"E^", U'Ê'}, {"E:", U'Ë'},  {"E_", U'Ē'},
    {"E~", U'Ẽ'},  {"G^", U'Ĝ'},  {"H^", U'Ĥ'}, {"I`", U'Ì'}, {"I'", U'Í'},  {"I^", U'Î'},
    {"I:", U'Ï'},  {"I_", U'Ī'},  {"I~", U'Ĩ'}, {"J^", U'Ĵ'}, {"L/", U'Ł'},  {"L'", U'Ĺ'},
    {"M'", U'Ḿ'},  {"N`", U'Ǹ'},  {"N~", U'Ñ'}, {"N'", U'Ń'}, {"O`", U'Ò'},  {"O'", U'Ó'},
    {"O^", U'Ô'},  {"O~", U'Õ'},  {"O:", U'Ö'}, {"O/", U'Ø'}, {"O_", U'Ō'},  {"R'", U'Ŕ'},
    {"S'", U'Ś'},  {"S,", U'Ş'},  {"S^", U'Ŝ'}, {"T,", U'Ţ'}, {"U`", U'Ù'},  {"U'", U'Ú'},
    {"U^", U'Û'},  {"U:", U'Ü'},  {"U_", U'Ū'}, {"U&", U'Ů'}, {"U~", U'Ũ'},  {"Y'", U'Ý'},
    {"Z'", U'Ź'},  {"s&", U'ß'},  {"!@", U'¡'}, {"?@", U'¿'}, {"ae&", U'æ'}, {"AE&", U'Æ'},
    {"oe&", U'œ'}, {"OE&", U'Œ'},
};

constexpr std::string_view kMarks = "`'^~:&,/_@";

constexpr int MarkIndex(char mark) {
    for (std::size_t i = 0; i < kMarks.size(); ++i)
        if (kMarks[i] == mark)
            return static_cast<int>(i);
    return -1;
}

// Pairs by first character (ASCII) and mark; 0 where the pair means nothing.
constexpr auto kPairs = [] {
    std::array<std::array<char32_t, kMarks.size()>, 128> pairs{};
    for (const Entry& entry : kEntries)
        if (entry.sequence.size() == 2)
            pairs[static_cast<unsigned char>(entry.sequence[0])]
                 [static_cast<std::size_t>(MarkIndex(entry.sequence[1]))] = entry.character;
    return pairs;
}();

} // namespace

Match MatchSequence(const char* text, std::size_t available) {
    if (available < 2)
        return {0, 0};
    const auto first = static_cast<unsigned char>(text[0]);
    if (first >= 128)
        return {0, 0};
    if (available >= 3 && text[2] == '&') {
        const std::string_view three(text, 3);
        for (const Entry& entry : kEntries)
            if (entry.sequence.size() == 3 && entry.sequence == three)
                return {3, entry.character};
    }
    const int mark = MarkIndex(text[1]);
    if (mark < 0)
        return {0, 0};
    const char32_t character = kPairs[first][static_cast<std::size_t>(mark)];
    return character == 0 ? Match{0, 0} : Match{2, character};
}

} // namespace accents
