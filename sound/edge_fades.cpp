/*
 * Softens the edges of stretches of sound between given divisions: a stretch that starts or ends
 * on a loud frame is faded in or out there. process() takes interleaved frames in pieces of any
 * size, cuts them at the divisions and holds back those that a fade may still change. endStretch()
 * applies the fade-out to held frames, and release() applies the fade-in as it hands them out.
 * finish() must follow the last input, or the held frames are lost.
 */
#include "sound/edge_fades.h"

#include <algorithm>
#include <cmath>

namespace voxthin {

// At least one frame, however short the time: 10 ms at 22050 gives 220.5, rounded to 221.
std::size_t fadeFrames(unsigned milliseconds, double rate) {
    const long long frames = std::llround(static_cast<double>(milliseconds) * rate / 1000.0);
    return static_cast<std::size_t>(std::max(1LL, frames));
}

// Half a cosine wave from 0 up to 1: over 4 frames the gains are 0, 0.15, 0.5 and 0.85. A fade of
// 0 frames returns 1 before the division.
float fadeGain(std::size_t step, std::size_t frames) {
    if (step >= frames) {
        return 1.0f;
    }
    return static_cast<float>(
        0.5 - 0.5 * std::cos(M_PI * static_cast<double>(step) / static_cast<double>(frames)));
}

EdgeFades::EdgeFades(std::vector<std::uint64_t> divisions, std::size_t frames, unsigned channels)
    : divisions_(std::move(divisions)), frames_(frames), channels_(channels) {
    // Duplicates and 0 would make stretches without frames, and process() tests the first frame of
    // a stretch, which must exist.
    std::sort(divisions_.begin(), divisions_.end());
    divisions_.erase(std::unique(divisions_.begin(), divisions_.end()), divisions_.end());
    divisions_.erase(divisions_.begin(),
                     std::upper_bound(divisions_.begin(), divisions_.end(), std::uint64_t{0}));
    if (!divisions_.empty() && divisions_.back() == NoEnd) {
        divisions_.pop_back();  // a mark after the sound's end
    }
    stretchEnd_ = divisions_.empty() ? NoEnd : divisions_[0];
    nextDivision_ = divisions_.empty() ? 0 : 1;
}

// One loud channel is enough. The frame must still be held; `heldOffset_` skips frames already
// released but not yet erased from the buffer.
bool EdgeFades::loud(std::uint64_t frame) const {
    const float* samples =
        held_.data() + (heldOffset_ + static_cast<std::size_t>(frame - heldStart_)) * channels_;
    return std::any_of(samples, samples + channels_,
                       [](float sample) { return std::fabs(sample) > LoudEdgeLevel; });
}

// Half the stretch at most, so that the two fades cannot overlap: a stretch of 10 frames with a
// fade of 8 gets 5, and a single frame gets none.
std::size_t EdgeFades::fadeInStretch(std::uint64_t end) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(frames_, (end - stretchStart_) / 2));
}

void EdgeFades::release(std::uint64_t upTo, std::size_t fadeLength, std::vector<float>& ready) {
    if (upTo <= heldStart_) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(upTo - heldStart_);
    const std::size_t first = ready.size();
    const auto from = held_.begin() + static_cast<std::ptrdiff_t>(heldOffset_ * channels_);
    ready.insert(ready.end(), from, from + static_cast<std::ptrdiff_t>(count * channels_));
    // The gain follows from the distance to the stretch's start, so a fade-in may run over several
    // calls, as long as each passes the same length.
    if (fadesIn_) {
        for (std::uint64_t frame = heldStart_; frame < upTo && frame < stretchStart_ + fadeLength;
             ++frame) {
            const float gain =
                fadeGain(static_cast<std::size_t>(frame - stretchStart_), fadeLength);
            float* samples =
                ready.data() + first + static_cast<std::size_t>(frame - heldStart_) * channels_;
            for (unsigned channel = 0; channel < channels_; ++channel) {
                samples[channel] = samples[channel] * gain;
            }
        }
    }
    heldStart_ = upTo;
    heldOffset_ += count;
    // Erasing only once half the buffer is released moves no more frames than have been handed
    // out, which keeps many small releases cheap.
    if (heldOffset_ * 2 >= held_.size() / channels_) {
        held_.erase(held_.begin(),
                    held_.begin() + static_cast<std::ptrdiff_t>(heldOffset_ * channels_));
        heldOffset_ = 0;
    }
}

void EdgeFades::endStretch(std::uint64_t end, std::vector<float>& ready) {
    const std::size_t fadeLength = fadeInStretch(end);
    // The fade-out's frames are all still held: releaseSettled never passes a fade before
    // the last frame seen.
    if (fadeLength > 0 && loud(end - 1)) {
        for (std::uint64_t frame = end - fadeLength; frame < end; ++frame) {
            // Counted back from the end: the last frame gets gain 0. This has to happen before
            // release() copies the frames out.
            const float gain = fadeGain(static_cast<std::size_t>(end - 1 - frame), fadeLength);
            float* samples =
                held_.data() +
                (heldOffset_ + static_cast<std::size_t>(frame - heldStart_)) * channels_;
            for (unsigned channel = 0; channel < channels_; ++channel) {
                samples[channel] = samples[channel] * gain;
            }
        }
    }
    release(end, fadeLength, ready);
    stretchStart_ = end;
    fadesIn_ = false;
    if (nextDivision_ < divisions_.size()) {
        stretchEnd_ = divisions_[nextDivision_++];
    } else {
        stretchEnd_ = NoEnd;
    }
}

void EdgeFades::releaseSettled(std::vector<float>& ready) {
    // The sound may end before the division ahead, so only the frames more than a fade
    // before the last one seen are clear of the fade-out; and in a stretch that fades in,
    // the fade's length is known once the stretch is long enough for all of it.
    const std::uint64_t length = seen_ - stretchStart_;
    // With a fade of 100 frames, 150 frames of a stretch release 50 if it does not fade in, and
    // none if it does. From 200 on, fadeInStretch() can no longer give less than 100.
    if (length <= frames_ || (fadesIn_ && length < 2 * frames_)) {
        return;
    }
    release(seen_ - frames_, frames_, ready);
}

void EdgeFades::process(const float* frames, std::size_t count, std::vector<float>& ready) {
    std::size_t taken = 0;
    while (taken < count) {
        // No piece crosses a division: at frame 900 with a division at 1000, 300 frames are taken
        // as 100 and 200.
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - taken, stretchEnd_ - seen_));
        const float* from = frames + taken * channels_;
        held_.insert(held_.end(), from, from + piece * channels_);
        if (seen_ == stretchStart_) {
            seen_ += piece;
            fadesIn_ = loud(stretchStart_);
        } else {
            seen_ += piece;
        }
        taken += piece;
        if (seen_ == stretchEnd_) {
            endStretch(stretchEnd_, ready);
        }
    }
    releaseSettled(ready);
}

void EdgeFades::finish(std::vector<float>& ready) {
    // The sound's end is treated like a division, fade-out included, even short of the next one.
    // Nothing is left to do if the input stopped exactly on a division.
    if (seen_ > stretchStart_) {
        endStretch(seen_, ready);
    }
}

}  // namespace voxthin
