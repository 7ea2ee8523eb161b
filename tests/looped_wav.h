#pragma once
// A WAV file of silence written by libsndfile with one cue point and one forward loop, as
// sound editors write looped samples: the fixture of the tests that read such marks.
#include <sndfile.h>

#include <string>
#include <vector>

namespace voxthin::testing {

struct LoopedWav {
    int rate = 44100;
    int channels = 2;
    int coding = SF_FORMAT_PCM_16;  // SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, ...
    sf_count_t frames = 44100;
    int cueIndex = 7;
    unsigned cueFrame = 0;
    unsigned loopStart = 0;  // frames: the loop's first and the one after its last
    unsigned loopEnd = 0;
    int baseNote = 0;  // the instrument's, as the file states it; 0 leaves it unsaid
};

// Writes `wav` at `path`; false where libsndfile refuses any of it.
inline bool writeLoopedWav(const std::string& path, const LoopedWav& wav) {
    SF_INFO info{};
    info.samplerate = wav.rate;
    info.channels = wav.channels;
    info.format = SF_FORMAT_WAV | wav.coding;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    if (out == nullptr) {
        return false;
    }
    SF_CUES cues{};
    cues.cue_count = 1;
    cues.cue_points[0].indx = wav.cueIndex;
    cues.cue_points[0].position = wav.cueFrame;
    cues.cue_points[0].fcc_chunk = 0x61746164;  // "data"
    cues.cue_points[0].sample_offset = wav.cueFrame;
    SF_INSTRUMENT instrument{};
    instrument.basenote = static_cast<char>(wav.baseNote);
    instrument.velocity_hi = 127;
    instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    instrument.loops[0].start = wav.loopStart;
    instrument.loops[0].end = wav.loopEnd;
    instrument.loops[0].count = 0;
    const std::vector<int> frames(static_cast<std::size_t>(wav.frames * wav.channels), 0);
    const bool written =
        sf_command(out, SFC_SET_CUE, &cues, sizeof cues) == SF_TRUE &&
        sf_command(out, SFC_SET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE &&
        sf_writef_int(out, frames.data(), wav.frames) == wav.frames;
    return sf_close(out) == 0 && written;
}

}  // namespace voxthin::testing
