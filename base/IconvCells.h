#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Tables read from glibc's iconv, a cell at a time: what each cell (the bytes
// of one character in the source encoding) converts to on its own. Asking
// iconv once for every cell costs more than the rest of a large text's
// conversion, so a whole row of cells goes in one call, each cell followed by
// a separator character that no cell converts to; the result is split where
// the separator stands. A row whose result does not split into one part a
// cell is asked again a cell at a time.
namespace iconvcells {

// The separator as `converter`'s source encoding writes it, and as its target
// writes it, in whole units of the target (two bytes for UTF-16, four for
// UTF-32).
struct Separator {
    std::string_view source;
    std::string_view target;
};

// What each of `cells` converts to, none where the converter rejects it (or
// the cell leaves a part unconverted). `converter` is an iconv_t that holds
// no state between characters.
std::vector<std::optional<std::string>>
ConvertEach(void* converter, const std::vector<std::string>& cells, Separator separator);

} // namespace iconvcells
