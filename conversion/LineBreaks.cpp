/*
 * A single pass copies the stretches between breaks whole, writes each break as CR LF and drops
 * NULs; the in-place functions scan first and skip that pass when nothing would change.
 */
#include "conversion/LineBreaks.h"

#include "conversion/ByteScan.h"

namespace {

std::string Unify(std::string_view text, bool finalBreak) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    std::string out;
    // The 2 spare bytes hold a final CR LF; each lone CR or LF also grows the text by one.
    out.reserve(size + 2);
    size_t i = 0;
    while (i < size) {
        const size_t special = bytescan::FindAnyOf3(data, i, size, '\r', '\n', '\0');
        out.append(text.data() + i, special - i);
        if (special == size)
            break;
        i = special + 1;
        const unsigned char c = data[special];
        if (c == '\0')
            continue;
        out += "\r\n";
        if (c == '\r') {
            // NULs are invisible to the rule: CR NUL LF is one break.
            size_t k = i;
            while (k < size && data[k] == '\0')
                ++k;
            // With no LF after the NULs, `i` stays put and the outer loop drops them.
            if (k < size && data[k] == '\n')
                i = k + 1;
        }
    }
    // Testing the output, not the input, leaves a text of NULs alone empty and lets LF NUL count
    // as ending in a break.
    if (finalBreak && !out.empty() && out.back() != '\n')
        out += "\r\n";
    return out;
}

} // namespace

std::string UnifyLineBreaks(std::string_view text) {
    return Unify(text, false);
}

std::string NormalizeLineBreaks(std::string_view text) {
    return Unify(text, true);
}

void UnifyLineBreaksInPlace(std::string& text) {
    if (!bytescan::OnlyCrLfBreaks(reinterpret_cast<const unsigned char*>(text.data()), text.size()))
        text = Unify(text, false);
}

void NormalizeLineBreaksInPlace(std::string& text) {
    UnifyLineBreaksInPlace(text);
    if (!text.empty() && text.back() != '\n')
        text += "\r\n";
}

bool HasNormalLineBreaks(std::string_view text) {
    return text.empty() || (text.back() == '\n' &&
                            bytescan::OnlyCrLfBreaks(
                                reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}
