/*
 * Turns the scattered sample runs of a voice file into one continuous byte stream that can be read
 * forwards once. read() drains the current run, runOffset_ and runLeft_, and asks nextRun() for
 * another when it is empty; once the blocks end it gives the terminator a single time. Small reads
 * pass through copySamples() and its read-ahead piece, large ones go straight to the file.
 */
#include "convert/joined_samples.h"

#include <algorithm>
#include <cstring>

namespace voxthin {

std::uint64_t exactSourceBytes(const VocSurvey& survey) {
    return survey.frames + (survey.layout == VocLayout::Blocks && survey.hasTerminator() ? 1 : 0);
}

// Expects `at` to be runOffset_ and `count` to be at most runLeft_, so a refill never reaches past
// the block's samples. A run of 1,500,000 bytes read from its start is fetched as 1,048,576 bytes,
// then 451,424.
bool JoinedSampleReader::copySamples(std::uint64_t at, std::uint8_t* buffer, std::size_t count) {
    std::size_t copied = 0;
    while (copied < count) {
        const std::uint64_t from = at + copied;
        if (from < pieceStart_ || from >= pieceStart_ + piece_.size()) {
            // The rest of the block, up to a piece.
            const std::uint64_t runEnd = runOffset_ + runLeft_;
            const auto length =
                static_cast<std::size_t>(std::min<std::uint64_t>(runEnd - from, ReadAheadBytes));
            piece_.resize(length);
            pieceStart_ = from;
            if (!file_.readAt(from, piece_.data(), length)) {
                // With the piece empty the range test above fails for every offset, so a later
                // call cannot take bytes of the failed read for samples.
                piece_.clear();
                return false;
            }
        }
        const auto offset = static_cast<std::size_t>(from - pieceStart_);
        const std::size_t n = std::min(count - copied, piece_.size() - offset);
        std::memcpy(buffer + copied, piece_.data() + offset, n);
        copied += n;
    }
    return true;
}

JoinedSampleReader::Next JoinedSampleReader::nextRun() {
    VocPiece piece;
    VocReader::Step step;
    while ((step = reader_.next(piece)) == VocReader::Step::Piece) {
        if (piece.kind == VocPiece::Kind::Sound && piece.dataLength > 0) {
            runOffset_ = piece.dataOffset;
            runLeft_ = piece.dataLength;
            return Next::Run;
        }
    }
    return step == VocReader::Step::End ? Next::End : Next::Failed;
}

bool JoinedSampleReader::read(std::uint8_t* buffer, std::size_t length) {
    // A large read (a read-ahead's piece) goes from the file straight into the caller's
    // memory: a copy through the piece would cost as much again as the host's copy.
    const bool direct = length >= DirectReadBytes;
    std::size_t filled = 0;
    while (filled < length) {
        if (runLeft_ == 0) {
            // After the terminator has been given, a further read fails here without asking the
            // block reader again.
            const Next next = ended_ ? Next::Failed : nextRun();
            if (next == Next::Failed || (next == Next::End && !terminator_)) {
                return false;
            }
            if (next == Next::End) {
                ended_ = true;
                buffer[filled++] = TerminatorBlockType;
                continue;
            }
        }
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(runLeft_, length - filled));
        if (direct ? !file_.readAt(runOffset_, buffer + filled, count)
                   : !copySamples(runOffset_, buffer + filled, count)) {
            return false;
        }
        runOffset_ += count;
        runLeft_ -= count;
        filled += count;
    }
    return true;
}

}  // namespace voxthin
