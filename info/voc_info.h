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

#include "info/voc_picture.h"
#include "readers/voc_readers.h"
#include "voc/voc_blocks.h"
#include "voc/voc_survey.h"

namespace voxthin {

struct InfoOptions {
    bool json = false;
    bool everyBlock = false;  // one line for every block, not for each run of alike ones
    // The readers that a voice file is judged for (readers/voc_readers.h), in this order:
    // one line each (one object each in the JSON), after the totals.
    std::vector<KnownReader> readers;
};

// A text of a file as the inspector shows it: valid UTF-8 as it is, control characters
// (C0, DEL and C1, each of their bytes) and bytes that are no UTF-8 as \xNN, so that no
// text can move the cursor, garble the terminal or break a picture's XML.
std::string printableText(const std::string& bytes);

// `value` as the printf `format` (of one double) gives it: "%.3f Hz" of 11025 as
// "11025.000 Hz".
std::string formatNumber(const char* format, double value);

// 3723.5 seconds as "1:02:03.500".
std::string formatDuration(double seconds);

// What a report found that the picture of the file is drawn from: a voice file's survey
// (of another file, one that says it is none) and where its sound blocks begin.
struct ReportFindings {
    VocSurvey survey;
    BlockStarts blocks;
};

// Reads `file` once and hands its report on `name` to `emit` in pieces as it goes: the
// lines (each ending with a line break), or one JSON document on one line. Returns
// whether the file has a fault, is no sound file or could not be read, or one of the
// readers asked for would not play it whole (a file that is no voice file they do not
// play as one). `findings`, when given, receives what the walk found for a picture.
bool reportSourceFile(ByteSource& file, const std::string& name, const InfoOptions& options,
                      const std::function<void(const std::string&)>& emit,
                      ReportFindings* findings = nullptr);

}  // namespace voxthin
