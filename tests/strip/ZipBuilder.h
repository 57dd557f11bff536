#pragma once

#include <string>
#include <vector>

// Writes a ZIP archive with libzip, as the archives the program reads are
// made: each member deflated, names stored as the bytes given.
struct ZipEntry {
    std::string name;
    std::string bytes;
};

void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries);
