#pragma once

#include "conversion/AozoraCleanup.h"
#include "conversion/Recipe.h"

// The conversion wendrix-strip runs on each text: one of the window's strips,
// or the Aozora Bunko clean-up with the chosen rules (whose readings rule is
// the --ruby strip joined to its one pass). A step is a plain description;
// ConvertText (ConvertText.h) runs it.

enum class StepKind { Strip, AozoraCleanup };

// What the step carries over the end of a piece of its text (a piece ends
// after a line break), which decides how a text may be cut.
enum class Carry {
    Nothing,   // notation ends with its line: every piece stands alone
    OpenMark,  // a mark may stay open over line breaks: the text from an open
               // mark on waits for the next piece
    WholeText, // the step needs the whole text at once
};

struct ConversionStep {
    StepKind kind = StepKind::Strip;
    MarkStrip strip = MarkStrip::AozoraRuby; // for StepKind::Strip
    AozoraOptions aozora;                    // for StepKind::AozoraCleanup

    Carry CarriedOverPieceEnd() const;
};

// Removes Aozora Bunko ruby readings, as the window's Aozora_ToPlainText.
ConversionStep RubyStep();
// Removes HTML tags, as the window's HTML_ToPlainText.
ConversionStep HtmlStep();
// The Aozora Bunko clean-up with the chosen rules, in one pass.
ConversionStep AozoraStep(const AozoraOptions& options);
