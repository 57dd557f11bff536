#include "base/Messages.h"

#include "base/ShownPath.h"
#include <cstdio>

namespace messages {

std::string GaijiCodeNotInTable(int plane, int row, int cell) {
    return "外字注記の面区点番号 " + std::to_string(plane) + "-" + std::to_string(row) + "-" +
           std::to_string(cell) + " に当たる文字がないため、そのまま残しました";
}

std::string GaijiNotACharacter(char32_t codePoint) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(codePoint));
    return std::string("外字注記の ") + hex + " は文字ではないため、そのまま残しました";
}

std::string OverwriteQuestion(std::string_view path) {
    return ShownPath(path) + " は既に存在します。上書きしますか?";
}

std::string OpenError(std::string_view path) {
    return "ファイル " + ShownPath(path) + " は開けません";
}

std::string CreateError(std::string_view path) {
    return "ファイル " + ShownPath(path) + " を作成できません";
}

std::string_view WriteError() {
    return "ストリームへの書き込みに失敗しました";
}

std::string WriteErrorPartlyWritten(std::string_view path) {
    return std::string(WriteError()) + "。ファイル " + ShownPath(path) +
           " は途中まで書き換えられています";
}

std::string_view OutOfMemory() {
    return "メモリが不足しています";
}

std::string FileTooLarge(std::string_view path, std::uint64_t bytes, std::uint64_t characterLimit) {
    return "ファイル " + ShownPath(path) + " は大きすぎて開けません（" + GroupDigits(bytes) +
           " バイト）。開けるのは " + GroupDigits(characterLimit) + " 文字までのテキストです";
}

std::string TextTooLarge(std::uint64_t characters, std::uint64_t limit) {
    return "テキストが大きすぎます（" + GroupDigits(characters) + " 文字）。このペインに入るのは " +
           GroupDigits(limit) + " 文字までです";
}

std::string PasteTooLarge(std::uint64_t characters, std::uint64_t limit) {
    return "貼り付けるテキストが大きすぎます（" + GroupDigits(characters) +
           " 文字）。このペインに入るのは " + GroupDigits(limit) + " 文字までです";
}

std::string GroupDigits(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

} // namespace messages
