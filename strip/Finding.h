#pragma once

#include "base/EncodingConversion.h"
#include "base/TextEncoding.h"
#include "base/TextPosition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a conversion found, as a kind and a place: the reporter (Reporter.h)
// alone turns findings into the lines the user reads, and counts them.

enum class FindingKind {
    // In a text, at a place.
    UnclosedMark,    // an opening mark with no closing mark after it; kept as text
    Gaiji,           // a gaiji note whose character could not be told: `detail`
    Unconvertible,   // `fault`: what `from` holds and `to` cannot
    Replaced,        // `count` characters `to` cannot hold, the first here, replaced
    NotUtf8,         // the first byte that is not UTF-8 in a text that looked so; read as `from`
    NeitherEncoding, // as NotUtf8, and `fault` at `otherPlace` is no code page 932 either
    // About an input or an output, without a place.
    SystemError, // `detail` failed with errno `error`
    OutOfMemory,
    // The input is the very file its result would be written to (`detail`,
    // or standard output when empty), by the same name or through a link.
    SameFile,
    Other, // `detail` says it all
};

struct Finding {
    FindingKind kind = FindingKind::Other;
    bool error = false; // the input was not converted (else a warning)
    std::optional<TextPosition> place;
    std::string detail;
    int systemError = 0;
    std::uint64_t count = 0;
    TextEncoding from = TextEncoding::Cp932;
    TextEncoding to = TextEncoding::Cp932;
    std::optional<ConversionFault> fault;
    std::optional<TextPosition> otherPlace;
};

Finding SystemFailure(std::string what, int error);
Finding Failure(std::string detail);
// An input that is its own output, `output` (empty: standard output).
Finding SameFileFailure(std::string output);

// The findings about one input (or an archive's member), under the name it
// was given by (bytes as the system knows it; "-" for standard input).
struct InputFindings {
    std::string name;
    std::vector<Finding> findings;
};
