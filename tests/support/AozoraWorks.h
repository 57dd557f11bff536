#pragma once

#include "base/TextEncoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The real Aozora Bunko works in tests/fixtures: each is the library's text and
// the XHTML page Aozora Bunko made of that text (tests/fixtures/README.md says
// where each file came from and how it was checked). Both files of a work are
// in one encoding and keep their bytes as published.
//
// The text cleaned up with its body kept and the reader's text of the page's
// main text give the same lines, empty lines not counted, but for the accepted
// differences each work names.

// A line where the text and the page part for a reason that is no fault of the
// clean-up: the cleaned text's line, and the page's lines in its place.
struct AozoraWorkDifference {
    std::string_view reason;
    std::string_view textLine;
    std::vector<std::string_view> pageLines;
};

struct AozoraWork {
    const char* name;
    std::string_view text; // fixture file names
    std::string_view page;
    TextEncoding encoding;
    std::vector<AozoraWorkDifference> differences;
    // Pieces the cleaned text must hold, each where the text has notation and
    // the page an image or markup, so that the two cannot agree by both
    // leaving the notation (or both losing it).
    std::vector<std::string_view> required;
};

const std::vector<AozoraWork>& AozoraWorks();

// GoogleTest names a work by its name rather than its bytes.
void PrintTo(const AozoraWork& work, std::ostream* out);

// The lines that count: without CR or spaces at their ends, empty ones left out.
std::vector<std::string> CountedLines(std::string_view text);

// Whether a work's cleaned text and its page's text give the same counted
// lines, but where one of the work's accepted differences stands; each of
// those must show (one that no longer does has been mended and goes).
testing::AssertionResult SameLinesButAccepted(const AozoraWork& work, std::string_view cleaned,
                                              std::string_view pageText);

// Whether each required piece is typed in neither the text nor the page's
// markup (both as UTF-8) but is in what both give.
testing::AssertionResult HoldsRequiredPieces(const AozoraWork& work, std::string_view textUtf8,
                                             std::string_view pageUtf8, std::string_view cleaned,
                                             std::string_view pageText);
