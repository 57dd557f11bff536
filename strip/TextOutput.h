#pragma once

#include "conversion/Markup.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/uio.h>
#include <vector>

// Where a converted text goes, stretch by stretch. A stretch may point into
// the input or into a text that lives only while the conversion runs, so an
// output must have taken every stretch when Finish returns. Finish may be
// called after each part of a text.
class TextOutput : public KeptStretches {
  public:
    virtual void Finish() = 0;

  protected:
    ~TextOutput() = default;
};

// Writes to a file descriptor with writev, many stretches a call. A long
// stretch goes straight from where it lies; short ones (a text with a tag
// every few bytes has millions) are gathered into one small buffer first, so
// that the system is not handed each of them on its own. After a failed write
// the rest is dropped and Failed() tells errno.
class DescriptorOutput final : public TextOutput {
  public:
    explicit DescriptorOutput(int fd);
    void Keep(std::string_view stretch) override;
    void Finish() override;
    bool Failed() const { return error_ != 0; }
    int Error() const { return error_; }

  private:
    void Flush();

    int fd_;
    int error_ = 0;
    std::vector<iovec> pending_;
    std::vector<char> gathered_;
    std::size_t gatheredSize_ = 0;
};

// Gathers the text in memory.
class StringOutput final : public TextOutput {
  public:
    void Keep(std::string_view stretch) override { text.append(stretch); }
    void Finish() override {}
    std::string text;
};
