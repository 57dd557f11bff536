#include "strip/ZipArchive.h"

#include "base/Messages.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace {

zip_t* Handle(void* archive) {
    return static_cast<zip_t*>(archive);
}

std::string LibzipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Reading fixed-size fields of the archive, little-endian as ZIP stores them.
class ArchiveBytes {
  public:
    explicit ArchiveBytes(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ArchiveBytes() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ArchiveBytes(const ArchiveBytes&) = delete;
    ArchiveBytes& operator=(const ArchiveBytes&) = delete;

    bool Read(std::uint64_t offset, std::size_t count, std::string& into) const {
        into.resize(count);
        std::size_t filled = 0;
        while (filled < count) {
            const ssize_t got = ::pread(fd_, into.data() + filled, count - filled,
                                        static_cast<off_t>(offset + filled));
            if (got <= 0)
                return false;
            filled += static_cast<std::size_t>(got);
        }
        return true;
    }

  private:
    int fd_;
};

std::uint64_t Little(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i > 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
    return value;
}

// The bytes of the archive one member takes: its local header and its
// compressed data.
struct Extent {
    std::uint64_t start;
    std::uint64_t end;
};

// Where each member lies, from the central directory and the local headers.
// libzip reads these places but does not tell them, so the few fields needed
// are read here; none when the archive cannot be read this way (libzip then
// has its own say).
std::optional<std::vector<Extent>> MemberExtents(const std::string& path, std::uint64_t size) {
    const ArchiveBytes archive(path);
    std::string bytes;
    // The end record is the last 22 bytes but for a comment of up to 65535.
    const std::uint64_t tail = std::min<std::uint64_t>(size, 22 + 65535);
    if (tail < 22 || !archive.Read(size - tail, tail, bytes))
        return std::nullopt;
    std::size_t end = bytes.size() - 22 + 1;
    do {
        --end;
    } while (end > 0 && bytes.compare(end, 4, "PK\x05\x06") != 0);
    if (bytes.compare(end, 4, "PK\x05\x06") != 0)
        return std::nullopt;
    const std::uint64_t endAt = size - tail + end;
    std::uint64_t count = Little(bytes, end + 10, 2);
    std::uint64_t directorySize = Little(bytes, end + 12, 4);
    std::uint64_t directoryAt = Little(bytes, end + 16, 4);
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryAt == 0xFFFFFFFF) {
        // ZIP64: a locator just before the end record names the larger record.
        std::string locator;
        std::string record;
        if (endAt < 20 || !archive.Read(endAt - 20, 20, locator) ||
            locator.compare(0, 4, "PK\x06\x07") != 0 ||
            !archive.Read(Little(locator, 8, 8), 56, record) ||
            record.compare(0, 4, "PK\x06\x06") != 0)
            return std::nullopt;
        count = Little(record, 32, 8);
        directorySize = Little(record, 40, 8);
        directoryAt = Little(record, 48, 8);
    }
    if (directorySize > size || directoryAt > size - directorySize)
        return std::nullopt;
    std::string directory;
    if (!archive.Read(directoryAt, static_cast<std::size_t>(directorySize), directory))
        return std::nullopt;

    std::vector<Extent> extents;
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at + 46 > directory.size() || directory.compare(at, 4, "PK\x01\x02") != 0)
            return std::nullopt;
        std::uint64_t compressed = Little(directory, at + 20, 4);
        const std::uint64_t uncompressed = Little(directory, at + 24, 4);
        const std::size_t nameSize = Little(directory, at + 28, 2);
        const std::size_t extraSize = Little(directory, at + 30, 2);
        const std::size_t commentSize = Little(directory, at + 32, 2);
        std::uint64_t localAt = Little(directory, at + 42, 4);
        const std::size_t extraAt = at + 46 + nameSize;
        if (extraAt + extraSize + commentSize > directory.size())
            return std::nullopt;
        // The ZIP64 field holds, in this order, the sizes and offset too large
        // for their places.
        for (std::size_t field = extraAt; field + 4 <= extraAt + extraSize;) {
            const std::size_t fieldSize = Little(directory, field + 2, 2);
            if (Little(directory, field, 2) == 1) {
                std::size_t value = field + 4;
                const std::size_t valuesEnd = std::min(value + fieldSize, extraAt + extraSize);
                const auto next = [&](std::uint64_t& into) {
                    if (into == 0xFFFFFFFF && value + 8 <= valuesEnd) {
                        into = Little(directory, value, 8);
                        value += 8;
                    }
                };
                std::uint64_t ignored = uncompressed;
                next(ignored);
                next(compressed);
                next(localAt);
            }
            field += 4 + fieldSize;
        }
        std::string local;
        if (!archive.Read(localAt, 30, local) || local.compare(0, 4, "PK\x03\x04") != 0)
            return std::nullopt;
        const std::uint64_t dataAt = localAt + 30 + Little(local, 26, 2) + Little(local, 28, 2);
        extents.push_back({localAt, dataAt + compressed});
        at = extraAt + extraSize + commentSize;
    }
    return extents;
}

