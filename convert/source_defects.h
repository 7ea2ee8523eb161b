#pragma once
// What a conversion found wrong with its source and converted anyway, which the file's
// one warning reports: a source that holds fewer samples than its header declares (cut
// short, or damaged part of the way), and float samples that are no number or lie beyond
// full scale. The sound that is there is converted; nothing of this fails a conversion.
#include <cstdint>
#include <vector>

#include "voc/voc_reader.h"

namespace voxthin {

struct SourceDefects {
    std::uint64_t samplesFound = 0;     // mono samples the source held, all converted
    std::uint64_t samplesDeclared = 0;  // as its header says; 0 when it says nothing
    bool damaged = false;               // decoding stopped at damaged data
    std::uint64_t notANumber = 0;       // NaN samples, taken as silence
    std::uint64_t beyondFullScale = 0;  // infinite or beyond -1 .. 1, clipped to full scale
    std::uint64_t clipped = 0;          // target samples clipped at the limits of 8 bits
    // Whatever else odd about a voice file did not stop the conversion, in the order met.
    std::vector<VocOddityNote> notes;

    bool cutShort() const { return samplesDeclared > samplesFound; }
    bool any() const {
        return cutShort() || damaged || notANumber > 0 || beyondFullScale > 0 || clipped > 0 ||
               !notes.empty();
    }
};

}  // namespace voxthin
