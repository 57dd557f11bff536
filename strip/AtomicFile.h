#pragma once

#include <optional>
#include <string>
#include <string_view>

// Writing an output file so that it is either whole or not there: the bytes go
// to a new temporary file beside it, which is renamed onto the name only once
// every byte is written. On any failure the temporary file is removed and a
// file that stood under the name is left as it was.

enum class ExistingFile {
    Keep,    // a file already under the name is an error, and stays
    Replace, // it is replaced
};

enum class Durability {
    Cached, // the rename happens once the system has taken the bytes
    Synced, // the bytes reach the disk before the rename (slower)
};

struct WriteFailure {
    std::string reason;
};

// One output file being written. The bytes go to Descriptor(); Commit puts
// the file under its name. Until then, and when the object goes away without
// a commit, the name is untouched and the temporary file is removed.
class AtomicFile {
  public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Why the temporary file could not be made, if it could not.
    const std::optional<WriteFailure>& CreationFailure() const { return creationFailure_; }
    int Descriptor() const { return fd_; }
    // `writeError` is an errno value from writing to Descriptor(), or 0.
    std::optional<WriteFailure> Commit(int writeError, ExistingFile existing,
                                       Durability durability);

  private:
    void Discard();

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    void* slot_ = nullptr;
    std::optional<WriteFailure> creationFailure_;
};

// Removes the temporary files still open when the program is stopped by a
// signal (SIGINT, SIGTERM, SIGHUP), then lets the signal end the program.
void RemoveTemporaryFilesOnSignals();
