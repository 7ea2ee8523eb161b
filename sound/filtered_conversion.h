#pragma once
// The band-limited conversion: a source's sound, at its own rate, through libsoxr to the
// rate of the target, then to 8 or 16-bit samples, streamed in pieces of a fixed size, so
// memory does not grow with the file. Each channel that the source gives has a filter of
// its own. A sound that keeps its rate is not filtered: its samples are only stored in
// the target's bits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/conversion_ui.h"
#include "convert/resample_engine.h"
#include "convert/sample_stream.h"
#include "convert/source_defects.h"
#include "sound/sound_source.h"
#include "voc/voc_format.h"

namespace voxthin {

struct FilteredSettings {
    double targetRate = 0.0;  // samples per second: the rate of the target's time constant
    bool dither = true;       // false: rounded, no dither
    // The target's samples: unsigned 8-bit, or signed 16-bit little-endian.
    unsigned bits = 8;
    // false: the sound keeps the source's rate, and its samples are copied (rounded to
    // the target's bits where they hold more), neither filtered nor dithered.
    bool resample = true;
    // For each channel that the source gives, the offset taken from every sample before
    // the filter (full scale at 1, as measureDcOffsets gives it); empty for none.
    std::vector<float> dcOffsets;
    // Fades of this length at the loud edges of the target's stretches of sound
    // (sound/edge_fades.h), after the filter; 0 for none. `fadeDivisions`: the target's
    // frames before each place where its structure divides the sound.
    unsigned fadeMilliseconds = 0;
    std::vector<std::uint64_t> fadeDivisions;
};

struct FilteredResult {
    EngineOutcome outcome = EngineOutcome::Finished;
    std::uint64_t samplesWritten = 0;  // frames, of settings.bits for each channel
    SourceDefects defects;             // once Finished: what the source's one warning reports
    // Failed in reading or filtering: why, without the source's name; no failure when
    // the writer failed (the writer holds the details).
    Failure failure;
};

// Makes `count` samples fit for the filter: NaN becomes 0, and infinities and other values
// beyond full scale become full scale of their sign, as the 8-bit target would clip them;
// each is counted in `defects`.
void sanitiseSamples(float* samples, std::size_t count, SourceDefects& defects);

// The DC offset of each channel that `source` gives: the mean of its samples over the
// whole sound (made fit as sanitiseSamples makes them), in double precision. Reads the
// source to its end; `keys` stop it (Aborted, Stopped), a failed read fails it with
// `failure` (without the source's name).
struct DcOffsets {
    EngineOutcome outcome = EngineOutcome::Finished;
    std::vector<float> offsets;  // full scale at 1; 0 for a sound of no samples
    Failure failure;
};
DcOffsets measureDcOffsets(SoundSource& source, EscapePoll& keys);

// Converts the whole source into `target` (the samples only, in frames of the channels
// that `source` gives: the caller writes the prefix and completes the target). Shows source bytes
// read on `display` as it goes; `keys` stops it (Aborted). Memory that cannot be had throws
// std::bad_alloc; the caller's unwinding removes what the conversion made.
FilteredResult convertFiltered(SoundSource& source, const FilteredSettings& settings,
                               SampleWriter& target, ConversionDisplay& display, EscapePoll& keys);

}  // namespace voxthin
