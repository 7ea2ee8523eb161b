#pragma once
// What voxthin-info tells about one voice file: its header, every block as the reader
// finds it, the oddities, and the total duration; as lines of text or as one JSON
// document. Pure over a ByteSource.
#include <cstdint>
#include <string>
#include <vector>

#include "convert/voc_blocks.h"
#include "convert/voc_reader.h"

namespace voxthin {

struct VocInfoBlock {
    VocPiece piece;
    std::uint64_t samples = 0;  // frames of sound, or samples of silence
    double rate = 0.0;          // of those samples
    double seconds = 0.0;
};

struct VocInfo {
    VocHeader header;
    std::vector<VocInfoBlock> blocks;
    std::int64_t terminator = -1;  // offset of the terminator, -1 without one
    std::vector<VocOddityNote> oddities;
    std::uint64_t oddityCount = 0;
    bool faulty = false;
    double seconds = 0.0;  // sound and silence as stored: a repeated part counted once
};

VocInfo inspectVocFile(ByteSource& file);

// 3723.5 seconds as "1:02:03.500".
std::string formatDuration(double seconds);

// The lines of the report on `name`, each ending with a line break.
std::string describeVocInfo(const std::string& name, const VocInfo& info);
// One JSON document on one line, ending with a line break.
std::string vocInfoJson(const std::string& name, const VocInfo& info);

}  // namespace voxthin
