/*
 * Walks the blocks of a voice file as a series of sample runs and uses that walk in two ways.
 * BlockJoin pulls pieces from its VocReader, checks the format and rate of sound blocks, and stops
 * for good at the first end, refusal or failed read. The survey drives one walk to its end to
 * gather counts, warnings and whether joining is possible. JoinedSampleReader drives a separate
 * walk and turns its runs into bytes through a read-ahead buffer, so surveying a file first does
 * not move the reader's position in the join.
 */
#include "convert/block_join.h"

#include <algorithm>
#include <cstring>

namespace voxthin {

namespace {

// The midpoint of unsigned 8-bit samples, that is, no deflection.
constexpr std::uint8_t SilenceSample = 128;

}  // namespace

BlockJoin::Step BlockJoin::refuse(const VocBlock& block, const std::string& why) {
    refusal_ = describeVocBlock(block) + ": " + why;
    return endWith(Step::Refused);
}

// Records how the walk ended, so that next() can repeat the answer without calling the reader
// again.
BlockJoin::Step BlockJoin::endWith(Step step) {
    ended_ = true;
    endStep_ = step;
    return step;
}

// oddities_ is the index of the first note not yet taken, so a note is counted or warned about
// once however often this is called. When it returns false, the refusal text and endStep_ are
// already set.
bool BlockJoin::takeOddities() {
    const std::vector<VocOddityNote>& notes = reader_.oddities();
    for (; oddities_ < notes.size(); ++oddities_) {
        const VocOddityNote& note = notes[oddities_];
        switch (note.kind) {
            case VocOddity::LengthPastEnd:
            case VocOddity::HeaderCutOff:
                cutOffWarned_ = true;
                if (note.kind == VocOddity::LengthPastEnd &&
                    (note.blockType == SoundDataBlockType ||
                     note.blockType == SoundContinuationBlockType)) {
                    // Not warned about: counted in the samples it declares beyond the end.
                    const double settings =
                        note.blockType == SoundDataBlockType ? SoundBlockSettingsSize : 0;
                    // Settings bytes are not samples, and the clamp matters where the file ends
                    // inside them. With 2 settings bytes, 1002 bytes declared and 1 held, this
                    // gives 1000 - 0 = 1000 missing samples; the plain difference would give 1001.
                    const double declared = std::max(0.0, note.first - settings);
                    const double held = std::max(0.0, note.second - settings);
                    missing_ += static_cast<std::uint64_t>(declared - held);
                } else {
                    warnings_.push_back(describeVocOddity(note));
                }
                break;
            case VocOddity::NoTerminator:
                // A block that ran past the end has said so already.
                if (!cutOffWarned_) {
                    warnings_.push_back(describeVocOddity(note));
                }
                break;
            case VocOddity::UnknownBlockType:
            case VocOddity::BlockTooShort:
            case VocOddity::ContinuationFirst:
            case VocOddity::BadChannelCount:
                refusal_ = describeVocOddity(note);
                endWith(Step::Refused);
                return false;
            default:
                break;  // what the join needs is checked piece by piece
        }
    }
    return true;
}

BlockJoin::Step BlockJoin::next(JoinedRun& run) {
    if (ended_) {
        return endStep_;
    }
    for (;;) {
        VocPiece piece;
        const VocReader::Step step = reader_.next(piece);
        // Taken before the step is looked at, so that notes made by the call that ends the walk
        // still reach the warnings. A refusal among them takes precedence over End and Failed.
        if (!takeOddities()) {
            return endStep_;
        }
        if (step == VocReader::Step::Failed) {
            return endWith(Step::ReadFailed);
        }
        if (step == VocReader::Step::End) {
            return endWith(Step::End);
        }
        const VocBlock& block = piece.block;
        switch (piece.kind) {
            case VocPiece::Kind::Sound: {
                if (block.type == NewSoundDataBlockType) {
                    return refuse(block,
                                  "new-format sound data (16-bit, stereo or packed samples) is "
                                  "not joined");
                }
                // A continuation is not checked for format or rate: it goes on with the samples of
                // a block that has already passed.
                if (!piece.continuation) {
                    const VocSoundFormat& format = piece.format;
                    if (format.encoding != VocEncoding::UnsignedEightBit ||
                        !format.hasTimeConstant) {
                        return refuse(block, "holds packed data (pack type " +
                                                 std::to_string(format.code) +
                                                 "); only unpacked 8-bit samples are joined");
                    }
                    const TimeConstant tc = format.timeConstant;
                    // The first sound block sets the rate even if it is empty, because its length
                    // is looked at only further down.
                    if (!haveFirst_) {
                        haveFirst_ = true;
                        firstTimeConstant_ = tc;
                    } else if (tc != firstTimeConstant_) {
                        return refuse(block, "changes the rate (time constant " +
                                                 std::to_string(tc) + ", the first block has " +
                                                 std::to_string(firstTimeConstant_) +
                                                 "); blocks of one rate only are joined");
                    }
                }
                // An empty piece gives no run, which keeps the count of a Samples run at 1 or
                // more.
                if (piece.dataLength == 0) {
                    continue;
                }
                run = JoinedRun{JoinedRun::Kind::Samples, piece.dataOffset, piece.dataLength};
                return Step::Run;
            }
            case VocPiece::Kind::Silence:
                if (silence_ == JoinSilence::Skipped) {
                    continue;
                }
                // Silence has no bytes in the file to point at, so the offset is just 0.
                run = JoinedRun{JoinedRun::Kind::Silence, 0, piece.silenceSamples};
                return Step::Run;
            case VocPiece::Kind::Settings:
                return refuse(block,
                              "extended sound settings (16-bit time constant, stereo or packed "
                              "data) are not joined");
            case VocPiece::Kind::Marker:
            case VocPiece::Kind::Text:
            case VocPiece::Kind::RepeatStart:
            case VocPiece::Kind::RepeatEnd:
                continue;  // no samples; a repeated part is taken once
        }
    }
}

JoinSurvey surveyBlockJoin(ByteSource& file, JoinSilence silence) {
    JoinSurvey survey;
    BlockJoin join(file, silence);
    JoinedRun run;
    BlockJoin::Step step;
    std::uint64_t runs = 0;
    std::uint64_t firstOffset = 0;
    while ((step = join.next(run)) == BlockJoin::Step::Run) {
        firstOffset = runs == 0 ? run.offset : firstOffset;
        // A silence counts as two, so that a file whose one run is silence can never pass the runs
        // == 1 test for contiguous samples.
        runs += run.kind == JoinedRun::Kind::Samples ? 1 : 2;
        survey.samples += run.count;
    }
    // One run of 1000 samples from offset 32 is contiguous only if the terminator is at 1032. A
    // skipped silence after the samples moves the terminator further on, and a file without one
    // gives -1, so both fail the test.
    survey.contiguous = step == BlockJoin::Step::End && runs == 1 &&
                        firstOffset == VocPrefixSize &&
                        join.terminatorOffset() == static_cast<std::int64_t>(VocPrefixSize + survey.samples);
    survey.joinable = step == BlockJoin::Step::End;
    survey.readFailed = step == BlockJoin::Step::ReadFailed;
    survey.samplesDeclared = survey.samples + join.samplesMissing();
    survey.blocksAfterFirst = join.blocksAfterFirst();
    survey.refusal = join.refusal();
    survey.warnings = join.warnings();
    return survey;
}

// The range asked for must lie within the current run_, as read() ensures by limiting its count to
// runLeft_; otherwise runEnd - from below could wrap round.
bool JoinedSampleReader::copySamples(std::uint64_t at, std::uint8_t* buffer, std::size_t count) {
    std::size_t copied = 0;
    while (copied < count) {
        const std::uint64_t from = at + copied;
        if (from < pieceStart_ || from >= pieceStart_ + piece_.size()) {
            // The rest of the run, up to a piece.
            const std::uint64_t runEnd = run_.offset + run_.count;
            // A piece stops at the run's end, so block headers are never taken for samples. A run
            // of 2.5 MiB read in order comes in pieces of 1, 1 and 0.5 MiB.
            const auto length =
                static_cast<std::size_t>(std::min<std::uint64_t>(runEnd - from, ReadAheadBytes));
            piece_.resize(length);
            pieceStart_ = from;
            if (!file_.readAt(from, piece_.data(), length)) {
                // Emptied so that a later call cannot take the bytes of a failed read for samples.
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

// Fills the whole length or fails; after a failure the buffer may be partly written. One request
// can span several runs: with 400 samples left, a read of 401 gets them and the terminator, while
// a read of 402 fails.
bool JoinedSampleReader::read(std::uint8_t* buffer, std::size_t length) {
    std::size_t filled = 0;
    while (filled < length) {
        if (runLeft_ == 0) {
            if (terminatorGiven_) {
                return false;
            }
            switch (join_.next(run_)) {
                case BlockJoin::Step::Run:
                    runLeft_ = run_.count;
                    // Goes back to the while loop, not the switch, so the new run is copied in the
                    // next round.
                    continue;
                case BlockJoin::Step::End:
                    buffer[filled++] = TerminatorBlockType;
                    terminatorGiven_ = true;
                    continue;
                case BlockJoin::Step::Refused:
                case BlockJoin::Step::ReadFailed:
                    return false;
            }
        }
        const std::uint64_t wanted = length - filled;
        // Compared in 64 bits before narrowing: the smaller value is at most length, so the cast
        // loses nothing even for a huge run.
        const std::size_t count = static_cast<std::size_t>(runLeft_ < wanted ? runLeft_ : wanted);
        if (run_.kind == JoinedRun::Kind::Silence) {
            std::memset(buffer + filled, SilenceSample, count);
        } else {
            // For a run at offset 32 with 1000 samples, of which 400 are left, this is 32 + 600 =
            // 632.
            const std::uint64_t at = run_.offset + (run_.count - runLeft_);
            if (!copySamples(at, buffer + filled, count)) {
                return false;
            }
        }
        filled += count;
        runLeft_ -= count;
    }
    return true;
}

}  // namespace voxthin
