#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Reading the texts out of a ZIP archive (the form in which Aozora Bunko hands
// out its works) through libzip. Members are inflated into memory with a
// ceiling, so that an archive made to inflate without end (a "zip bomb") is
// refused instead of filling the memory.

struct ZipMember {
    std::uint64_t index;
    std::string name; // the name's bytes as stored, in no particular encoding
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

class ZipArchive {
  public:
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    // Opens the archive and lists its members; `error` says why it failed.
    static std::unique_ptr<ZipArchive> Open(const std::string& path, std::string& error);

    const std::vector<ZipMember>& Members() const { return members_; }
    MemberBytes Read(const ZipMember& member) const;

  private:
    ZipArchive() = default;
    void* archive_ = nullptr; // zip_t
    std::uint64_t archiveSize_ = 0;
    std::vector<ZipMember> members_;
};
