#include "ZipBuilder.h"

#include "tests/support/TestFiles.h"

#include <cstdint>
#include <stdexcept>
#include <zip.h>

namespace {

std::uint32_t Little(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i > 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
    return value;
}

void PutLittle(std::string& bytes, std::size_t at, std::size_t width, std::uint32_t value) {
    for (std::size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Where each member's central directory entry starts, in an archive MakeZip
// wrote (no archive comment, no ZIP64).
std::vector<std::size_t> CentralEntries(const std::string& bytes) {
    const std::size_t end = bytes.size() - 22;
    if (bytes.compare(end, 4, "PK\x05\x06") != 0)
        throw std::runtime_error("not an archive MakeZip wrote");
    std::vector<std::size_t> entries;
    std::size_t at = Little(bytes, end + 16, 4);
    for (std::uint32_t i = 0; i < Little(bytes, end + 10, 2); ++i) {
        entries.push_back(at);
        at +=
            46 + Little(bytes, at + 28, 2) + Little(bytes, at + 30, 2) + Little(bytes, at + 32, 2);
    }
    return entries;
}

// Takes the UTF-8 mark off a member's name, in both its headers.
void ClearUtf8Flag(std::string& bytes, std::size_t member) {
    const std::size_t central = CentralEntries(bytes).at(member);
    const std::size_t local = Little(bytes, central + 42, 4);
    PutLittle(bytes, central + 8, 2, Little(bytes, central + 8, 2) & ~0x0800u);
    PutLittle(bytes, local + 6, 2, Little(bytes, local + 6, 2) & ~0x0800u);
}

} // namespace

void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        throw std::runtime_error("cannot create " + path);
    for (const ZipEntry& entry : entries) {
        // The buffers stay alive until zip_close, which reads them.
        zip_source_t* source =
            zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index =
            source == nullptr ? -1 : zip_file_add(archive, entry.name.c_str(), source, 0);
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                                  ZIP_CM_DEFLATE, 9) != 0) {
            zip_discard(archive);
            throw std::runtime_error("cannot add " + entry.name);
        }
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write " + path);
    bool changed = false;
    std::string bytes = ReadFile(path);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].markedUtf8) {
            ClearUtf8Flag(bytes, i);
            changed = true;
        }
    }
    if (changed)
        WriteFile(path, bytes);
}

void ShareMemberData(const std::string& path, std::size_t from, std::size_t to) {
    std::string bytes = ReadFile(path);
    const std::vector<std::size_t> entries = CentralEntries(bytes);
    PutLittle(bytes, entries.at(to) + 42, 4, Little(bytes, entries.at(from) + 42, 4));
    WriteFile(path, bytes);
}

void BreakMemberChecksum(const std::string& path, std::size_t member) {
    std::string bytes = ReadFile(path);
    const std::size_t central = CentralEntries(bytes).at(member);
    const std::size_t local = Little(bytes, central + 42, 4);
    PutLittle(bytes, central + 16, 4, Little(bytes, central + 16, 4) ^ 0xFFFFFFFFu);
    PutLittle(bytes, local + 14, 4, Little(bytes, local + 14, 4) ^ 0xFFFFFFFFu);
    WriteFile(path, bytes);
}
