#include "TextFiles.h"

#include "Errors.h"
#include "LineBreaks.h"
#include "TRichEdit.h"

#include <QFile>
#include <QIODevice>
#include <QLocale>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor on every way out, exceptions included.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

QString tooLargeMessage(const QString& path, qint64 size) {
    return QStringLiteral("ファイル %1 は大きすぎて開けません（%2 バイト）。開けるのは %3 文字までのテキストです")
        .arg(path)
        .arg(size)
        .arg(QLocale::c().toString(TRichEdit::MaxLength));
}

} // namespace

QString OpenErrorMessage(const QString& path) {
    return QStringLiteral("ファイル %1 は開けません").arg(path);
}

QString CreateErrorMessage(const QString& path) {
    return QStringLiteral("ファイル %1 を作成できません").arg(path);
}

QString WriteErrorMessage() { return QStringLiteral("ストリームへの書き込みに失敗しました"); }

std::string ReadWholeFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK so that opening a named pipe with no writer returns at once;
    // the type check below then refuses it.
    FileDescriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        throw FileOpenError(OpenErrorMessage(path));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw FileOpenError(OpenErrorMessage(path));
    // Every character takes at least one byte and a line break two, so a file
    // of more than twice the pane's limit in bytes can never fit; refuse it
    // before reading it into memory.
    if (info.st_size / 2 > TRichEdit::MaxLength)
        throw TextTooLargeError(tooLargeMessage(path, info.st_size));
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);

    std::string bytes;
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    for (;;) {
        // The file may grow while it is read; take what is there at the end.
        if (filled == bytes.size())
            bytes.resize(bytes.size() + 65536);
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileOpenError(OpenErrorMessage(path));
        }
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
        if (static_cast<qint64>(filled) / 2 > TRichEdit::MaxLength)
            throw TextTooLargeError(tooLargeMessage(path, static_cast<qint64>(filled)));
    }
    bytes.resize(filled);
    return bytes;
}

std::string LoadSourceText(const QString& path) { return UnifyLineBreaks(ReadWholeFile(path)); }

void WriteAll(QIODevice& device, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const qint64 chunk = device.write(bytes.data() + written,
                                          static_cast<qint64>(bytes.size() - written));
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
