#pragma once
// The sample rate that a WAV, AIFF (AIFF-C) or FLAC file's header declares, read from the
// header itself: libsndfile refuses some rates that are no rate and turns others into
// one (an AIFF rate of 0 into 1, a NaN into 67108864), and a refusal is to name the rate
// the file really has.
#include <string>

#include "voc/voc_blocks.h"

namespace voxthin {

struct DeclaredRate {
    bool found = false;  // false: not one of these formats, or its header cannot be read
    double rate = 0.0;   // as declared: 0, a NaN or an infinity are kept as such
    std::string kind;    // "a WAV", "an AIFF", "an AIFF-C" or "a FLAC", for the messages
};

DeclaredRate declaredRate(ByteSource& file);

// The value of an 80-bit IEEE 754 extended number, as AIFF stores its rate (big-endian).
double extendedToDouble(const std::uint8_t bytes[10]);

}  // namespace voxthin
