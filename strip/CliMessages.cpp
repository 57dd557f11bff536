#include "strip/CliMessages.h"

#include "base/Messages.h"
#include "base/ShownPath.h"

#include <cstdio>
#include <cstring>

namespace cli {

std::string ShownName(std::string_view name) {
    return name == "-" ? std::string(name) : ShownPath(name, ControlCharacters::Escaped);
}

std::string Utf16Refused() {
    return "UTF-16 is not supported; convert it with iconv";
}

std::string UnclosedMarkWarning() {
    // The window shows the text on two lines; a diagnostic keeps to one.
    std::string text(messages::kUnclosedMark);
    const std::size_t lineFeed = text.find('\n');
    // Only the first line feed is replaced; without this check, replace would throw on npos.
    if (lineFeed != std::string::npos)
        text.replace(lineFeed, 1, " / ");
    return text;
}

// Every value but Utf8 is named code page 932, so a further encoding needs its own case.
std::string EncodingName(TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? "UTF-8" : "code page 932";
}

namespace {

std::string Hex(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) {
        char buffer[8];
        // The cast keeps bytes from 0x80 up from being sign-extended: 0x82 0xA0 would otherwise
        // print as 0xFFFFFF82 and so on, cut off by the buffer.
        std::snprintf(buffer, sizeof buffer, "%s0x%02X", text.empty() ? "" : " ",
                      static_cast<unsigned char>(byte));
        text += buffer;
    }
    return text;
}

std::string CodePoint(char32_t c) {
    char buffer[16];
    // Four digits are a minimum: 0xE9 gives U+00E9, 0x1F600 gives U+1F600.
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

} // namespace

std::string ConversionFaultMessage(const ConversionFault& fault, TextEncoding from,
                                   TextEncoding to) {
    if (fault.character)
        return CodePoint(*fault.character) + " cannot be written in " + EncodingName(to) +
               " (--replace puts " + (to == TextEncoding::Utf8 ? "U+FFFD" : "\"?\"") +
               " in its place)";
    // Without a character the fault lies in the source bytes, so `from` is named too.
    return (fault.bytes.size() == 1 ? "byte " : "bytes ") + Hex(fault.bytes) + " " +
           (fault.bytes.size() == 1 ? "is" : "are") + " no character of " + EncodingName(from) +
           " and cannot be written in " + EncodingName(to) + " (--replace puts " +
           (to == TextEncoding::Utf8 ? "U+FFFD" : "\"?\"") +
           (fault.bytes.size() == 1 ? " in its place)" : " in their place)");
}

// "The first here" holds because AddShifted adds later counts to the earliest finding and keeps
// its place: 2 and then 3 become 5.
std::string ReplacedMessage(std::uint64_t count, TextEncoding to) {
    return messages::GroupDigits(count) + (count == 1 ? " character" : " characters") + " that " +
           EncodingName(to) + " cannot hold replaced by " +
           (to == TextEncoding::Utf8 ? "U+FFFD" : "\"?\"") + ", the first here";
}

std::string BytesReadAsReplacement(std::uint64_t count, TextEncoding encoding) {
    return messages::GroupDigits(count) + (count == 1 ? " byte that is" : " bytes that are") +
           " no character of " + EncodingName(encoding) + " read as U+FFFD";
}

std::string NotUtf8Message(TextEncoding readAs) {
    if (readAs == TextEncoding::Cp932)
        return "not UTF-8 from here on, so the text is read as code page 932 (--encoding utf-8 "
               "reads it as UTF-8)";
    return "not UTF-8 from here on; read as UTF-8 all the same, as the text before it, which "
           "has gone out already";
}

std::string SystemError(std::string_view what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

std::string NoTextInArchive() {
    return "the archive holds no .txt, .htm or .html member; nothing was written for it";
}

std::string BothWrittenTo(std::string_view first, std::string_view second,
                          std::string_view output) {
    return ShownName(first) + " and " + ShownName(second) + " would both be written to " +
           ShownName(output);
}

std::string OutputIsAFolder(std::string_view output) {
    return ShownName(output) + ": is a folder; -d DIR writes results into a folder";
}

std::string FileWhereFolderIs(std::string_view file, std::string_view output,
                              std::string_view inFolder) {
    return ShownName(file) + " would be written to " + ShownName(output) + ", which " +
           ShownName(inFolder) + " needs as a folder";
}

std::string SameFileMessage(std::string_view output) {
    // Written while it is read, the text would be lost or grow without end.
    return "is the same file as " +
           (output.empty() ? std::string("standard output") : "the output " + ShownName(output)) +
           "; not converted";
}

std::string Summary(std::uint64_t files, std::uint64_t bytes, std::uint64_t warnings,
                    std::uint64_t failures, std::uint64_t skipped, double seconds) {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", seconds);
    // Zero takes the plural: "1 file, 512 bytes, 0 warnings, 0 failures, 0.50 s".
    return messages::GroupDigits(files) + (files == 1 ? " file, " : " files, ") +
           messages::GroupDigits(bytes) + (bytes == 1 ? " byte, " : " bytes, ") +
           messages::GroupDigits(warnings) + (warnings == 1 ? " warning, " : " warnings, ") +
           messages::GroupDigits(failures) + (failures == 1 ? " failure, " : " failures, ") +
           (skipped > 0 ? messages::GroupDigits(skipped) + " skipped (there already), " : "") +
           time;
}

} // namespace cli
