#include "documents/TextFiles.h"

#include "base/Messages.h"
#include "base/RegularFile.h"
#include "base/TextLimits.h"

#include "conversion/LineBreaks.h"
#include "platform/Errors.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QString OpenErrorMessage(const QString& path) {
    return fromUtf8(messages::OpenError(path.toStdString()));
}

QString CreateErrorMessage(const QString& path) {
    return fromUtf8(messages::CreateError(path.toStdString()));
}

QString WriteErrorMessage() {
    return fromUtf8(std::string(messages::WriteError()));
}

std::string ReadWholeFile(const QString& path) {
    // Every character takes at least one byte and a line break two, so a file
    // of more than twice the pane's limit in bytes (and one byte for a final
    // lone CR) can never fit; it is refused before it is read into memory.
    const std::uint64_t limit = 2 * static_cast<std::uint64_t>(kPaneCharacterLimit) + 1;
    FileRead file = ReadRegularFile(QFile::encodeName(path).toStdString(), limit);
    switch (file.status) {
    case ReadStatus::Ok:
        return std::move(file.bytes);
    case ReadStatus::TooLarge:
        throw TextTooLargeError(fromUtf8(messages::FileTooLarge(
            path.toStdString(), file.size, static_cast<std::uint64_t>(kPaneCharacterLimit))));
    case ReadStatus::NotOpened:
    case ReadStatus::NotRegularFile:
    case ReadStatus::ReadFailed:
        break;
    }
    throw FileOpenError(OpenErrorMessage(path));
}

SourceText LoadSourceText(const QString& path) {
    const std::string bytes = ReadWholeFile(path);
    const TextEncoding encoding = DetectEncoding(bytes, QFile::encodeName(path).toStdString());
    return SourceText{UnifyLineBreaks(bytes), encoding};
}

void WriteAll(QIODevice& device, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const qint64 chunk =
            device.write(bytes.data() + written, static_cast<qint64>(bytes.size() - written));
        if (chunk <= 0)
            throw StreamWriteError(WriteErrorMessage());
        written += static_cast<size_t>(chunk);
    }
}

void SaveTextFile(const QString& path, std::string_view bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileCreateError(CreateErrorMessage(path));
    // On a failed write the QSaveFile goes out of scope uncommitted, which
    // removes its temporary file and leaves the old file as it was.
    WriteAll(file, bytes);
    // commit() flushes, syncs and renames: a full disk often shows only here.
    if (!file.commit())
        throw StreamWriteError(WriteErrorMessage());
}
