#pragma once
// Which way converts a source, from what the voice-file reader finds in it: the exact
// way takes 8-bit mono sound blocks of one time constant (types 1 and 2), which it joins;
// every other sound (16-bit, stereo, new-format blocks, files of other formats) only the
// band-limited way converts. The full-screen program converts whatever it is given; the
// batch converter asks first.
#include <cstdint>

#include "voc/voc_blocks.h"
#include "voc/voc_format.h"

namespace voxthin {

enum class VocSourceKind {
    EightBitSound,  // 8-bit mono sound blocks with time constants, and the blocks around
    NotVoiceFile,   // no "Creative Voice File" and 0x1A at the start
    OtherSound,     // sound the exact way does not read: 16-bit, stereo, new-format, none
    PackedSamples,  // packed sound (ADPCM, A-law, mu-law)
};

struct VocSourceSurvey {
    VocSourceKind kind = VocSourceKind::NotVoiceFile;
    // Whether the file begins as a single-block file does: a 26-byte header and an
    // unpacked 8-bit sound block, whose first 32 bytes a target can copy.
    bool standardPrefix = false;
    // The time constant of the first sound block: EightBitSound only.
    TimeConstant firstTimeConstant = 0;
    bool readFailed = false;  // the file could not be read; the rest means nothing
};

VocSourceSurvey surveyVocSource(ByteSource& file);

}  // namespace voxthin
