#pragma once

#include <array>

// The real Aozora Bunko samples and the results checked for them by hand, one
// per conversion. Tests at every layer check their conversion against these.
enum class Conversion { AozoraRuby, HtmlTags };

struct SampleText {
    const char* name;
    const char* fixture;  // read with Fixture()
    const char* expected; // read with TestData()
    Conversion conversion;
};

inline constexpr std::array<SampleText, 2> kSampleTexts = {{
    {"AozoraText", "aozora-sample.txt", "aozora-sample.ruby-stripped.txt", Conversion::AozoraRuby},
    {"AozoraHtml", "aozora-sample.html", "aozora-sample.tags-stripped.txt", Conversion::HtmlTags},
}};
