#include "strip/AtomicFile.h"

#include "strip/CliMessages.h"

#include <sys/stat.h>

namespace {

std::string Reason(const WriteResult& result) {
    switch (result.status) {
    case WriteStatus::Written:
        break;
    case WriteStatus::Exists:
        return "exists already (--force replaces it)";
    case WriteStatus::NotCreated:
        return cli::SystemError("cannot create", result.error);
    case WriteStatus::WriteFailed:
        return cli::SystemError("cannot write", result.error);
    case WriteStatus::WriteFailedPartly:
        return cli::SystemError("cannot write", result.error) +
               " (the file was rewritten where it lies and is left partly written)";
    }
    return {};
}

} // namespace

namespace {

// A named pipe without a reader is waited for, as a shell's redirection waits.
WriteOptions OptionsFor(ExistingFile existing, Durability durability) {
    WriteOptions options;
    options.existing = existing;
    options.durability = durability;
    options.waitForReader = true;
    return options;
}

} // namespace

AtomicFile::AtomicFile(std::string path, ExistingFile existing, Durability durability)
    : file_(std::move(path), OptionsFor(existing, durability)) {
    if (file_.OpenFailure())
        creationFailure_ = WriteFailure{Reason(*file_.OpenFailure())};
}

bool AtomicFile::Restartable() const {
    struct stat info {};
    return ::fstat(file_.Descriptor(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<WriteFailure> AtomicFile::Commit(int writeError) {
    const WriteResult result = file_.Commit(writeError);
    if (result.Ok())
        return std::nullopt;
    return WriteFailure{Reason(result)};
}
