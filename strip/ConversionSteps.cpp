#include "strip/ConversionSteps.h"

Carry ConversionStep::CarriedOverPieceEnd() const {
    if (kind == StepKind::Strip)
        return Carry::OpenMark;
    if (kind == StepKind::HtmlText)
        return Carry::WholeText;
    // Only the body rule, which looks for the header and the footer, needs
    // more than the line a note stands on.
    return aozora.body ? Carry::WholeText : Carry::Nothing;
}

ConversionStep RubyStep() {
    return {StepKind::Strip, MarkStrip::AozoraRuby, {}, {}};
}

ConversionStep HtmlStep() {
    return {StepKind::Strip, MarkStrip::HtmlTags, {}, {}};
}

ConversionStep AozoraStep(const AozoraOptions& options) {
    return {StepKind::AozoraCleanup, MarkStrip::AozoraRuby, options, {}};
}

ConversionStep HtmlTextStep(const HtmlTextOptions& options) {
    return {StepKind::HtmlText, MarkStrip::HtmlTags, {}, options};
}
