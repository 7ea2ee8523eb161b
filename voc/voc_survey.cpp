#include "voc/voc_survey.h"

#include <optional>

#include "voc/packed_sound.h"

namespace voxthin {

namespace {

// The largest count of joined samples: with the prefix and a terminator, a source stays
// below 2 GiB like any other.
constexpr std::uint64_t MostJoinedSamples =
    static_cast<std::uint64_t>(INT32_MAX) - VocPrefixSize - 1;

Failure refusalAt(SoundProblem problem, const VocBlock& block) {
    return soundRefusal(problem, block.offset, block.type);
}

// The refusal of an oddity that stops a conversion.
Failure refusalOf(const VocOddityNote& note) {
    SoundProblem problem = SoundProblem::None;
    switch (note.kind) {
        case VocOddity::UnknownBlockType:
            problem = SoundProblem::UnknownBlockType;
            break;
        case VocOddity::BlockTooShort:
            problem = SoundProblem::BlockTooShort;
            break;
        case VocOddity::ContinuationFirst:
            problem = SoundProblem::ContinuationFirst;
            break;
        case VocOddity::BadChannelCount:
            problem = SoundProblem::ChannelCount;
            break;
        default:
            break;
    }
    Failure failure = soundRefusal(problem, note.offset, note.blockType);
    failure.first = note.first;
    failure.second = note.second;
    return failure;
}

// Why the filter cannot decode sound stored as `format`, if it cannot.
Failure codingRefusal(const VocBlock& block, const VocSoundFormat& format) {
    if (format.encoding == VocEncoding::Unknown) {
        Failure failure = refusalAt(SoundProblem::PackingNotConverted, block);
        failure.problemCode = format.code;
        failure.first = format.bits;
        return failure;
    }
    if (format.isPacked() && format.channels == 2 && !decodesPacked(format.encoding, 2)) {
        Failure failure = refusalAt(SoundProblem::PackingInStereo, block);
        failure.problemCode = static_cast<std::uint32_t>(format.encoding);
        return failure;
    }
    return {};
}

bool isSoundBlockType(std::uint8_t type) {
    return type == SoundDataBlockType || type == SoundContinuationBlockType ||
           type == NewSoundDataBlockType;
}

// Counts the frames of the sound as the sources decode them: a PCM frame may go on into
// a continuation of its block, and packed sound is one stream from its first block to
// its last, whose reference bytes come once. The frames declared are counted the same
// way over the bytes the blocks' lengths declare, so that a block cut short declares the
// frames its missing bytes would have decoded to.
class FrameCount {
  public:
    void sound(const VocPiece& piece, std::uint64_t declaredBytes) {
        const VocSoundFormat& format = piece.format;
        if (format.isPacked()) {
            if (!decodesPacked(format.encoding, format.channels)) {
                return;
            }
            if (!packed_) {
                packed_.emplace(format.encoding, format.channels);
                declaredPacked_.emplace(format.encoding, format.channels);
            }
            const std::uint64_t held = packedLeft_ + packed_->count(piece.dataLength);
            frames += held / format.channels;
            packedLeft_ = held % format.channels;
            const std::uint64_t stated =
                declaredPackedLeft_ + declaredPacked_->count(declaredBytes);
            declared += stated / format.channels;
            declaredPackedLeft_ = stated % format.channels;
            return;
        }
        const std::uint32_t frameBytes = format.pcmFrameBytes();
        if (frameBytes == 0) {
            return;
        }
        if (!piece.continuation) {
            partial_ = declaredPartial_ = 0;
        }
        const std::uint64_t held = partial_ + piece.dataLength;
        frames += held / frameBytes;
        partial_ = held % frameBytes;
        const std::uint64_t stated = declaredPartial_ + declaredBytes;
        declared += stated / frameBytes;
        declaredPartial_ = stated % frameBytes;
    }
    std::uint64_t frames = 0;
    std::uint64_t declared = 0;

