#include "base/IconvCells.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace iconvcells {
namespace {

// glibc converts through UCS-4: a call that stops at a rejected cell has
// converted the whole of its input that far, and the next call converts what
// follows again, so a call takes a few cells, not a row.
constexpr std::size_t kCellsACall = 64;

// One cell alone, as the row's result could not be split.
std::optional<std::string> ConvertOne(iconv_t cd, const std::string& cell) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(cell.data());
    std::size_t inLeft = cell.size();
    std::string out(16, '\0');
    char* put = out.data();
    std::size_t outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &put, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    // A converter that holds a character back to see whether a combining
    // mark follows gives it up here.
    if (iconv(cd, nullptr, nullptr, &put, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// Splits `out` at each separator into `parts`; false when a part is left
// without one.
bool Split(std::string_view out, std::string_view separator, std::vector<std::string_view>& parts) {
    const std::size_t unit = separator.size();
    const char first = separator[0];
    std::size_t start = 0;
    for (std::size_t at = 0; at + unit <= out.size(); at += unit) {
        if (out[at] == first && std::memcmp(out.data() + at, separator.data(), unit) == 0) {
            parts.push_back(out.substr(start, at - start));
            start = at + unit;
        }
    }
    return start == out.size();
}

} // namespace

std::vector<std::optional<std::string>>
ConvertEach(void* converter, const std::vector<std::string>& cells, Separator separator) {
    const auto cd = static_cast<iconv_t>(converter);
    std::vector<std::optional<std::string>> results(cells.size());
    std::string row;
    std::vector<std::size_t> starts; // of each cell in `row`
    for (const std::string& cell : cells) {
        starts.push_back(row.size());
        row += cell;
        row += separator.source;
    }
    starts.push_back(row.size());

    std::string out(cells.size() * (16 + separator.target.size()) + 16, '\0');
    std::vector<std::string_view> parts;
    bool split = true;
    std::size_t cell = 0; // the first cell of this call
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (split && cell < cells.size()) {
        const std::size_t until = std::min(cells.size(), cell + kCellsACall);
        char* in = row.data() + starts[cell];
        std::size_t inLeft = starts[until] - starts[cell];
        char* put = out.data();
        std::size_t outLeft = out.size();
        // A converter that skips what it cannot convert (//IGNORE) tells of
        // it at the end, having converted all.
        const bool stopped =
            iconv(cd, &in, &inLeft, &put, &outLeft) == static_cast<std::size_t>(-1) && inLeft != 0;
        const int error = errno;
        if (!stopped && iconv(cd, nullptr, nullptr, &put, &outLeft) == static_cast<std::size_t>(-1))
            break;
        parts.clear();
        split = Split(std::string_view(out.data(), out.size() - outLeft), separator.target, parts);
        for (std::size_t k = 0; split && k < parts.size(); ++k)
            results[cell + k] = std::string(parts[k]);
        cell += parts.size();
        if (!stopped) {
            split = split && cell == until;
            continue;
        }
        // The converter stopped at the start of the rejected cell, which has
        // no result; the next call starts at the cell after it.
        const auto at = static_cast<std::size_t>(in - row.data());
        split = split && error == EILSEQ && cell < cells.size() && at == starts[cell];
        ++cell;
    }
    if (!split || cell != cells.size())
        for (std::size_t k = 0; k < cells.size(); ++k)
            results[k] = ConvertOne(cd, cells[k]);
    return results;
}

} // namespace iconvcells
