#include "conversion/Accents.h"

#include <array>
#include <string_view>

namespace accents {
namespace {

struct Entry {
    std::string_view sequence;
    char32_t character;
};

// Aozora Bunko's published table of accent decompositions, all 72 entries and
// nothing more, the two inverted marks and five ligatures among them. Letters
// the table leaves out ("l'", "s,", "c^", capital "Y:") stay as typed: French
// and German passages are full of such pairs that are no accents.
constexpr Entry kEntries[] = {
    {"!@", U'¡'}, {"?@", U'¿'}, {"A`", U'À'},  {"A'", U'Á'},  {"A^", U'Â'},  {"A~", U'Ã'},
    {"A:", U'Ä'}, {"A&", U'Å'}, {"A_", U'Ā'},  {"AE&", U'Æ'}, {"C,", U'Ç'},  {"E`", U'È'},
    {"E'", U'É'}, {"E^", U'Ê'}, {"E:", U'Ë'},  {"E_", U'Ē'},  {"I`", U'Ì'},  {"I'", U'Í'},
    {"I^", U'Î'}, {"I:", U'Ï'}, {"I_", U'Ī'},  {"N~", U'Ñ'},  {"O`", U'Ò'},  {"O'", U'Ó'},
    {"O^", U'Ô'}, {"O~", U'Õ'}, {"O:", U'Ö'},  {"O/", U'Ø'},  {"O_", U'Ō'},  {"OE&", U'Œ'},
    {"U`", U'Ù'}, {"U'", U'Ú'}, {"U^", U'Û'},  {"U:", U'Ü'},  {"U_", U'Ū'},  {"Y'", U'Ý'},
    {"s&", U'ß'}, {"a`", U'à'}, {"a'", U'á'},  {"a^", U'â'},  {"a~", U'ã'},  {"a:", U'ä'},
    {"a&", U'å'}, {"a_", U'ā'}, {"ae&", U'æ'}, {"c,", U'ç'},  {"e`", U'è'},  {"e'", U'é'},
    {"e^", U'ê'}, {"e:", U'ë'}, {"e_", U'ē'},  {"i`", U'ì'},  {"i'", U'í'},  {"i^", U'î'},
    {"i:", U'ï'}, {"i_", U'ī'}, {"n~", U'ñ'},  {"o`", U'ò'},  {"o'", U'ó'},  {"o^", U'ô'},
    {"o~", U'õ'}, {"o:", U'ö'}, {"o_", U'ō'},  {"o/", U'ø'},  {"oe&", U'œ'}, {"u`", U'ù'},
    {"u'", U'ú'}, {"u^", U'û'}, {"u_", U'ū'},  {"u:", U'ü'},  {"y'", U'ý'},  {"y:", U'ÿ'},
};
static_assert(std::size(kEntries) == 72);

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
