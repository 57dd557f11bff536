#pragma once

#include "base/TextEncoding.h"

#include <QString>

#include <string>
#include <string_view>

class QIODevice;

// Reading a source file and writing a result, with the messages the user sees
// when either fails. Paths are local file names as the platform gives them.

// The whole file, as it is on disk. Only a regular file is read: a folder, a
// named pipe or a device is refused at once rather than blocking the window.
// Throws FileOpenError ("ファイル %s は開けません") when the file cannot be
// opened or read to its end, and TextTooLargeError when it could not fit a pane.
std::string ReadWholeFile(const QString& path);

// A file as the source pane takes it.
struct SourceText {
    std::string text;      // every line break a CR LF, NUL bytes dropped, no other change
    TextEncoding encoding; // decided once, from the file's bytes and name (DetectEncoding)
};

SourceText LoadSourceText(const QString& path);

// Writes every byte or throws StreamWriteError.
void WriteAll(QIODevice& device, std::string_view bytes);

// Replaces the file at `path` with `bytes`, atomically: the old file stays whole
// unless every byte reached the new one. Throws FileCreateError
// ("ファイル %s を作成できません") or StreamWriteError.
void SaveTextFile(const QString& path, std::string_view bytes);

QString OpenErrorMessage(const QString& path);
QString CreateErrorMessage(const QString& path);
QString WriteErrorMessage();
