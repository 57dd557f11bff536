#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <string>

// Ways to make writing run out of room, as a full disk or a quota makes it.

// While this lives, no file of the process may grow past `bytes`. SIGXFSZ is
// ignored meanwhile, so a write past the limit fails with EFBIG instead of
// ending the process. Anyone may lower the limit; it is put back afterwards.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

// A tmpfs of its own on the folder `point` while this lives, with the given
// mount options ("size=64k", "nr_inodes=2"). Mounting needs root; Mounted()
// says whether it worked.
class SmallFileSystem {
  public:
    SmallFileSystem(const std::string& point, const std::string& options);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    std::string point_;
    bool mounted_ = false;
};

// What a user may still write on the file system that holds `path`.
std::uint64_t FreeBytes(const std::string& path);
