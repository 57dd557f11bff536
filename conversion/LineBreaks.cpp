#include "LineBreaks.h"

#include <cstring>

namespace {

bool needsNoChange(std::string_view text) {
    // Fast path for text already in CR LF form: no NUL, no lone CR or LF.
    const char* data = text.data();
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const char c = data[i];
        if (c == '\r') {
            if (i + 1 >= size || data[i + 1] != '\n')
                return false;
            i += 2;
            continue;
        }
        if (c == '\n' || c == '\0')
            return false;
        ++i;
    }
    return true;
}

std::string unify(std::string_view text, bool finalBreak) {
    std::string out;
    if (needsNoChange(text)) {
        out.reserve(text.size() + 2);
        out.assign(text);
    } else {
        // Each lone CR or LF can grow into two bytes.
        out.reserve(text.size() + text.size() / 8 + 2);
        const char* data = text.data();
        const size_t size = text.size();
        size_t i = 0;
        while (i < size) {
            const char c = data[i];
            if (c == '\0') {
                ++i;
                continue;
            }
            if (c != '\r' && c != '\n') {
                // Copy the run up to the next byte of interest in one go.
                size_t j = i + 1;
                while (j < size && data[j] != '\r' && data[j] != '\n' && data[j] != '\0')
                    ++j;
                out.append(data + i, j - i);
                i = j;
                continue;
            }
            out += "\r\n";
            if (c == '\r') {
                ++i;
                // NULs are invisible to the rule: CR NUL LF is one break.
                size_t k = i;
                while (k < size && data[k] == '\0')
                    ++k;
                if (k < size && data[k] == '\n')
                    i = k + 1;
            } else {
                ++i;
            }
        }
    }
    if (finalBreak && !out.empty() && out.back() != '\n')
        out += "\r\n";
    return out;
}

} // namespace

std::string UnifyLineBreaks(std::string_view text) { return unify(text, false); }

std::string NormalizeLineBreaks(std::string_view text) { return unify(text, true); }
