#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Writes a ZIP archive with libzip, as the archives the program reads are
// made: each member deflated, names stored as the bytes given.
struct ZipEntry {
    std::string name;
    std::string bytes;
    // libzip marks a name that is valid UTF-8 as UTF-8 (flag bit 11); false
    // takes the mark away, as tools that write code page 932 names leave it.
    bool markedUtf8 = true;
};

void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries);

// Archives made wrong on purpose, by changing the headers of one MakeZip made.
// Member `to` is pointed at the local header and data of member `from` (which
// must hold the same bytes, so that sizes and checksums agree): two members
// that share one compressed stream.
void ShareMemberData(const std::string& path, std::size_t from, std::size_t to);
// Member `member`'s stored checksum no longer matches its bytes.
void BreakMemberChecksum(const std::string& path, std::size_t member);
