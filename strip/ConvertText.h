#pragma once

#include "base/EncodingConversion.h"
#include "base/TextEncoding.h"
#include "strip/ConversionSteps.h"
#include "strip/Finding.h"
#include "strip/Sink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What happens to one text, or to one piece of it, between reading and
// writing: its line breaks are brought into the form the window gives them
// before a conversion, it is moved to the output encoding if that differs,
// and the step runs on it. With the default settings the result is byte for
// byte what the window puts in its result pane for the same file.

struct TextSettings {
    std::optional<TextEncoding> inputEncoding;  // none: decided as the window does
    std::optional<TextEncoding> outputEncoding; // none: the input's, but see below
    // With no output encoding asked for, code page 932 texts come out as UTF-8,
    // so that characters a step produces are not lost (the Aozora clean-up).
    bool cp932AsUtf8 = false;
    Unconvertible unconvertible = Unconvertible::Refuse;
    ConversionStep step = RubyStep();
    // For .htm and .html texts instead of `step`, when there is one.
    std::optional<ConversionStep> pageStep;
};

// The step that a text of this name goes through.
const ConversionStep& StepFor(const TextSettings& settings, std::string_view fileName);

// The encoding a text in `input` is written in.
TextEncoding OutputEncoding(TextEncoding input, const TextSettings& settings);

// A whole text, or a piece of one that ends after a line break. A piece is
// converted as if no mark were open before it; the caller, which knows what
// the pieces before it held back, puts that right (ConvertFile.cpp).
struct TextPiece {
    std::string_view bytes; // as read, in the text's encoding
    bool first = true;      // the text starts with this piece
    bool last = true;       // the text ends with this piece
};

// Where the text after something starts, counted from that thing's start.
struct LinePlace {
    std::uint64_t lines = 0;   // line breaks in it
    std::uint64_t columns = 0; // characters after the last of them
};
// `place` moved on over `extent`.
LinePlace Advanced(LinePlace place, const LinePlace& extent);
// A position counted from a start that lies at `start` in the whole text.
TextPosition Shifted(TextPosition position, const LinePlace& start);

struct TextOutcome {
    // Places counted from the start of the piece, in the order of the text.
    // After an error, nothing of the piece went to the sink.
    std::vector<Finding> findings;
    bool failed = false;
    // For the strips: the piece as the strip read it, in normal form and the
    // output encoding. A view into the room or the piece's bytes, good until
    // either is used again.
    std::string_view text;
    // The end of `text`, from a mark still open, that was not handed on;
    // empty for the last piece.
    std::string_view held;
    // Where `held` starts, from the piece's start; the piece's end when
    // nothing is held.
    LinePlace handedOn;
    // The line breaks of `text` (of the whole piece, `held` too).
    std::uint64_t lineBreaks = 0;
};

// Buffers that one thread uses again from piece to piece.
struct TextRoom {
    std::string normalized;
    std::string moved;
    // What the tag strip keeps of a piece, copied there a block at a time.
    std::string stripped;
    std::unique_ptr<char[]> utf8;
    std::size_t utf8Size = 0;
    AozoraCleanupResult cleaned; // its warnings; the text goes to cleanedBytes
    std::unique_ptr<char[]> cleanedBytes;
    std::size_t cleanedSize = 0;
    // A page's reader's text: the sink holds views into it until it is finished.
    std::string page;
};

// Converts `piece` of a text in `encoding` and hands the result to `sink`,
// then finishes it.
TextOutcome ConvertText(const TextPiece& piece, TextEncoding encoding, const TextSettings& settings,
                        TextRoom& room, Sink& sink);
