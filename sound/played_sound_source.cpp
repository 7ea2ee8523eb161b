/*
 * Plays a wrapped sound as a sequence of pieces taken from a cursor, each a run of the sound or of
 * silence. read() takes the next piece once the current one is used up, has seek() bring the
 * wrapped source to the piece's first frame, then passes frames on until the piece is done.
 * position_ must always match where sound_ stands, since seek() decides by it whether to read
 * forward or start again from a stored replica. An end or a failure is final: later reads return
 * the same step.
 */
#include "sound/played_sound_source.h"

#include <algorithm>

namespace voxthin {

namespace {

// Frames read and dropped at a time, on the way to a later piece.
constexpr std::size_t SkippedFramesAtOnce = 4096;

}  // namespace

PlayedSoundSource::PlayedSoundSource(std::unique_ptr<SoundSource> sound, const PlayedSound& played,
                                     std::uint64_t fileBytes)
    : sound_(std::move(sound)), played_(played), fileBytes_(fileBytes), cursor_(played) {
    // Keeps channelsGiven(), which sizes the silence and the skip buffer, in step with what sound_
    // writes.
    if (sound_->channelsGiven() == 2) {
        keepChannels();
    }
}

PlayedSoundSource::Step PlayedSoundSource::fail(Failure failure) {
    failure_ = std::move(failure);
    ended_ = true;
    endStep_ = Step::Failed;
    return endStep_;
}

// In proportion to the frames given: with 100 of 400 frames given from a 1000-byte file, 250. The
// early return avoids dividing by zero and makes the end exact.
std::uint64_t PlayedSoundSource::bytesRead() const {
    const std::uint64_t frames = played_.frames();
    if (frames == 0 || given_ >= frames) {
        return fileBytes_;
    }
    return static_cast<std::uint64_t>(static_cast<double>(fileBytes_) *
                                      (static_cast<double>(given_) / static_cast<double>(frames)));
}

// Goes forward by reading and dropping frames, and back through a replica. With starts at 0 and
// 1000, going from 5000 to 1500 takes the replica at 1000 and drops 500 frames.
bool PlayedSoundSource::seek(std::uint64_t frame) {
    if (frame < position_) {
        // The nearest place at or before it where a piece began.
        auto at = starts_.upper_bound(frame);
        if (at == starts_.begin()) {
            failure_ = ownFailure(FailedStep::Decode, {}, FailureReason::ShortRead);
            return false;
        }
        --at;
        // A copy of the stored replica is read, so the stored one stays at its place for further
        // repeats.
        std::unique_ptr<SoundSource> again = at->second->replica();
        if (again == nullptr) {
            failure_ = at->second->failure().failed()
                           ? at->second->failure()
                           : ownFailure(FailedStep::Decode, {}, FailureReason::ShortRead);
            return false;
        }
        sound_ = std::move(again);
        position_ = at->first;
    }
    const unsigned channels = channelsGiven();
    while (position_ < frame) {
        skipped_.resize(SkippedFramesAtOnce * channels);
        std::size_t count = 0;
        const auto wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(SkippedFramesAtOnce, frame - position_));
        const Step step = sound_->read(skipped_.data(), wanted, count);
        if (step != Step::Samples) {
            failure_ = step == Step::Failed
                           ? sound_->failure()
                           : ownFailure(FailedStep::Decode, {}, FailureReason::ShortRead);
            return false;
        }
        position_ += count;
        soundFramesRead_ = std::max(soundFramesRead_, position_);
    }
    return true;
}

PlayedSoundSource::Step PlayedSoundSource::read(float* samples, std::size_t capacity,
                                                std::size_t& count) {
    count = 0;
    if (ended_) {
        return endStep_;
    }
    // A loop, so that pieces of no frames are passed over.
    while (pieceLeft_ == 0) {
        if (!cursor_.next(piece_)) {
            ended_ = true;
            endStep_ = Step::End;
            return endStep_;
        }
        pieceLeft_ = piece_.frames;
        if (piece_.kind == PlayedPiece::Kind::Sound) {
            if (!seek(piece_.from)) {
                return fail(failure_);
            }
            // Must come before the piece is read, while sound_ still stands at its first frame.
            if (played_.replayStart(piece_.from) && starts_.find(piece_.from) == starts_.end()) {
                std::unique_ptr<SoundSource> start = sound_->replica();
                if (start == nullptr) {
                    return fail(sound_->failure().failed()
                                    ? sound_->failure()
                                    : ownFailure(FailedStep::Decode, {}, FailureReason::ShortRead));
                }
                starts_.emplace(piece_.from, std::move(start));
            }
        }
    }
    // A call never crosses into the next piece, so it may give fewer frames than `capacity`.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, pieceLeft_));
    if (piece_.kind == PlayedPiece::Kind::Silence) {
        std::fill(samples, samples + wanted * channelsGiven(), 0.0f);
        count = wanted;
    } else {
        const Step step = sound_->read(samples, wanted, count);
        if (step == Step::Failed) {
            return fail(sound_->failure());
        }
        if (step == Step::End) {
            // The sound ended before its structure said: a source cut short or damaged,
            // whose warning tells of it. What is played ends there.
            ended_ = true;
            endStep_ = Step::End;
            return endStep_;
        }
        position_ += count;
        soundFramesRead_ = std::max(soundFramesRead_, position_);
    }
    // By `count`, not `wanted`: the source may give fewer, and the rest of the piece waits for the
    // next call.
    pieceLeft_ -= count;
    given_ += count;
    return Step::Samples;
}

}  // namespace voxthin
