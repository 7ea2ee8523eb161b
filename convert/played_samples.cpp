/*
 * Produces the played form of a voice file's sound as a byte stream. The cursor over PlayedSound
 * hands read() one piece at a time: a sound piece moves the walk to its first frame and copies
 * from there, a silence piece is filled in without touching the file, and after the last piece
 * comes the tail. The walk runs forwards through the file's blocks, so going back for a repeat
 * means restoring a saved copy of it from starts_. One frame is one byte throughout, which lets
 * frame counts and file offsets advance together.
 */
#include "convert/played_samples.h"

#include <algorithm>
#include <cstring>

#include "convert/joined_samples.h"

namespace voxthin {

namespace {

// What the exact way reads after the sound.
std::uint64_t tailBytes(const VocSurvey& survey) {
    return exactSourceBytes(survey) - survey.soundFrames();
}

}  // namespace

std::uint64_t playedSourceBytes(const VocSurvey& survey, const PlayedSound& played) {
    const std::uint64_t tail = tailBytes(survey);
    return played.frames() > UINT64_MAX - tail ? UINT64_MAX : played.frames() + tail;
}

PlayedSampleReader::PlayedSampleReader(ByteSource& file, const VocSurvey& survey,
                                       const PlayedSound& played)
    : file_(file), survey_(survey), played_(played), cursor_(played) {
    // A whole-file source is a single run straight after the prefix and gets no block reader, so
    // nextRun() ends the sound once that run is used up.
    if (survey.layout == VocLayout::WholeFile) {
        walk_.runOffset = VocPrefixSize;
        walk_.runLeft = survey.soundFrames();
    } else {
        walk_.blocks.emplace(file);
    }
    // The entry for frame 0 must be there before any seek: it guarantees that going back finds a
    // place to start from.
    starts_.emplace(0, walk_);
}

// The block reader is rebuilt by copy construction, so VocReader need not be assignable, which
// assigning the optional would demand.
void PlayedSampleReader::copyWalk(Walk& to, const Walk& from) {
    to.blocks.reset();
    if (from.blocks) {
        to.blocks.emplace(*from.blocks);
    }
    to.frame = from.frame;
    to.runOffset = from.runOffset;
    to.runLeft = from.runLeft;
}

bool PlayedSampleReader::nextRun() {
    if (!walk_.blocks) {
        return false;
    }
    VocPiece piece;
    while (walk_.blocks->next(piece) == VocReader::Step::Piece) {
        if (piece.kind == VocPiece::Kind::Sound && piece.dataLength > 0) {
            walk_.runOffset = piece.dataOffset;
            walk_.runLeft = piece.dataLength;
            return true;
        }
    }
    return false;
}

// Going forwards skips samples by arithmetic and reads nothing but what nextRun() needs. With
// starts saved at 0 and 5000 and the walk at 9000, a seek to 6000 restores 5000 and then skips
// 1000 frames.
bool PlayedSampleReader::seek(std::uint64_t frame) {
    if (frame < walk_.frame) {
        // The nearest place at or before it where a piece began: there is one at 0.
        auto at = starts_.upper_bound(frame);
        // upper_bound gives the first start beyond `frame`, so the one before it is the nearest
        // that is not too late.
        copyWalk(walk_, (--at)->second);
    }
    while (walk_.frame < frame) {
        if (walk_.runLeft == 0 && !nextRun()) {
            return false;
        }
        const std::uint64_t count = std::min(walk_.runLeft, frame - walk_.frame);
        walk_.frame += count;
        walk_.runOffset += count;
        walk_.runLeft -= count;
    }
    return true;
}

bool PlayedSampleReader::copySamples(std::uint8_t* buffer, std::size_t count) {
    while (count > 0) {
        if (walk_.runLeft == 0 && !nextRun()) {
            return false;
        }
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(walk_.runLeft, count));
        if (!file_.readAt(walk_.runOffset, buffer, length)) {
            return false;
        }
        buffer += length;
        count -= length;
        walk_.frame += length;
        walk_.runOffset += length;
        walk_.runLeft -= length;
    }
    return true;
}

// The caller keeps `count` within what is left of the tail; tailDone_ carries the position from
// one read to the next.
bool PlayedSampleReader::copyTail(std::uint8_t* buffer, std::size_t count) {
    if (survey_.layout == VocLayout::WholeFile) {
        if (!file_.readAt(survey_.wholeFile.filteredEnd + tailDone_, buffer, count)) {
            return false;
        }
    } else {
        std::memset(buffer, TerminatorBlockType, count);
    }
    tailDone_ += count;
    return true;
}

bool PlayedSampleReader::read(std::uint8_t* buffer, std::size_t length) {
    std::size_t filled = 0;
    while (filled < length) {
        // A piece may span several reads and a read several pieces, so the next one is fetched
        // only when the last is used up.
        if (!piecesDone_ && pieceLeft_ == 0) {
            if (!cursor_.next(piece_)) {
                piecesDone_ = true;
                continue;
            }
            pieceLeft_ = piece_.frames;
            if (piece_.kind == PlayedPiece::Kind::Sound) {
                if (!seek(piece_.from)) {
                    return false;
                }
                // The walk is saved after the seek and before any sample is copied, so that it
                // stands exactly at the start of the part. Later plays find the entry already
                // there and leave it alone.
                if (played_.replayStart(piece_.from) &&
                    starts_.find(piece_.from) == starts_.end()) {
                    starts_.emplace(piece_.from, walk_);
                }
            }
            continue;
        }
        std::uint8_t* at = buffer + filled;
        if (piecesDone_) {
            const auto count = static_cast<std::size_t>(
                std::min<std::uint64_t>(length - filled, tailBytes(survey_) - tailDone_));
            // Nothing left of the tail while bytes are still wanted means a read past the end.
            if (count == 0 || !copyTail(at, count)) {
                return false;
            }
            filled += count;
            continue;
        }
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(pieceLeft_, length - filled));
        if (piece_.kind == PlayedPiece::Kind::Silence) {
            std::memset(at, SilentEightBitSample, count);
        } else if (!copySamples(at, count)) {
            return false;
        }
        pieceLeft_ -= count;
        filled += count;
    }
    return true;
}

}  // namespace voxthin
