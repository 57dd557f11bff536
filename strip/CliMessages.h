#pragma once

#include "base/EncodingConversion.h"
#include "base/TextEncoding.h"

#include <cstdint>
#include <string>
#include <string_view>

// The texts that wendrix-strip writes on standard error, in one place. The
// unclosed-mark text is the window's own; the rest follow the conventions of
// command-line tools, in English.
namespace cli {

// A file's name as a message line shows it: as the window shows it, with
// control characters escaped, so that a name cannot forge a line; "-" for
// standard input.
std::string ShownName(std::string_view name);

std::string UnclosedMarkWarning();

std::string EncodingName(TextEncoding encoding);

// A text that starts with a UTF-16 byte order mark, refused.
std::string Utf16Refused();

// A character or bytes that could not go from `from` to `to`.
std::string ConversionFaultMessage(const ConversionFault& fault, TextEncoding from,
                                   TextEncoding to);
std::string ReplacedMessage(std::uint64_t count, TextEncoding to);
// `count` bytes of a page that are no character of `encoding`, read as U+FFFD.
std::string BytesReadAsReplacement(std::uint64_t count, TextEncoding encoding);
// The first byte that is not UTF-8 in a text that looked so, read as `readAs`.
std::string NotUtf8Message(TextEncoding readAs);

std::string SystemError(std::string_view what, int error);

// An archive that holds nothing to convert.
std::string NoTextInArchive();

// Command lines that cannot be carried out, names shown by ShownName.
std::string BothWrittenTo(std::string_view first, std::string_view second, std::string_view output);
std::string OutputIsAFolder(std::string_view output);
// `file` would be written to `output`, which `inFolder` needs as a folder.
std::string FileWhereFolderIs(std::string_view file, std::string_view output,
                              std::string_view inFolder);

// An input that is the file its result would go to: `output` as shown, or
// standard output when empty.
std::string SameFileMessage(std::string_view output);

// `skipped`: outputs there already, left alone (--no-clobber); named only when
// there are any.
std::string Summary(std::uint64_t files, std::uint64_t bytes, std::uint64_t warnings,
                    std::uint64_t failures, std::uint64_t skipped, double seconds);

} // namespace cli