bool Overlap(std::vector<Extent> extents) {
    std::sort(extents.begin(), extents.end(),
              [](const Extent& a, const Extent& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < extents.size(); ++i)
        if (extents[i].start < extents[i - 1].end)
            return true;
    return false;
}

} // namespace

ZipArchive::~ZipArchive() {
    if (archive_ != nullptr)
        zip_discard(Handle(archive_));
}

std::unique_ptr<ZipArchive> ZipArchive::Open(const std::string& path, std::string& error,
                                             std::uint64_t totalLimit) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "cannot open: not a readable regular file";
        return nullptr;
    }
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        error = "cannot open the archive: " + LibzipError(code);
        return nullptr;
    }
    std::unique_ptr<ZipArchive> result(new ZipArchive);
    result->archive_ = archive;
    result->archiveSize_ = static_cast<std::uint64_t>(info.st_size);
    result->totalLimit_ = totalLimit;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    const std::optional<std::vector<Extent>> extents = MemberExtents(path, result->archiveSize_);
    if (extents && Overlap(*extents)) {
        error = "refused: members share compressed data, which would be inflated again for "
                "each of them";
        return nullptr;
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The raw name: Aozora Bunko's archives store code page 932 names
        // without saying so, which libzip would otherwise read as CP437.
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0 ||
            (stat.valid & ZIP_STAT_NAME) == 0)
            continue;
        const std::uint64_t compressed =
            (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : result->archiveSize_;
        // libzip's strict reading gives a name without the UTF-8 flag as code
        // page 437, which differs from the raw bytes unless they are ASCII;
        // this is how it tells the flag.
        const char* strict = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
        const bool utf8 = strict != nullptr && std::strcmp(strict, stat.name) == 0;
        result->members_.push_back({static_cast<std::uint64_t>(i), stat.name, utf8, compressed});
    }
    return result;
}

MemberBytes ZipArchive::Read(const ZipMember& member) const {
    MemberBytes result;
    // The stored compressed size may lie; the member's data cannot be larger
    // than the archive, and whatever the headers say, only what is actually
    // inflated is counted.
    const std::uint64_t compressed = std::min(member.compressedSize, archiveSize_);
    const std::uint64_t memberLimit = std::min(kMemberSizeLimit, kMemberRatioLimit * compressed);
    const std::uint64_t before = inflated_.load();
    const std::uint64_t totalLeft = before < totalLimit_ ? totalLimit_ - before : 0;
    const std::uint64_t limit = std::min(memberLimit, totalLeft);
    zip_file_t* file = zip_fopen_index(Handle(archive_), member.index, 0);
    if (file == nullptr) {
        result.error = std::string("cannot read the member: ") +
                       zip_error_strerror(zip_get_error(Handle(archive_)));
        return result;
    }
    std::string& bytes = result.bytes;
    std::uint64_t filled = 0;
    for (;;) {
        // Room for at most one byte past the limit, which tells a member that
        // ends exactly at the limit from one that goes past it.
        if (filled == bytes.size()) {
            const std::uint64_t grown =
                std::min<std::uint64_t>(std::max<std::uint64_t>(2 * filled, 65536), limit + 1);
            if (grown <= filled)
                break;
            bytes.resize(static_cast<std::size_t>(grown));
        }
        const zip_int64_t got = zip_fread(file, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            result.error = std::string("cannot inflate the member: ") +
                           zip_error_strerror(zip_file_get_error(file));
            break;
        }
        if (got == 0)
            break;
        filled += static_cast<std::uint64_t>(got);
        if (filled > limit)
            break;
    }
    zip_fclose(file);
    inflated_ += std::min(filled, limit);
    if (result.error.empty() && filled > limit) {
        if (limit == memberLimit)
            result.error = "refused: the member inflates past " + messages::GroupDigits(limit) +
                           " bytes (" + std::to_string(kMemberRatioLimit) +
                           " times its compressed size, at most 1 GiB)";
        else
            result.error = "refused: the archive's members inflate past " +
                           messages::GroupDigits(totalLimit_) + " bytes in all";
    }
    if (!result.error.empty()) {
        bytes.clear();
        bytes.shrink_to_fit();
        return result;
    }
    bytes.resize(static_cast<std::size_t>(filled));
    return result;
}
