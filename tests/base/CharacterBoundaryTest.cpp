#include "base/CharacterBoundary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iconv.h>
#include <string>
#include <string_view>

namespace {

// glibc's converters are the character tables the rules must agree with.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Opened())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Opened() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or nothing when the converter refuses it.
    std::string Convert(std::string_view in) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPointer = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        std::array<char, 16> buffer{};
        char* outPointer = buffer.data();
        std::size_t outLeft = buffer.size();
        if (iconv(cd_, &inPointer, &inLeft, &outPointer, &outLeft) ==
                static_cast<std::size_t>(-1) ||
            inLeft != 0)
            return {};
        return std::string(buffer.data(), buffer.size() - outLeft);
    }

  private:
    iconv_t cd_;
};

// Every two bytes that code page 932 reads as one character are a lead byte
// and a trail byte by the rule; every lead byte by the rule opens a character
// with some trail byte (or stands in a row the code page leaves empty), and
// every trail byte by the rule closes one with some lead byte.
TEST(CharacterBoundary, Cp932RuleMatchesTheCodePage) {
    Converter decoder("UTF-16LE", "CP932");
    ASSERT_TRUE(decoder.Opened());
    const std::array<int, 5> emptyRows = {0x85, 0x86, 0xEB, 0xEC, 0xEF};
    std::array<bool, 256> opensOne{};
    std::array<bool, 256> closesOne{};
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            // One UTF-16 unit from two bytes: one character of two bytes.
            if (decoder.Convert(std::string_view(pair, 2)).size() != 2)
                continue;
            SCOPED_TRACE(testing::Message() << std::hex << lead << " " << trail);
            EXPECT_TRUE(cp932::IsLeadByte(static_cast<unsigned char>(lead)));
            EXPECT_TRUE(cp932::IsTrailByte(static_cast<unsigned char>(trail)));
            opensOne[lead] = true;
            closesOne[trail] = true;
        }
    }
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(testing::Message() << std::hex << byte);
        const auto b = static_cast<unsigned char>(byte);
        const bool emptyRow =
            std::find(emptyRows.begin(), emptyRows.end(), byte) != emptyRows.end();
        EXPECT_EQ(cp932::IsLeadByte(b), opensOne[byte] || emptyRow);
        EXPECT_EQ(cp932::IsTrailByte(b), closesOne[byte]);
        // A lead byte is never a character of its own.
        if (cp932::IsLeadByte(b)) {
            const char single = static_cast<char>(byte);
            EXPECT_TRUE(decoder.Convert(std::string_view(&single, 1)).empty());
        }
    }
}

// In the UTF-8 form of every code point, the first byte starts the character
// and every further byte continues it.
TEST(CharacterBoundary, Utf8RuleMatchesEveryCodePoint) {
    Converter encoder("UTF-8", "UTF-32LE");
    ASSERT_TRUE(encoder.Opened());
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        const char in[4] = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8 & 0xFF),
                            static_cast<char>(code >> 16 & 0xFF), 0};
        const std::string bytes = encoder.Convert(std::string_view(in, 4));
        ASSERT_FALSE(bytes.empty()) << std::hex << static_cast<unsigned>(code);
        ASSERT_FALSE(utf8::IsContinuationByte(static_cast<unsigned char>(bytes[0])))
            << std::hex << static_cast<unsigned>(code);
        for (std::size_t i = 1; i < bytes.size(); ++i)
            ASSERT_TRUE(utf8::IsContinuationByte(static_cast<unsigned char>(bytes[i])))
                << std::hex << static_cast<unsigned>(code);
    }
}

} // namespace
