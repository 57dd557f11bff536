#pragma once

#include "base/SafeWrite.h"

#include <optional>
#include <string>

// An output file of wendrix-strip, written by the one safe write
// (base/SafeWrite.h): whole or not there, a file that stood under the name
// left as it was on any failure, a named pipe or a device written into, with
// failures said as the command line says them.

struct WriteFailure {
    std::string reason;
};

// One output file being written. The bytes go to Descriptor(); Commit puts
// the file under its name. Until then, and when the object goes away without
// a commit, the name is untouched and the temporary file is removed.
class AtomicFile {
  public:
    AtomicFile(std::string path, ExistingFile existing, Durability durability);

    // Why the file cannot be written, if it cannot.
    const std::optional<WriteFailure>& CreationFailure() const { return creationFailure_; }
    int Descriptor() const { return file_.Descriptor(); }
    // The descriptor is a regular file, which may be emptied and written
    // again (not a named pipe or a device).
    bool Restartable() const;
    // `writeError` is an errno value from writing to Descriptor(), or 0.
    std::optional<WriteFailure> Commit(int writeError);

  private:
    SafeWrite file_;
    std::optional<WriteFailure> creationFailure_;
};
