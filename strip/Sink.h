#pragma once

#include "conversion/Markup.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <sys/uio.h>
#include <vector>

// Where a converted text goes, stretch by stretch: a file, standard output,
// a pipe, a device or memory; a sink knows nothing of texts. A stretch may
// point into the input or into a text that lives only while the conversion
// runs, so a sink must have taken every stretch when Finish returns. Finish
// may be called after each part of a text.
class Sink : public KeptStretches {
  public:
    virtual void Finish() = 0;
    // Whether Restart can take back what was handed on, as a file can be
    // emptied and a pipe cannot.
    virtual bool CanRestart() const { return false; }
    // Drops everything handed on so far, to start again; false when it
    // cannot, with errno telling why.
    virtual bool Restart() { return false; }

  protected:
    ~Sink() = default;
};

// Asks a pipe to hold a megabyte rather than the system's 64 KB, so that the
// programs at its two ends take turns far less often. A descriptor that is no
// pipe, or holds that much already, is left alone; a refusal (a limit set
// lower, a system without the call) changes nothing.
void WidenPipe(int fd);

// Writes to a file descriptor with writev, many stretches a call. A long
// stretch goes straight from where it lies; short ones (a text with a tag
// every few bytes has millions) are gathered into one small buffer first, so
// that the system is not handed each of them on its own. After a failed write
// the rest is dropped and Failed() tells errno.
class DescriptorSink final : public Sink {
  public:
    // `restartable`: the descriptor is a regular file of this output's own,
    // which Restart empties. A pipe is widened (WidenPipe).
    explicit DescriptorSink(int fd, bool restartable = false);
    void Keep(std::string_view stretch) override;
    void Finish() override;
    bool CanRestart() const override { return restartable_; }
    bool Restart() override;
    bool Failed() const { return error_ != 0; }
    int Error() const { return error_; }

  private:
    void Flush();

    int fd_;
    bool restartable_;
    int error_ = 0;
    std::vector<iovec> pending_;
    // Made without clearing: only what Keep copied in is ever written out.
    std::unique_ptr<char[]> gathered_;
    std::size_t gatheredSize_ = 0;
};

// Hands a text on to another output with each CR LF line break as LF alone
// (--lf). A CR at the end of a stretch is held until the next shows whether
// an LF follows it.
class LineFeedSink final : public Sink {
  public:
    explicit LineFeedSink(Sink& inner) : inner_(inner) {}
    void Keep(std::string_view stretch) override;
    void Finish() override;
    bool CanRestart() const override { return inner_.CanRestart(); }
    bool Restart() override;

  private:
    Sink& inner_;
    bool heldReturn_ = false;
};

// Gathers the text in memory.
class StringSink final : public Sink {
  public:
    void Keep(std::string_view stretch) override { text.append(stretch); }
    void Finish() override {}
    std::string text;
};
