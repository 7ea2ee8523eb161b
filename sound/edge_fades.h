#pragma once
// Fades at the edges of the stretches of a target's sound that would click: each stretch
// between two divisions (the places where the target's structure divides its sound:
// silence, markers, texts, the ends of repeated parts) and the sound's start and end is
// faded in where its first frame is loud, and out where its last frame is, over a raised
// cosine (half a Hann window) of a given number of frames, or of half the stretch where
// that is shorter. A raised cosine starts and ends with a slope of 0, so the fade adds no
// corner of its own that could click. The frames come in pieces of any size and go out as
// soon as their gains are settled, in the same order: the same frames give the same
// samples however they are divided.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace voxthin {

// A frame is loud where one of its samples lies more than this from silence (full scale
// at 1): two steps of an 8-bit sample, about -36 dB. Quieter edges do not click audibly,
// and a sound that starts or ends at silence is left as it is, dither and all.
constexpr float LoudEdgeLevel = 2.0f / 128.0f;

// The frames that `milliseconds` take at `rate` frames per second, rounded, at least 1.
std::size_t fadeFrames(unsigned milliseconds, double rate);

// The gain of a frame `step` frames inside a fade of `frames` (step 0 at the edge): from 0
// at the edge up to 1 beyond the fade.
float fadeGain(std::size_t step, std::size_t frames);

class EdgeFades {
  public:
    // `divisions`: the frames of the target's sound before each division, in any order
    // (those at 0 and repeated ones divide nothing; those past the end are never reached);
    // `frames`: the length of a fade; `channels`: the samples of a frame.
    EdgeFades(std::vector<std::uint64_t> divisions, std::size_t frames, unsigned channels);

    // Takes `count` frames (interleaved) and appends to `ready` those whose gains are
    // settled. The last fade's frames are held back, and up to twice as many at the start
    // of a stretch that fades in, until its length and its last frame are known.
    void process(const float* frames, std::size_t count, std::vector<float>& ready);
    // After the last frame: appends the frames still held, the sound's end faded.
    void finish(std::vector<float>& ready);

  private:
    static constexpr std::uint64_t NoEnd = UINT64_MAX;
    bool loud(std::uint64_t frame) const;
    // The fade's length in the stretch in progress if it ends at `end`: half the stretch at
    // most.
    std::size_t fadeInStretch(std::uint64_t end) const;
    // Hands the held frames before `upTo` to `ready`, faded in where they are within the
    // stretch's fade-in of `fadeLength`.
    void release(std::uint64_t upTo, std::size_t fadeLength, std::vector<float>& ready);
    // The stretch in progress ends at frame `end`, all of it held but what was released.
    void endStretch(std::uint64_t end, std::vector<float>& ready);
    // Releases what the stretch in progress has settled so far.
    void releaseSettled(std::vector<float>& ready);

    std::vector<std::uint64_t> divisions_;  // ascending, all above 0
    std::size_t nextDivision_ = 0;
    std::size_t frames_;
    unsigned channels_;
    // The frames from heldStart_ up to seen_, at held_[heldOffset_ * channels_] on:
    // what is released is dropped from the front only once it is half the vector.
    std::vector<float> held_;
    std::size_t heldOffset_ = 0;
    std::uint64_t heldStart_ = 0;
    std::uint64_t seen_ = 0;
    // The stretch in progress: its first frame, the division ahead (NoEnd where none is)
    // and whether it fades in.
    std::uint64_t stretchStart_ = 0;
    std::uint64_t stretchEnd_ = NoEnd;
    bool fadesIn_ = false;
};

}  // namespace voxthin
