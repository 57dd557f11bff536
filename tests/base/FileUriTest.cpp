#include "base/FileUri.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

struct UriCase {
    const char* name;
    std::string text;
    bool looksLikeUri;
    std::optional<std::string> localPath;
};

void PrintTo(const UriCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadingAUri : public testing::TestWithParam<UriCase> {};

TEST_P(ReadingAUri, GivesTheLocalPathOrNothing) {
    const UriCase& c = GetParam();
    EXPECT_EQ(LooksLikeUri(c.text), c.looksLikeUri);
    EXPECT_EQ(LocalPathOfFileUri(c.text), c.localPath);
}

const std::optional<std::string> none;

INSTANTIATE_TEST_SUITE_P(
    Uris, ReadingAUri,
    testing::Values(UriCase{"EmptyHost", "file:///t/a.txt", true, "/t/a.txt"},
                    UriCase{"Localhost", "file://localhost/t/a.txt", true, "/t/a.txt"},
                    UriCase{"LocalhostAnyCase", "FILE://LocalHost/t/a.txt", true, "/t/a.txt"},
                    UriCase{"NoAuthority", "file:/t/a.txt", true, "/t/a.txt"},
                    UriCase{"SpaceAndJapanese", "file:///t/my%20texts/%E9%9D%92%E7%A9%BA.txt", true,
                            "/t/my texts/青空.txt"},
                    UriCase{"Cp932Bytes", "file:///t/%95%5C.txt", true, "/t/\x95\x5C.txt"},
                    UriCase{"LowerCaseEscapes", "file:///t/%e9%9d%92.txt", true, "/t/青.txt"},
                    UriCase{"EscapedPercentAndQuestionMark", "file:///t/100%25%3F.txt", true,
                            "/t/100%?.txt"},
                    UriCase{"QueryAndFragmentLeftOut", "file:///t/a.txt?x=1#top", true, "/t/a.txt"},
                    UriCase{"OtherHost", "file://server/share/a.txt", true, none},
                    UriCase{"HostWithoutPath", "file://localhost", true, none},
                    UriCase{"RelativeFilePath", "file:a.txt", true, none},
                    UriCase{"BrokenEscape", "file:///t/%zz.txt", true, none},
                    UriCase{"CutEscape", "file:///t/a.txt%4", true, none},
                    UriCase{"EncodedNul", "file:///t/a%00.txt", true, none},
                    UriCase{"Http", "http://example.com/a.txt", true, none},
                    UriCase{"Ftp", "ftp://example.com/a.txt", true, none},
                    UriCase{"Smb", "smb://server/share/a.txt", true, none},
                    UriCase{"PlusAndDigitsInScheme", "svn+ssh2://host/a.txt", true, none},
                    UriCase{"AbsolutePath", "/t/a.txt", false, none},
                    UriCase{"RelativePath", "a.txt", false, none},
                    UriCase{"DriveLetter", "c:a.txt", false, none},
                    UriCase{"ColonLaterInAPath", "./http://a.txt", false, none},
                    UriCase{"DigitFirst", "9p://host/a.txt", false, none},
                    UriCase{"NameWithAColon", "notes:draft.txt", false, none},
                    UriCase{"SchemeWithoutSlashes", "mailto:a@example.com", false, none},
                    UriCase{"Empty", "", false, none}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
