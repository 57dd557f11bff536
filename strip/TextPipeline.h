#pragma once

#include "base/EncodingConversion.h"
#include "base/TextEncoding.h"
#include "base/TextPosition.h"
#include "strip/ConversionSteps.h"
#include "strip/TextOutput.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What happens to one text between reading and writing: its encoding is
// decided, its line breaks are brought into the form the window gives them
// before a conversion, it is moved to the output encoding if that differs, and
// the chosen steps run on it in order. With the default settings the result is
// byte for byte what the window puts in its result pane for the same file.

struct TextSettings {
    std::optional<TextEncoding> inputEncoding;  // none: decided as the window does
    std::optional<TextEncoding> outputEncoding; // none: the input's, but see below
    // With no output encoding asked for, code page 932 texts come out as UTF-8,
    // so that characters a step produces are not lost (the Aozora clean-up).
    bool cp932AsUtf8 = false;
    Unconvertible unconvertible = Unconvertible::Refuse;
    std::vector<ConversionStep> steps;
    // For .htm and .html texts instead of `steps`, when there are any.
    std::vector<ConversionStep> pageSteps;
};

struct Diagnostic {
    std::optional<TextPosition> position;
    std::string message;
};

struct TextOutcome {
    std::vector<Diagnostic> warnings; // in the order they arose
    std::optional<Diagnostic> error;  // the text could not be converted
};

// Converts `bytes` and hands the result to `output`; after an error nothing
// has been handed to it. `fileName` is the name the text came under, for the
// rules that look at the extension; empty for standard input.
TextOutcome ConvertText(std::string_view bytes, std::string_view fileName,
                        const TextSettings& settings, TextOutput& output);

// The steps that a text of this name goes through.
const std::vector<ConversionStep>& StepsFor(const TextSettings& settings,
                                            std::string_view fileName);
