#pragma once

#include <string>
#include <string_view>

// What the name of a ZIP member means for wendrix-strip. The name's bytes are
// UTF-8 when the archive marks them so (and they are valid UTF-8), and code
// page 932 otherwise, as in Aozora Bunko's archives, whose names are not
// marked: bytes that merely happen to be valid UTF-8 ("ﾃｽﾃｽ" is C3 BD C3 BD)
// are still code page 932. They are read in that encoding, so that a "\" that
// is the second byte of a double-byte character is never taken for a
// separator.
struct MemberName {
    std::string shown;    // the whole name, in UTF-8, for messages
    std::string baseName; // the last part, in UTF-8; empty for a folder entry
    std::string folder;   // the folders before it, in UTF-8, joined by "/"; may be empty
    bool safe = false;    // neither absolute nor with a ".." part
    bool isText = false;  // a .txt, .htm or .html member (any letter case)
};

MemberName ExamineMemberName(std::string_view raw, bool markedUtf8);

// The output file name of a text: its base name with the extension (from the
// last ".", if there is one after the first character) replaced by ".txt".
std::string OutputNameFor(std::string_view baseName);

// Whether an input file name asks for a conversion: .txt, .htm, .html, or a
// .zip archive, in any letter case.
bool IsTextName(std::string_view name);
bool IsZipName(std::string_view name);
