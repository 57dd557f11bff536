#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Every message that the user reads, in one place, as UTF-8. A path is given
// as the bytes the system knows it by and shown as ShownPath shows it;
// nothing in it is read as a placeholder.
namespace messages {

// After a strip that met an opening mark with no closing mark after it.
inline constexpr std::string_view kUnclosedMark =
    "タグが閉じられていません\nソースに問題があります";
inline constexpr std::string_view kUnclosedMarkCaption = "情報";

// Warnings of the Aozora Bunko clean-up about gaiji notes ("※［＃…］") whose
// character it could not tell. The note stays in the text as it was, or with
// the geta option becomes "〓".
inline constexpr std::string_view kGaijiWithoutCode =
    "外字注記に文字コードがないため、そのまま残しました";
inline constexpr std::string_view kGaijiWithoutCodeGeta =
    "外字注記に文字コードがないため、〓に置き換えました";
// A JIS X 0213 code (plane-row-cell) at which the table has no character.
std::string GaijiCodeNotInTable(int plane, int row, int cell);
// A "U+..." that names no character (a surrogate, past U+10FFFF, or a control).
std::string GaijiNotACharacter(char32_t codePoint);

// The reader's text of an HTML page: bytes that are no character of the
// page's encoding, read as U+FFFD; a page that the parser gave up on before
// its end, whose text is then incomplete.
inline constexpr std::string_view kBytesNotCharacters =
    "文字にならないバイトを U+FFFD に置き換えました";
inline constexpr std::string_view kPageNotParsed = "HTML を最後まで解析できませんでした";

std::string OpenError(std::string_view path);
std::string CreateError(std::string_view path);
std::string_view WriteError();
// A file that had to be written where it lies, since no new file could take
// its place, and that a failed write has left partly rewritten.
std::string WriteErrorPartlyWritten(std::string_view path);
std::string_view OutOfMemory();

// A file that could not fit a pane, refused before it was read whole.
std::string FileTooLarge(std::string_view path, std::uint64_t bytes, std::uint64_t characterLimit);
// A text that would take more characters than a pane holds.
std::string TextTooLarge(std::uint64_t characters, std::uint64_t limit);
std::string PasteTooLarge(std::uint64_t characters, std::uint64_t limit);

// The stages of long work, as the progress window names them, and its word
// for the wait after Cancel until the stage in hand lets go.
inline constexpr std::string_view kStageReading = "ファイルを読み込んでいます";
inline constexpr std::string_view kStageShowing = "テキストを表示しています";
inline constexpr std::string_view kStageTakingSource = "ソースを読み取っています";
inline constexpr std::string_view kStageConverting = "変換しています";
inline constexpr std::string_view kStageSaving = "ファイルに書き込んでいます";
inline constexpr std::string_view kStageCancelling = "取り消しています";

// 1234567 as "1,234,567".
std::string GroupDigits(std::uint64_t number);

} // namespace messages
