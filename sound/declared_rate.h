#pragma once
// The sample rate that a WAV, AIFF (AIFF-C) or FLAC file's header declares, read from the
// header itself: libsndfile refuses some rates that are no rate and turns others into
// one (an AIFF rate of 0 into 1, a NaN into 67108864), and a refusal is to name the rate
// the file really has. The header says too whether its writer knew the length: one
// written into a pipe cannot go back to put it there.
#include "sound/sound_source.h"
#include "voc/voc_blocks.h"

namespace voxthin {

struct DeclaredRate {
    bool found = false;  // false: not one of these formats, or its header cannot be read
    double rate = 0.0;   // as declared: 0, a NaN or an infinity are kept as such
    SoundFileFormat format = SoundFileFormat::Other;
    // The length fields hold what a writer puts there before the length is known: 0,
    // 0xFFFFFFFF, or (SoX) a size near 2 GiB in a file far shorter; a FLAC file's total
    // of 0 samples.
    bool lengthUnknown = false;
};

DeclaredRate declaredRate(ByteSource& file);

// The value of an 80-bit IEEE 754 extended number, as AIFF stores its rate (big-endian).
double extendedToDouble(const std::uint8_t bytes[10]);

}  // namespace voxthin
