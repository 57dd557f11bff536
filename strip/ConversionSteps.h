#pragma once

#include "base/TextEncoding.h"
#include "conversion/Markup.h"

#include <cstddef>
#include <functional>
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
};

struct ConversionStep {
    std::string name;
    std::function<StepResult(std::string_view text, TextEncoding encoding)> run;
    // The same, handing the kept stretches to `kept` instead of building the
    // result; optional. The last step of a run uses it when it is there, so
    // that a large result is written straight from where its bytes lie.
    std::function<std::vector<StepWarning>(std::string_view text, TextEncoding encoding,
                                           KeptStretches& kept)>
        stream;
};

// Removes Aozora Bunko ruby readings, as the window's Aozora_ToPlainText.
ConversionStep RubyStep();
// Removes HTML tags, as the window's HTML_ToPlainText.
ConversionStep HtmlStep();
