#pragma once

#include "strip/TextOutput.h"
#include "strip/TextPipeline.h"

#include <cstddef>
#include <optional>
#include <string_view>

// Converting a large file piece by piece through one buffer, instead of
// mapping or reading it whole. On a virtual machine every page of memory that
// a process touches for the first time can cost more than the conversion of
// its bytes; reading pieces into a buffer that is used again and again
// touches few pages however large the file.
//
// Pieces end after a line break, where the line-break normalisation holds no
// state, and where a code page 932 text can be moved to UTF-8 piece by piece. A strip that meets an
// opening mark not closed in its piece hands on nothing from that mark on; the next piece starts at
// the mark. So the result is byte for byte the one of the whole text.

// Whether `settings` allow this: one step that can run piecewise. Whether the
// text's encoding allows it too is known once its first piece is read.
bool CanConvertPiecewise(const TextSettings& settings);

// Converts the file open at `fd` (positioned at its start) into `output`.
// The encoding is decided from the first piece when it can be. A text whose
// first piece is all ASCII or valid UTF-8 needs the whole text for that; it
// is converted as UTF-8 while it stays so, and when a later piece shows it is
// not, the output is restarted and the file read again as code page 932. An
// output that cannot restart gets nothing then, nor when the step cannot run
// piecewise in the text's encodings; the result is empty and the caller
// converts the whole file. A read error is reported as the outcome's error.
// A step that carries nothing from piece to piece has its pieces converted on
// up to `workers` threads at once, and handed on in order.
std::optional<TextOutcome> ConvertPiecewise(int fd, std::string_view fileName,
                                            const TextSettings& settings, TextOutput& output,
                                            unsigned workers = 1,
                                            std::size_t pieceSize = std::size_t{1} << 20);
