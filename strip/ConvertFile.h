#pragma once

#include "strip/ConvertText.h"
#include "strip/Finding.h"
#include "strip/Sink.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One input converted into one output: the one call that reads texts. It
// chooses how to read inside. A small file, an archive's member and a text
// whose step needs it whole (ConversionStep::CarriedOverPieceEnd) are
// converted whole; a large file, standard input and a pipe are read in pieces
// that end after a line break, through one buffer a piece, so that a large
// text costs no more memory than a small one. The pieces are converted on a
// few threads, each as if no mark were open before it, and handed on in
// order; the text from a mark still open at a piece's end is held back, and
// the pieces after it are searched only for its close. So the result is byte
// for byte the one of the whole text.

struct Input {
    enum class Kind {
        Path,          // a file, or a pipe or device, named on the command line
        StandardInput, // "-"
        Bytes,         // bytes in memory: an archive's member
    };
    Kind kind = Kind::Path;
    std::string path;       // Path: the name as given
    std::string_view bytes; // Bytes
    std::string fileName;   // the name the extension rules read; empty for standard input
};

struct ReadingSettings {
    unsigned pieceThreads = 0; // threads for the pieces of one text; 0 or 1: the caller's own
    // 256 KB: a piece and what is made of it stay in the second-level cache,
    // and the pages of its buffers are touched a quarter as often.
    std::size_t pieceSize = std::size_t{256} << 10;
    // A regular file this large is read in pieces.
    std::uint64_t piecesFrom = std::uint64_t{4} << 20;
    // Where the bytes read are counted as they are read, for the progress
    // line: each byte once, however often it is read; by the end of its
    // conversion a regular file has counted its size, read through or not.
    std::atomic<std::uint64_t>* bytesRead = nullptr;
};

struct FileOutcome {
    std::vector<Finding> findings; // places in the whole text, in its order
    bool converted = false;        // else what went to the sink is of no use
    std::uint64_t bytes = 0;       // bytes counted, as bytesRead counts them
};

FileOutcome ConvertFile(const Input& input, const TextSettings& settings, Sink& sink,
                        const ReadingSettings& reading = {});
