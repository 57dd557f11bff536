#pragma once

#include "base/EncodingConversion.h"
#include "base/TextEncoding.h"
#include "conversion/AozoraCleanup.h"
#include "conversion/HtmlText.h"
#include "conversion/Markup.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The conversions that wendrix-strip can apply to a text. The program runs the
// steps the user chose in order, each on the result of the one before, in the
// text's encoding; a new conversion is one more function of this shape and one
// more line where the options build the list.

// Something a step has to say about its input: where (a byte position in the
// text that the step was given) and what.
struct StepWarning {
    std::size_t offset;
    std::string message;
};

struct StepResult {
    std::string text;
    std::vector<StepWarning> warnings;
    // Why the text cannot be converted, where it is so; `text` is then of no use.
    std::optional<StepWarning> error;
};

// What a step that hands on stretches found.
struct StreamedStep {
    std::vector<StepWarning> warnings;
    // An opening mark with no closing mark after it: everything from here on
    // was handed on as it stood.
    std::optional<std::size_t> unclosedAt;
};

struct ConversionStep {
    std::string name;
    std::function<StepResult(std::string_view text, TextEncoding encoding)> run;
    // The same, handing the kept stretches to `kept` instead of building the
    // result; optional. The last step of a run uses it when it is there, so
    // that a large result is written straight from where its bytes lie.
    std::function<StreamedStep(std::string_view text, TextEncoding encoding, KeptStretches& kept)>
        stream;
    // Whether the step may run on a text cut into pieces after line breaks:
    // what it keeps before a point never depends on the text after it, except
    // after an opening mark not yet closed, which the caller carries into the
    // next piece; `stream` then hands on everything from that mark on as
    // (the end of) its last stretch. So a large file can be read piece by piece.
    bool piecewise = false;
    // The same as `run`, into `result`, whose text's room is used again;
    // optional. A piecewise step that has this and no `stream` runs on each
    // piece into one buffer; it must not look past the end of a line, so that
    // nothing is carried from one piece to the next.
    std::function<void(std::string_view text, TextEncoding encoding, StepResult& result)> runInto;
    // For the Aozora clean-up with the body rule: `runInto` cleans up without
    // it, and the runner hands on only the body's lines, found beforehand in
    // one pass over the file (the clean-up never joins or splits lines).
    bool keepsAozoraBody = false;
    // Whether it may run piecewise on code page 932 text as well as on UTF-8.
    bool piecewiseInCp932 = true;
    // For a step that carries only whether a mark is open, which the bytes
    // of a piece tell without converting it: the pieces then go to threads
    // as with `runInto`. `runPiece` converts a piece that starts with a mark
    // open or not into `out` (a mark it leaves open is dropped to its end),
    // with no warnings; `endsOpen` tells whether a mark is open after a piece.
    // A text whose last piece leaves one open goes through `stream` instead.
    // Optional, both or neither.
    std::function<bool(std::string_view text, bool open, std::string& out)> runPiece;
    std::function<bool(std::string_view bytes, bool open)> endsOpen;
};

// Removes Aozora Bunko ruby readings, as the window's Aozora_ToPlainText.
ConversionStep RubyStep();
// Removes HTML tags, as the window's HTML_ToPlainText.
ConversionStep HtmlStep();
// The Aozora Bunko clean-up with the chosen rules, in one pass. A character
// that gaiji or accents produce and code page 932 cannot hold is an error, or
// with Unconvertible::Replace a "?" and a warning.
ConversionStep AozoraStep(const AozoraOptions& options, Unconvertible unconvertible);

// The text a reader sees of an HTML page, in UTF-8, or in code page 932 when
// that is the text's encoding here, where a character it lacks is an error
// at its place in the page, or with Unconvertible::Replace a "?" and a
// warning. A page the parser gives up on is an error.
ConversionStep HtmlTextStep(const HtmlTextOptions& options, Unconvertible unconvertible);
