#pragma once

#include "conversion/AozoraCleanup.h"
#include "conversion/HtmlText.h"
#include "conversion/Recipe.h"

// The conversion wendrix-strip runs on each text: one of the window's strips,
// or the Aozora Bunko clean-up with the chosen rules (whose readings rule is
// the --ruby strip joined to its one pass). A step is a plain description;
// ConvertText (ConvertText.h) runs it.

enum class StepKind { Strip, AozoraCleanup, HtmlText };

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
    HtmlTextOptions htmlText;                // for StepKind::HtmlText

    Carry CarriedOverPieceEnd() const;
};

// Removes Aozora Bunko ruby readings, as the window's Aozora_ToPlainText.
ConversionStep RubyStep();
// Removes HTML tags, as the window's HTML_ToPlainText.
ConversionStep HtmlStep();
// The Aozora Bunko clean-up with the chosen rules, in one pass.
ConversionStep AozoraStep(const AozoraOptions& options);
// The text a reader sees of an HTML page, in UTF-8, or in code page 932 when
// that is the text's encoding here, where a character it lacks is an error at
// its place in the page, or with --replace a "?" and a warning. A page the
// parser gives up on is an error. It takes the whole page.
ConversionStep HtmlTextStep(const HtmlTextOptions& options);
