// Any bytes as a page, in either encoding and with or without the Aozora
// Bunko rules: no crash, UTF-8 out, and never much more text than page.
#include "base/TextEncoding.h"
#include "conversion/HtmlText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const std::string_view page(reinterpret_cast<const char*>(data + 1), size - 1);
    const TextEncoding encoding = flags & 1 ? TextEncoding::Cp932 : TextEncoding::Utf8;
    const HtmlTextOptions options{.aozora = (flags & 2) != 0,
                                  .geta = (flags & 4) != 0,
                                  .mainTextOnly = (flags & 8) != 0,
                                  .findCp932Gaps = (flags & 16) != 0};
    const HtmlTextResult result = HtmlToText(page, encoding, options);
    if (!IsValidUtf8(result.text))
        std::abort();
    // A byte gives at most three (a code page 932 byte that is no character
    // becomes U+FFFD); a reference, a tag or a gaiji image gives less than
    // it takes, and a line break two bytes for one.
    if (result.text.size() > 3 * page.size() + 2)
        std::abort();
    return 0;
}
