#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Reading the texts out of a ZIP archive (the form in which Aozora Bunko hands
// out its works) through libzip. Members are inflated into memory with a
// ceiling, so that an archive made to inflate without end (a "zip bomb") is
// refused instead of filling the memory or the disk: each member has its
// ceiling, the archive has one for all its members together, and an archive
// whose members share compressed data (one stream inflated again for each
// member that points into it) is refused when it is opened.

struct ZipMember {
    std::uint64_t index;
    std::string name; // the name's bytes as stored
    bool utf8Name;    // the archive marks the name as UTF-8 (flag bit 11)
    std::uint64_t compressedSize;
};

struct MemberBytes {
    std::string bytes;
    std::string error; // empty when the member was read whole
};

// The most bytes a member may inflate to: 1 GiB, and no more than 200 times
// what it takes in the archive.
constexpr std::uint64_t kMemberSizeLimit = std::uint64_t{1} << 30;
constexpr std::uint64_t kMemberRatioLimit = 200;
// The most bytes all the members of one archive may inflate to together.
constexpr std::uint64_t kArchiveSizeLimit = std::uint64_t{4} << 30;

class ZipArchive {
  public:
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    // Opens the archive and lists its members; `error` says why it failed.
    // `totalLimit` is what all members read may inflate to together.
    static std::unique_ptr<ZipArchive> Open(const std::string& path, std::string& error,
                                            std::uint64_t totalLimit = kArchiveSizeLimit);

    const std::vector<ZipMember>& Members() const { return members_; }
    MemberBytes Read(const ZipMember& member) const;

  private:
    ZipArchive() = default;
    void* archive_ = nullptr; // zip_t
    std::uint64_t archiveSize_ = 0;
    std::uint64_t totalLimit_ = 0;
    mutable std::atomic<std::uint64_t> inflated_{0}; // by the members read so far
    std::vector<ZipMember> members_;
};
