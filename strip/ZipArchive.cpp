#include "strip/ZipArchive.h"

#include "base/Messages.h"

#include <algorithm>
#include <sys/stat.h>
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

} // namespace

ZipArchive::~ZipArchive() {
    if (archive_ != nullptr)
        zip_discard(Handle(archive_));
}

std::unique_ptr<ZipArchive> ZipArchive::Open(const std::string& path, std::string& error) {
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
    const zip_int64_t count = zip_get_num_entries(archive, 0);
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
        result->members_.push_back({static_cast<std::uint64_t>(i), stat.name, compressed});
    }
    return result;
}

MemberBytes ZipArchive::Read(const ZipMember& member) const {
    MemberBytes result;
    // The stored compressed size may lie; the member's data cannot be larger
    // than the archive, and whatever the headers say, only what is actually
    // inflated is counted.
    const std::uint64_t compressed = std::min(member.compressedSize, archiveSize_);
    const std::uint64_t limit = std::min(kMemberSizeLimit, kMemberRatioLimit * compressed);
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
    if (result.error.empty() && filled > limit) {
        result.error = "refused: the member inflates past " + messages::GroupDigits(limit) +
                       " bytes (" + std::to_string(kMemberRatioLimit) +
                       " times its compressed size, at most 1 GiB)";
    }
    if (!result.error.empty()) {
        bytes.clear();
        bytes.shrink_to_fit();
        return result;
    }
    bytes.resize(static_cast<std::size_t>(filled));
    return result;
}
