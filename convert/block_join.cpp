#include "convert/block_join.h"

#include <cstring>

namespace voxthin {

namespace {

constexpr std::uint8_t SilenceSample = 128;

}  // namespace

BlockJoin::Step BlockJoin::refuse(const VocBlock& block, const std::string& why) {
    refusal_ = describeVocBlock(block) + ": " + why;
    return endWith(Step::Refused);
}

BlockJoin::Step BlockJoin::endWith(Step step) {
    ended_ = true;
    endStep_ = step;
    return step;
}

BlockJoin::Step BlockJoin::next(JoinedRun& run) {
    if (ended_) {
        return endStep_;
    }
    for (;;) {
        VocBlock block;
        switch (walker_.next(block)) {
            case BlockStep::Block:
                break;
            case BlockStep::Terminator:
                return endWith(Step::End);
            case BlockStep::EndOfData:
                // A block that ran past the end has said so already.
                if (!cutOffWarned_) {
                    warnings_.push_back("no terminator block: the file ends at offset " +
                                        std::to_string(block.offset));
                }
                return endWith(Step::End);
            case BlockStep::HeaderCutOff:
                warnings_.push_back(
                    "no terminator block: the file ends inside the block "
                    "header at offset " +
                    std::to_string(block.offset));
                return endWith(Step::End);
            case BlockStep::ReadFailed:
                return endWith(Step::ReadFailed);
        }
        ++blocks_;
        const bool first = blocks_ == 1;
        if (block.runsPastEnd()) {
            cutOffWarned_ = true;
            warnings_.push_back(describeVocBlock(block) + ": its length of " +
                                std::to_string(block.length) +
                                " bytes runs past the end of the file; the " +
                                std::to_string(block.present) + " bytes there are used");
        }

        switch (block.type) {
            case SoundDataBlockType: {
                if (block.length < SoundBlockSettingsSize) {
                    return refuse(block, "too short to hold its time constant and pack type");
                }
                if (block.present < SoundBlockSettingsSize) {
                    continue;  // cut off before its settings: nothing there to use
                }
                std::uint8_t settings[SoundBlockSettingsSize];
                if (!file_.readAt(block.bodyOffset(), settings, sizeof settings)) {
                    return endWith(Step::ReadFailed);
                }
                const TimeConstant tc = settings[0];
                const std::uint8_t packType = settings[1];
                if (packType != UnpackedPackType) {
                    return refuse(block, "holds packed data (pack type " +
                                             std::to_string(packType) +
                                             "); only unpacked 8-bit samples are joined");
                }
                if (first) {
                    firstTimeConstant_ = tc;
                } else if (tc != firstTimeConstant_) {
                    return refuse(block, "changes the rate (time constant " + std::to_string(tc) +
                                             ", the first block has " +
                                             std::to_string(firstTimeConstant_) +
                                             "); blocks of one rate only are joined");
                }
                const std::uint32_t samples = block.present - SoundBlockSettingsSize;
                if (samples == 0) {
                    continue;
                }
                run = JoinedRun{JoinedRun::Kind::Samples,
                                block.bodyOffset() + SoundBlockSettingsSize, samples};
                return Step::Run;
            }
            case SoundContinuationBlockType:
                if (block.present == 0) {
                    continue;
                }
                run = JoinedRun{JoinedRun::Kind::Samples, block.bodyOffset(), block.present};
                return Step::Run;
            case SilenceBlockType: {
                if (block.length < SilenceBlockBodySize) {
                    return refuse(block, "too short to hold its length and time constant");
                }
                if (block.present < SilenceBlockBodySize) {
                    continue;
                }
                std::uint8_t body[SilenceBlockBodySize];
                if (!file_.readAt(block.bodyOffset(), body, sizeof body)) {
                    return endWith(Step::ReadFailed);
                }
                const std::uint64_t count = silenceSampleCount(body);
                run = JoinedRun{JoinedRun::Kind::Silence, 0, count};
                return Step::Run;
            }
            case MarkerBlockType:
            case TextBlockType:
            case RepeatStartBlockType:
            case RepeatEndBlockType:
                continue;  // no samples; a repeated part is taken once
            case ExtendedBlockType:
                return refuse(block,
                              "extended sound settings (16-bit time constant, stereo or packed "
                              "data) are not joined");
            case NewSoundDataBlockType:
                return refuse(block,
                              "new-format sound data (16-bit, stereo or packed samples) is not "
                              "joined");
            default:
                return refuse(block, "not a block type of voice files");
        }
    }
}

JoinSurvey surveyBlockJoin(ByteSource& file) {
    JoinSurvey survey;
    BlockJoin join(file);
    JoinedRun run;
    BlockJoin::Step step;
    while ((step = join.next(run)) == BlockJoin::Step::Run) {
        survey.samples += run.count;
    }
    survey.joinable = step == BlockJoin::Step::End;
    survey.readFailed = step == BlockJoin::Step::ReadFailed;
    survey.blocksAfterFirst = join.blocksAfterFirst();
    survey.refusal = join.refusal();
    survey.warnings = join.warnings();
    return survey;
}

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
        const std::size_t count = static_cast<std::size_t>(runLeft_ < wanted ? runLeft_ : wanted);
        if (run_.kind == JoinedRun::Kind::Silence) {
            std::memset(buffer + filled, SilenceSample, count);
        } else {
            const std::uint64_t at = run_.offset + (run_.count - runLeft_);
            if (!file_.readAt(at, buffer + filled, count)) {
                return false;
            }
        }
        filled += count;
        runLeft_ -= count;
    }
    return true;
}

}  // namespace voxthin
