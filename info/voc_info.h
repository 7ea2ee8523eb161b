#pragma once
// What voxthin-info tells about one source, as lines of text or as one JSON document: of
// a voice file its header, its blocks as the reader finds them (runs of alike sound
// blocks in one line unless every block is asked for), the oddities, its totals and its
// duration, a repeated part counted as often as it plays; of a WAV, AIFF or FLAC file
// its format, rate, channels, bits, frames, duration, cue points and loops. These are
// the inspector's words, built on words/source_words.h. Pure over a ByteSource.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "readers/voc_readers.h"
#include "voc/voc_blocks.h"

namespace voxthin {

struct InfoOptions {
    bool json = false;
    bool everyBlock = false;  // one line for every block, not for each run of alike ones
    // The readers that a voice file is judged for (readers/voc_readers.h), in this order:
    // one line each (one object each in the JSON), after the totals.
    std::vector<KnownReader> readers;
};

// 3723.5 seconds as "1:02:03.500".
std::string formatDuration(double seconds);

// Reads `file` once and hands its report on `name` to `emit` in pieces as it goes: the
// lines (each ending with a line break), or one JSON document on one line. Returns
// whether the file has a fault, is no sound file or could not be read, or one of the
// readers asked for would not play it whole (a file that is no voice file they do not
// play as one).
bool reportSourceFile(ByteSource& file, const std::string& name, const InfoOptions& options,
                      const std::function<void(const std::string&)>& emit);

}  // namespace voxthin
