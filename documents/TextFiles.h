#pragma once

#include "base/TextEncoding.h"
#include "documents/SaveFile.h"

#include <QString>

#include <string>
#include <string_view>

// Reading a source file and writing a result, with the messages the user sees
// when either fails. Paths are file names as the system gives them, any
// bytes; messages show them readably.

// The whole file, as it is on disk. Only a regular file is read: a folder, a
// named pipe or a device is refused at once rather than blocking the window.
// Throws FileOpenError ("ファイル %s は開けません") when the file cannot be
// opened or read to its end, and TextTooLargeError when it could not fit a pane.
std::string ReadWholeFile(const std::string& path);

// A file as the source pane takes it.
struct SourceText {
    std::string text;      // every line break a CR LF, NUL bytes dropped, no other change
    TextEncoding encoding; // decided once, from the file's bytes and name (DetectEncoding)
};

SourceText LoadSourceText(const std::string& path);

// Saves `bytes` as the file at `path` the way SaveFile does. Throws
// FileCreateError ("ファイル %s を作成できません") when nothing could be
// written, and StreamWriteError when a write failed, whose message also says
// so when the file was left partly rewritten.
void SaveTextFile(const std::string& path, std::string_view bytes);
// The same for bytes that come in pieces (SaveFile.h), written as they come
// (by `write`, when a test hands in a writer that fails).
void SaveTextFile(const std::string& path, const ByteSource& source,
                  const std::function<std::size_t(int, std::string_view)>& write = {});

QString OpenErrorMessage(const std::string& path);
QString CreateErrorMessage(const std::string& path);
QString WriteErrorMessage();
