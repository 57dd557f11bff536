#include "tests/support/DisplayRoundTrips.h"

#include <array>

namespace {

// U+21B5 and U+21D3 stand for a lone CR and a lone LF; U+FFFD for bytes that
// do not decode.
const std::array<DisplayRoundTrip, 21> kRoundTrips = {{
    {"Empty", "", u"", 0},
    {"Ascii", "Hello, world ~\\ {}", u"Hello, world ~\\ {}", 0},
    {"Japanese", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6", u"日本語の文", 0},
    {"CrLf", "a\r\nb\r\n\r\nc", u"a\nb\n\nc", 0},
    {"TrailingCrLf", "a\r\n", u"a\n", 0},
    {"OnlyCrLf", "\r\n", u"\n", 0},
    {"LoneCr", "a\rb", u"a\u21B5b", 1},
    {"LoneLf", "a\nb", u"a\u21D3b", 1},
    {"LfCr", "a\n\rb", u"a\u21D3\u21B5b", 2},
    {"CrCrLf", "a\r\r\nb", u"a\u21B5\nb", 1},
    {"ControlBytes", std::string("\0\x01\t\x0B\x0C\x1B\x7F", 7),
     std::u16string(u"\0\x01\t\x0B\x0C\x1B\x7F", 7), 0},
    {"InvalidBytes",
     "a\x80"
     "b\xA0\xFD\xFE\xFF",
     u"a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD", 5},
    {"RunOfOneInvalidByte", "\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD", 3},
    {"LoneLeadAtEnd", "ab\x82", u"ab\uFFFD", 1},
    {"LeadBeforeCrLf", "\x82\r\n\x88\x9F", u"\uFFFD\n亜", 1},
    {"LeadBeforeLoneCr", "\x82\rx", u"\uFFFD\u21B5x", 2},
    {"LeadAndLoneCrAtEnd", "\x82\r", u"\uFFFD\u21B5", 2},
    {"UnassignedPair", "\x85\x40", u"\uFFFD", 1},
    // Second codes of characters with two: FA54 and EEF9 beside 81CA (¬), 879A
    // beside 81E6 (∵), ED40 beside FA5C (纊).
    {"DoubleEncoded", "\xFA\x54\x81\xCA\xEE\xF9\x87\x9A\x81\xE6\xED\x40",
     u"\uFFE2\uFFE2\uFFE2\u2235\u2235\u7E8A", 4},
    {"HalfwidthKana", "\xB1\xB2\xB3\xDE\xDF", u"ｱｲｳﾞﾟ", 0},
    {"UserDefinedArea", "\xF0\x40\xF9\xFC", u"\uE000\uE757", 0},
}};

} // namespace

std::span<const DisplayRoundTrip> DisplayRoundTrips() {
    return kRoundTrips;
}
