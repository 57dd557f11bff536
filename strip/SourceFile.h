#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The bytes of one input file. A large file is mapped rather than read, so that
// its bytes are not copied before the conversion sees them; a small one is
// read, which costs less than setting up and tearing down a mapping. Only a
// regular file is taken, and opening never waits (as the window's reads).
class SourceFile {
  public:
    explicit SourceFile(const std::string& path);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    bool Ok() const { return error_.empty(); }
    // Why the file could not be read, when it could not.
    const std::string& Error() const { return error_; }
    std::string_view Bytes() const;

  private:
    std::string error_;
    // A read file's bytes, in room made without clearing it first.
    std::unique_ptr<char[]> read_;
    std::size_t readSize_ = 0;
    void* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
};

// Everything on standard input, or why reading it failed.
struct StandardInput {
    std::string bytes;
    std::string error;
};
StandardInput ReadStandardInput();
