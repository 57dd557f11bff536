#include "documents/SaveFile.h"

#include <cstdint>

SaveStatus SaveFile(const std::string& path, std::string_view bytes) {
    return SaveFile(path, [bytes](const ByteWriter& write) { write(bytes); });
}

SaveStatus SaveFile(const std::string& path, const ByteSource& source,
                    const std::function<std::size_t(int, std::string_view)>& write) {
    WriteOptions options;
    options.write = write;
    SafeWrite file(path, options);
    if (file.WritesInPlace()) {
        std::uint64_t size = 0;
        source([&size](std::string_view piece) {
            size += piece.size();
            return true;
        });
        file.Reserve(size);
    }
    if (!file.OpenFailure())
        source([&file](std::string_view piece) { return file.Write(piece); });
    switch (file.Commit().status) {
    case WriteStatus::Written:
        return SaveStatus::Saved;
    case WriteStatus::Exists:
    case WriteStatus::NotCreated:
        return SaveStatus::NotCreated;
    case WriteStatus::WriteFailed:
        return SaveStatus::WriteFailed;
    case WriteStatus::WriteFailedPartly:
        return SaveStatus::WriteFailedPartly;
    }
    return SaveStatus::WriteFailed;
}