  private:
    std::uint64_t partial_ = 0;
    std::uint64_t declaredPartial_ = 0;
    // Packed sound: the stream as the file holds it and as its lengths declare it, each
    // with the samples of a partial frame left over.
    std::optional<PackedSoundDecoder> packed_;
    std::uint64_t packedLeft_ = 0;
    std::optional<PackedSoundDecoder> declaredPacked_;
    std::uint64_t declaredPackedLeft_ = 0;
};

// The mark that a structure piece stands for, at `position`.
StructureMark markOf(const VocPiece& piece, std::uint64_t position) {
    StructureMark mark;
    mark.position = position;
    switch (piece.kind) {
        case VocPiece::Kind::Silence:
            mark.kind = StructureMark::Kind::Silence;
            mark.silenceSamples = piece.silenceSamples;
            mark.silenceRate = piece.silenceRate();
            break;
        case VocPiece::Kind::Marker:
            mark.kind = StructureMark::Kind::Marker;
            mark.value = piece.value;
            break;
        case VocPiece::Kind::Text:
            mark.kind = StructureMark::Kind::Text;
            mark.text = piece.text;
            break;
        case VocPiece::Kind::RepeatStart:
            mark.kind = StructureMark::Kind::RepeatStart;
            mark.value = piece.value;
            break;
        default:
            mark.kind = StructureMark::Kind::RepeatEnd;
            break;
    }
    return mark;
}

// The settings before a sound block's samples: a block cut off within them declares
// samples that no frame count tells.
std::uint32_t soundSettingsSize(int blockType) {
    switch (blockType) {
        case SoundDataBlockType:
            return SoundBlockSettingsSize;
        case NewSoundDataBlockType:
            return NewSoundSettingsSize;
        default:
            return 0;
    }
}

// The warnings of a file read as blocks: what was cut off but the samples of a sound block
// (whose cut the frames tell, when `framesTellCut`: fewer of them than declared), and a
// missing terminator where no warning tells of a cut, so that a file without its
// terminator is always told of, whichever way converts it.
std::vector<VocOddityNote> blockWarnings(const std::vector<VocOddityNote>& oddities,
                                         bool framesTellCut) {
    std::vector<VocOddityNote> warnings;
    bool cutOff = false;
    for (const VocOddityNote& note : oddities) {
        switch (note.kind) {
            case VocOddity::LengthPastEnd: {
                const bool sound = note.blockType >= 0 &&
                                   isSoundBlockType(static_cast<std::uint8_t>(note.blockType));
                if (!sound || note.second < soundSettingsSize(note.blockType)) {
                    warnings.push_back(note);
                    cutOff = true;
                } else {
                    // Cut within its samples, by less than a frame maybe.
                    cutOff = cutOff || framesTellCut;
                }
                break;
            }
            case VocOddity::HeaderCutOff:
                cutOff = true;
                warnings.push_back(note);
                break;
            case VocOddity::NoTerminator:
                if (!cutOff) {
                    warnings.push_back(note);
                }
                break;
            default:
                break;
        }
    }
    return warnings;
}

}  // namespace

bool convertibleSourceRate(double rate) {
    return rate >= LowestSourceRate && rate <= HighestSourceRate;
}

bool stopsConversion(VocOddity kind) {
    switch (kind) {
        case VocOddity::UnknownBlockType:
        case VocOddity::BlockTooShort:
        case VocOddity::ContinuationFirst:
        case VocOddity::BadChannelCount:
            return true;
        default:
            return false;
    }
}

bool readsAsWholeFile(const FirstBlockFacts& facts) {
    if (!facts.blockAfter || facts.laterFault) {
        return true;
    }
    // The length of one block that the file's length less 31 had to fit into: the
    // bytes past it are the writer's samples.
    constexpr std::uint64_t BlockBytesAfterLength = VocBlockLengthOffset + 3 + 1;
    const bool wrapped =
        facts.fileSize > BlockBytesAfterLength + LargestBlockLength &&
        facts.length == ((facts.fileSize - BlockBytesAfterLength) & LargestBlockLength);
    if (facts.laterCut && wrapped) {
        return true;
    }
    return facts.laterCut && facts.length == LargestBlockLength &&
           facts.laterCutType != SoundContinuationBlockType;
}

VocSurvey surveyVocFile(ByteSource& file, const VocPieceVisitor& each) {
    VocSurvey survey;
    VocReader reader(file);
    survey.header = reader.header();
    auto takeOddities = [&] {
        survey.oddities = reader.oddities();
        survey.oddityCount = reader.oddityCount();
        survey.faulty = reader.faulty();
    };
    if (!survey.header.signature) {
        takeOddities();
        survey.layout = reader.faulty() && reader.firstFault().kind == VocOddity::ReadFailed
                            ? VocLayout::ReadFailed
                            : VocLayout::NotVoiceFile;
        return survey;
    }

    FrameCount count;
    bool firstPiece = true;
    bool plainFirst = false;
    VocBlock firstBlock;
    double firstRate = 0.0;
    TimeConstant firstTimeConstant = 0;
    VocSoundFormat firstLayout;
    bool eightBitMono = true;
    std::size_t notesTaken = 0;
    FirstBlockFacts facts;
    facts.fileSize = file.size();
    // The first reason of each way not to convert, in file order: the exact way refuses to
    // join the blocks (or, for a sound of 2 GiB or more, to take it).
    auto refuseExact = [&](Failure failure) {
        if (!survey.exactRefusal.failed()) {
            if (failure.reason == FailureReason::SoundRefused) {
                failure.reason = FailureReason::JoinRefused;
            }
            survey.exactRefusal = std::move(failure);
        }
    };
    auto refuseFilter = [&](Failure failure) {
        if (!survey.filterRefusal.failed()) {
            survey.filterRefusal = std::move(failure);
        }
    };

    VocPiece piece;
    VocReader::Step step;
    while ((step = reader.next(piece)) != VocReader::Step::Failed) {
        const std::vector<VocOddityNote>& notes = reader.oddities();
        for (; notesTaken < notes.size(); ++notesTaken) {
            const VocOddityNote& note = notes[notesTaken];
            const bool later = note.offset > VocHeaderSize;
            if (stopsConversion(note.kind)) {
                refuseExact(refusalOf(note));
                refuseFilter(refusalOf(note));
                facts.laterFault = facts.laterFault || later;
            }
            if (note.kind == VocOddity::LengthPastEnd && later && note.blockType >= 0) {
                facts.laterCut = true;
                facts.laterCutType = static_cast<std::uint8_t>(note.blockType);
            }
        }
        if (step == VocReader::Step::End) {
            break;
        }
        if (each) {
            each(piece, count.frames);
        }
        const VocBlock& block = piece.block;
        const bool wasFirst = firstPiece;
        firstPiece = false;
        switch (piece.kind) {
            case VocPiece::Kind::Sound: {
                const VocSoundFormat& format = piece.format;
                if (!piece.continuation) {
                    const bool plain =
                        format.encoding == VocEncoding::UnsignedEightBit && format.hasTimeConstant;
                    eightBitMono = eightBitMono && plain && format.channels == 1;
                    if (!survey.hasSound) {
                        survey.hasSound = true;
                        survey.sound = format;
                        firstBlock = block;
                        firstRate = format.rate;
                        firstTimeConstant = format.timeConstant;
                        firstLayout = format;
                        plainFirst = wasFirst && plain && survey.header.creativeAtStart() &&
                                     survey.header.size == VocHeaderSize &&
                                     block.offset == VocHeaderSize;
                    } else if (format.hasTimeConstant && firstLayout.hasTimeConstant &&
                               format.timeConstant != firstTimeConstant) {
                        Failure failure = refusalAt(SoundProblem::RateChanges, block);
                        failure.first = format.rate;
                        failure.second = firstRate;
                        failure.problemCode = format.timeConstant;
                        failure.otherProblemCode = firstTimeConstant;
                        refuseExact(std::move(failure));
                    }
                    if (format.channels != 1 && format.channels != 2) {
                        Failure failure = refusalAt(SoundProblem::ChannelCount, block);
                        failure.first = format.channels;
                        refuseFilter(std::move(failure));
                    } else if (Failure why = codingRefusal(block, format); why.failed()) {
                        refuseFilter(std::move(why));
                    } else if (!convertibleSourceRate(format.rate)) {
                        Failure failure = refusalAt(SoundProblem::RateNotConverted, block);
                        failure.first = format.rate;
                        refuseFilter(std::move(failure));
                    } else if ((format.isPacked() || firstLayout.isPacked()) &&
                               (format.encoding != firstLayout.encoding ||
                                format.channels != firstLayout.channels)) {
                        // Packed sound is one stream from its first block to its last,
                        // which a change of packing or of channels would cut.
                        Failure failure = refusalAt(SoundProblem::PackingChanges, block);
                        failure.problemCode = static_cast<std::uint32_t>(format.encoding);
                        failure.first = format.channels;
                        failure.otherProblemCode = static_cast<std::uint32_t>(firstLayout.encoding);
                        failure.second = firstLayout.channels;
                        refuseFilter(std::move(failure));
                    } else if (!sameVocRate(firstRate, format.rate)) {
                        Failure failure = refusalAt(SoundProblem::RateChanges, block);
                        failure.first = format.rate;
                        failure.second = firstRate;
                        refuseFilter(std::move(failure));
                    }
                }
                // A length past the end of the file declares more than the file holds.
                const std::uint64_t missing =
                    block.length > block.present ? block.length - block.present : 0;
                count.sound(piece, piece.dataLength + missing);
                break;
            }
            case VocPiece::Kind::Settings:
                eightBitMono = false;
                if (Failure why = codingRefusal(block, piece.format); why.failed()) {
                    refuseFilter(std::move(why));
                }
                break;
            default:
                survey.structure.marks.push_back(markOf(piece, count.frames));
                break;
        }
    }
    takeOddities();
    survey.blocks = reader.blocksRead();
    survey.terminatorOffset = reader.terminatorOffset();
    if (step == VocReader::Step::Failed) {
        survey.layout = VocLayout::ReadFailed;
        return survey;
    }

    facts.length = firstBlock.length;
    facts.blockAfter = survey.blocks > 1;
    if (plainFirst && readsAsWholeFile(facts)) {
        survey.layout = VocLayout::WholeFile;
        survey.standardPrefix = true;
        survey.eightBitMono = true;
        survey.exactRefusal = {};
        survey.structure = {};
        const std::uint64_t size = facts.fileSize;
        const std::uint64_t soundEnd = firstBlock.bodyOffset() + firstBlock.length;
        survey.frames = size - VocPrefixSize;
        survey.framesDeclared = firstBlock.length - SoundBlockSettingsSize;
        survey.wholeFile.filteredEnd = size;
        // The filter reads the sound: up to a terminator right after the block, or
        // without the last byte that a writer of one block ends every file with.
        std::uint8_t atEnd = 1;
        std::uint8_t last = 1;
        if (soundEnd < size) {
            if (!file.readAt(soundEnd, &atEnd, 1) || !file.readAt(size - 1, &last, 1)) {
                survey.layout = VocLayout::ReadFailed;
                return survey;
            }
            survey.wholeFile.filteredEnd = atEnd == TerminatorBlockType
                                               ? soundEnd
                                               : size - (last == TerminatorBlockType ? 1 : 0);
        }
        survey.filterRefusal = {};
        if (!convertibleSourceRate(firstRate)) {
            Failure failure = refusalAt(SoundProblem::RateNotConverted, firstBlock);
            failure.first = firstRate;
            survey.filterRefusal = std::move(failure);
        }
        survey.warnings.clear();
        VocOddityNote note;
        note.offset = soundEnd;
        if (soundEnd == size) {
            note.kind = VocOddity::NoTerminator;
            survey.warnings.push_back(note);
        } else if (soundEnd < size && !(atEnd == TerminatorBlockType && soundEnd + 1 == size)) {
            note.kind = VocOddity::SamplesAfterSound;
            note.blockType = atEnd;
            note.first = static_cast<double>(size - soundEnd);
            survey.warnings.push_back(note);
        }
        return survey;
    }

    survey.layout = VocLayout::Blocks;
    survey.standardPrefix = plainFirst;
    survey.eightBitMono = survey.hasSound && eightBitMono;
    survey.frames = count.frames;
    survey.framesDeclared = count.declared;
    survey.structure.frames = count.frames;
    survey.warnings = blockWarnings(survey.oddities, count.declared > count.frames);
    if (!survey.hasSound) {
        refuseExact(soundRefusal(SoundProblem::NoSound));
        refuseFilter(soundRefusal(SoundProblem::NoSound));
    }
    if (survey.eightBitMono && survey.frames > MostJoinedSamples) {
        refuseExact(ownFailure(FailedStep::Decode, {}, FailureReason::JoinedTooLarge));
    }
    if (survey.frames >= MostSourceSamples) {
        Failure failure = soundRefusal(SoundProblem::TooManySamples);
        failure.first = static_cast<double>(survey.frames);
        refuseFilter(std::move(failure));
    }
    return survey;
}

}  // namespace voxthin
