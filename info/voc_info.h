#pragma once
// What voxthin-info tells about one voice file: its header, every block as the reader
// finds it, the oddities, and the total duration; as lines of text or as one JSON
// document. Pure over a ByteSource.
#include <cstdint>
#include <functional>
#include <string>

#include "voc/voc_blocks.h"
#include "voc/voc_reader.h"

namespace voxthin {

// One block as the report shows it.
struct VocInfoBlock {
    VocPiece piece;
    std::uint64_t samples = 0;  // frames of sound, or samples of silence
    double rate = 0.0;          // of those samples
    double seconds = 0.0;
};

// 3723.5 seconds as "1:02:03.500".
std::string formatDuration(double seconds);

// Reads `file` once and hands its report on `name` to `emit` in pieces as it goes: the
// lines (each ending with a line break), or with `json` one JSON document on one line.
// Returns whether the file has a fault (or is no voice file, or could not be read).
bool reportVocFile(ByteSource& file, const std::string& name, bool json,
                   const std::function<void(const std::string&)>& emit);

}  // namespace voxthin
