#include "documents/TextFiles.h"

#include "base/Messages.h"
#include "base/RegularFile.h"
#include "base/TextLimits.h"

#include "conversion/LineBreaks.h"
#include "documents/SaveFile.h"
#include "platform/Errors.h"

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QString OpenErrorMessage(const std::string& path) {
    return FromUtf8(messages::OpenError(path));
}

QString CreateErrorMessage(const std::string& path) {
    return FromUtf8(messages::CreateError(path));
}

QString WriteErrorMessage() {
    return FromUtf8(std::string(messages::WriteError()));
}

std::string ReadWholeFile(const std::string& path) {
    // Every character takes at least one byte and a line break two, so a file
    // of more than twice the pane's limit in bytes (and one byte for a final
    // lone CR) can never fit; it is refused before it is read into memory.
    const std::uint64_t limit = 2 * static_cast<std::uint64_t>(kPaneCharacterLimit) + 1;
    FileRead file = ReadRegularFile(path, limit);
    switch (file.status) {
    case ReadStatus::Ok:
        return std::move(file.bytes);
    case ReadStatus::TooLarge:
        throw TextTooLargeError(FromUtf8(messages::FileTooLarge(
            path, file.size, static_cast<std::uint64_t>(kPaneCharacterLimit))));
    case ReadStatus::NotOpened:
    case ReadStatus::NotRegularFile:
    case ReadStatus::ReadFailed:
        break;
    }
    throw FileOpenError(OpenErrorMessage(path));
}

SourceText LoadSourceText(const std::string& path) {
    std::string text = ReadWholeFile(path);
    const TextEncoding encoding = DetectEncoding(text, path);
    UnifyLineBreaksInPlace(text);
    return SourceText{std::move(text), encoding};
}

void SaveTextFile(const std::string& path, std::string_view bytes) {
    SaveTextFile(path, [bytes](const ByteWriter& write) { write(bytes); });
}

void SaveTextFile(const std::string& path, const ByteSource& source,
                  const std::function<std::size_t(int, std::string_view)>& write) {
    switch (SaveFile(path, source, write)) {
    case SaveStatus::Saved:
        return;
    case SaveStatus::NotCreated:
        throw FileCreateError(CreateErrorMessage(path));
    case SaveStatus::WriteFailed:
        throw StreamWriteError(WriteErrorMessage());
    case SaveStatus::WriteFailedPartly:
        throw StreamWriteError(FromUtf8(messages::WriteErrorPartlyWritten(path)));
    }
}
