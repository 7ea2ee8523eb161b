#include "conversion/source_conversion.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "convert/joined_samples.h"
#include "convert/played_samples.h"
#include "convert/read_ahead_reader.h"
#include "convert/resample_engine.h"
#include "sound/filtered_conversion.h"
#include "sound/open_sound_source.h"
#include "sound/played_sound_source.h"
#include "voc/voc_format.h"

namespace voxthin {

namespace {

// Rates this close, as a part of the rate, are one: a file that holds its rate in whole
// hertz keeps a time constant's (10989 for 10989.01) within it.
constexpr double SameRate = 1e-4;

// Counts what the engine writes.
class CountingWriter final : public SampleWriter {
  public:
    explicit CountingWriter(SampleWriter& inner) : inner_(inner) {}
    bool write(const std::uint8_t* bytes, std::size_t length) override {
        if (!inner_.write(bytes, length)) {
            return false;
        }
        written_ += length;
        return true;
    }
    std::uint64_t written() const { return written_; }

  private:
    SampleWriter& inner_;
    std::uint64_t written_ = 0;
};

// Shows a count of bytes that the conversion has read as the bytes of the source file
// that it stands for: the engine of a joined source counts the bytes of the single-block
// file of its samples, which is shorter than the file by its block headers.
class FileBytesDisplay final : public ConversionDisplay {
  public:
    // `counted`: the engine's count at the end; `file`: the file's size. `last` keeps the
    // last count shown; it outlives the display.
    FileBytesDisplay(ConversionDisplay& inner, std::int64_t counted, std::int64_t file,
                     std::int32_t& last)
        : inner_(inner), counted_(counted), file_(file), last_(last) {}
    void showSourceRate(std::int32_t rate) override { inner_.showSourceRate(rate); }
    void showFileSize(std::int32_t size) override { inner_.showFileSize(size); }
    void showCompleted(std::int32_t count) override {
        last_ = shownOf(count, counted_, file_);
        inner_.showCompleted(last_);
    }

    static std::int32_t shownOf(std::int64_t count, std::int64_t counted, std::int64_t file) {
        constexpr std::int64_t Prefix = VocPrefixSize;
        if (counted <= Prefix || counted == file || count <= Prefix) {
            return static_cast<std::int32_t>(count);
        }
        return static_cast<std::int32_t>(Prefix +
                                         (count - Prefix) * (file - Prefix) / (counted - Prefix));
    }

  private:
    ConversionDisplay& inner_;
    std::int64_t counted_;
    std::int64_t file_;
    std::int32_t& last_;
};

}  // namespace

unsigned usableProcessors() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

SourceConversion::SourceConversion(SourceFile& source, SystemCalls& calls)
    : source_(source),
      calls_(calls),
      bytes_(calls, source.handle(), static_cast<std::uint64_t>(source.opened().st_size)) {}

SourceConversion::~SourceConversion() = default;

bool SourceConversion::prepare(ConversionJob& job, const ConversionSettings& settings,
                               Failure& failure) {
    settings_ = settings;
    fileSize_ = job.sourceSize;
    survey_ = surveyVocFile(bytes_);
    auto refuse = [&](Failure why) {
        failure = std::move(why);
        failure.fileName = job.sourceName;
        return false;
    };
    if (survey_.layout == VocLayout::ReadFailed) {
        return refuse(bytes_.readFailure());
    }
    const bool voiceFile = survey_.layout != VocLayout::NotVoiceFile;
    filterOnly_ = !voiceFile || !survey_.eightBitMono;
    copied_ = settings.keepRate;
    filtered_ = filterOnly_ || copied_ || settings.quality == ConversionQuality::High ||
                settings.shapesSound();
    format_.type = settings.targetType;
    Failure why;
    if (!filtered_) {
        if (survey_.exactRefusal.failed()) {
            return refuse(survey_.exactRefusal);
        }
        // A source that does not begin as a single-block file does gets a target of a
        // fresh header and the first sound block's time constant.
        if (!survey_.standardPrefix) {
            job.prefix = soundBlockPrefix(survey_.sound.timeConstant);
        }
        job.sourceRate = rateFromTimeConstant(survey_.sound.timeConstant);
        if (survey_.layout == VocLayout::Blocks) {
            job.sourceSize = static_cast<std::int32_t>(VocPrefixSize + exactSourceBytes(survey_));
        }
        sourceSamples_ = survey_.soundFrames();
        format_.bits = settings.bits != 0 ? settings.bits : 8;
        format_.channels = 1;
        exactSourceRate_ = job.sourceRate;
        exactBytes_ = static_cast<std::uint64_t>(job.sourceSize) - VocPrefixSize;
        if (!addMarks(settings.added, job.sourceRate, why) ||
            (settings.playedFor && !playOut(job, survey_.sound.rate, why))) {
            return refuse(std::move(why));
        }
        return true;
    }
    sound_ = openSoundSource(bytes_, survey_, why);
    if (sound_ == nullptr) {
        return refuse(std::move(why));
    }
    if (!voiceFile) {
        survey_.structure = sound_->structure(sourceLeftOut_);
    }
    job.sourceRate = static_cast<float>(sound_->rate());
    // A voice file's sound data block, whose time constant and lengths are patched at the
    // end; or the new-format block that the rate gives.
    job.prefix = soundBlockPrefix(0);
    sourceSamples_ = sound_->sampleCount();
    const unsigned channels = sound_->channels();
    const bool voiceTarget = format_.type == TargetType::Voc;
    format_.channels = settings.channels != 0 ? std::min(settings.channels, channels)
                                              : (voiceTarget ? 1u : channels);
    if (format_.channels == 2) {
        sound_->keepChannels();
    }
    format_.bits = settings.bits != 0 ? settings.bits
                   : voiceTarget      ? 8u
                   : copied_          ? (sound_->sampleBits() == 8 ? 8u : 16u)
                                      : 16u;
    if (!addMarks(settings.added, sound_->rate(), why) ||
        (settings.playedFor && !playOut(job, sound_->rate(), why))) {
        return refuse(std::move(why));
    }
    return true;
}

bool SourceConversion::playOut(ConversionJob& job, double rate, Failure& failure) {
    SourceStructure& structure = survey_.structure;
    if (structure.frames == 0) {
        structure.frames = sourceSamples_;  // a file read whole: its marks are those added
    }
    played_.emplace(structure, rate);
    const std::uint64_t frames = played_->frames();
    auto tooMany = [&] {
        failure = soundRefusal(SoundProblem::TooManySamples);
        failure.first = static_cast<double>(frames);
        return false;
    };
    if (!filtered_ || copiesBytes()) {
        // The exact way, and a copy of the bytes, read the played sound's bytes as the
        // samples of a single-block file below 2 GiB.
        const std::uint64_t bytes = playedSourceBytes(survey_, *played_);
        if (bytes > static_cast<std::uint64_t>(INT32_MAX) - VocPrefixSize) {
            return tooMany();
        }
        if (!filtered_) {
            job.sourceSize = static_cast<std::int32_t>(VocPrefixSize + bytes);
            exactBytes_ = bytes;
        }
    } else if (frames >= MostSourceSamples) {
        return tooMany();
    }
    // A fresh header, whatever the source's says: the reader reads it whole.
    job.prefix = soundBlockPrefix(0);
    structure.marks.clear();  // played out: none is kept as a block
    sourceSamples_ = frames;
    if (filtered_) {
        sound_ = std::make_unique<PlayedSoundSource>(std::move(sound_), *played_,
                                                     static_cast<std::uint64_t>(fileSize_));
    }
    return true;
}

bool SourceConversion::addMarks(const std::vector<AddedMark>& added, double rate,
                                Failure& failure) {
    if (added.empty()) {
        return true;
    }
    SourceStructure& structure = survey_.structure;
    if (structure.frames == 0) {
        structure.frames = sourceSamples_;
    }
    const std::uint64_t frames = sourceSamples_;
    // The repeated parts there are, and the highest marker's number.
    struct Part {
        std::uint64_t start;
        std::uint64_t end;
    };
    std::vector<Part> parts;
    std::vector<std::uint64_t> starts;
    std::uint32_t highest = 0;
    for (const StructureMark& mark : structure.marks) {
        if (mark.kind == StructureMark::Kind::RepeatStart) {
            starts.push_back(mark.position);
        } else if (mark.kind == StructureMark::Kind::RepeatEnd && !starts.empty()) {
            parts.push_back({starts.back(), mark.position});
            starts.pop_back();
        } else if (mark.kind == StructureMark::Kind::Marker) {
            highest = std::max<std::uint32_t>(highest, mark.value);
        }
    }
    for (const std::uint64_t start : starts) {
        parts.push_back({start, frames});
    }
    auto refuse = [&](const AddedMark& mark, AddedMarkProblem problem, double first,
                      double second) {
        failure = ownFailure(FailedStep::None, {}, FailureReason::MarkRefused);
        failure.problemCode = static_cast<std::uint32_t>(problem);
        failure.otherProblemCode = mark.loop ? 1 : 0;
        failure.detail = mark.text;
        failure.first = first;
        failure.second = second;
        return false;
    };
    auto framesOf = [&](const AddedMark& mark, double value) {
        return mark.inSeconds ? std::llround(value * rate) : std::llround(value);
    };
    auto insert = [&](StructureMark mark, bool beforeOthers) {
        auto at =
            beforeOthers
                ? std::lower_bound(
                      structure.marks.begin(), structure.marks.end(), mark.position,
                      [](const StructureMark& each, std::uint64_t p) { return each.position < p; })
                : std::upper_bound(
                      structure.marks.begin(), structure.marks.end(), mark.position,
                      [](std::uint64_t p, const StructureMark& each) { return p < each.position; });
        structure.marks.insert(at, std::move(mark));
    };
    for (const AddedMark& mark : added) {
        const long long start = framesOf(mark, mark.start);
        if (start < 0 || static_cast<std::uint64_t>(start) > frames ||
            (mark.loop && static_cast<std::uint64_t>(start) == frames)) {
            return refuse(mark, AddedMarkProblem::Outside, static_cast<double>(start),
                          static_cast<double>(frames));
        }
        StructureMark first;
        first.position = static_cast<std::uint64_t>(start);
        if (!mark.loop) {
            first.kind = StructureMark::Kind::Marker;
            first.value = mark.numbered
                              ? mark.number
                              : static_cast<std::uint16_t>(std::min(highest + 1, 0xFFFFu));
            highest = std::max<std::uint32_t>(highest, first.value);
            insert(std::move(first), false);
            continue;
        }
        const long long end = framesOf(mark, mark.end);
        if (end < 0 || static_cast<std::uint64_t>(end) > frames) {
            return refuse(mark, AddedMarkProblem::Outside, static_cast<double>(end),
                          static_cast<double>(frames));
        }
        if (end <= start) {
            return refuse(mark, AddedMarkProblem::Empty, static_cast<double>(start),
                          static_cast<double>(end));
        }
        for (const Part& part : parts) {
            if (static_cast<std::uint64_t>(start) < part.end &&
                part.start < static_cast<std::uint64_t>(end)) {
                return refuse(mark, AddedMarkProblem::Overlaps, static_cast<double>(part.start),
                              static_cast<double>(part.end));
            }
        }
        parts.push_back({static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end)});
        first.kind = StructureMark::Kind::RepeatStart;
        first.value = repeatOfPlays(mark.plays);
        StructureMark last;
        last.kind = StructureMark::Kind::RepeatEnd;
        last.position = static_cast<std::uint64_t>(end);
        insert(std::move(last), true);
        insert(std::move(first), false);
    }
    return true;
}

bool SourceConversion::targetRate(const TargetRate* asked, RateRule rule, TargetRate& rate,
                                  Failure& failure) {
    if (asked != nullptr) {
        rate = *asked;
    } else if (!ownRate(rule, rate, failure)) {
        return false;
    } else if (copied_ && std::abs(rate.exactRate - sound_->rate()) > SameRate * sound_->rate()) {
        // The rule gives a rate of its own, at which copied samples would play too fast or
        // too slow: they are converted to it.
        copied_ = false;
    }
    const auto wholeHertz = static_cast<std::uint32_t>(std::llround(rate.exactRate));
    if (format_.type != TargetType::Voc) {
        // A WAV, AIFF or FLAC file holds its rate in whole hertz, which the filter makes.
        rate.exactRate = wholeHertz;
    } else if (format_.bits == 16 || format_.channels == 2) {
        // Only a new-format block holds 16-bit or stereo sound.
        rate.block = TargetSoundBlock::ofRate(wholeHertz, static_cast<std::uint8_t>(format_.bits),
                                              static_cast<std::uint8_t>(format_.channels));
        rate.exactRate = wholeHertz;
    }
    return !settings_.playedFor || keepToReader(rate, failure);
}

bool SourceConversion::keepToReader(TargetRate& rate, Failure& failure) const {
    const KnownReader reader = *settings_.playedFor;
    const ReaderTargetForm form = readerTargetForm(reader);
    if (!form.soundData && rate.block.hasTimeConstant()) {
        // A reader of new-format blocks alone: the rate to the hertz in one.
        const auto wholeHertz = static_cast<std::uint32_t>(std::llround(rate.exactRate));
        rate.block = TargetSoundBlock::ofRate(wholeHertz, static_cast<std::uint8_t>(format_.bits),
                                              static_cast<std::uint8_t>(format_.channels));
        rate.rate = static_cast<float>(wholeHertz);
        rate.exactRate = wholeHertz;
    }
    TargetSoundBlock& block = rate.block;
    if (form.longestBlock != 0) {
        block.longestLength = std::min(form.longestBlock, LargestBlockLength);
    }
    const bool continues =
        form.continuation &&
        (block.hasTimeConstant() ||
         readerRow(reader, VocFeature::AfterNewSound).action == ReaderAction::Reads);
    block.whenFull = continues            ? TargetSoundBlock::WhenFull::Continuation
                     : form.severalSounds ? TargetSoundBlock::WhenFull::SoundBlock
                                          : TargetSoundBlock::WhenFull::Nothing;
    if (block.whenFull != TargetSoundBlock::WhenFull::Nothing) {
        return true;
    }
    // Its samples, as the way that converts it gives them (one more of the filter's, past
    // the block, is dropped), known before the target exists.
    const double targetPerSource = copied_     ? 1.0
                                   : filtered_ ? rate.exactRate / sound_->rate()
                                               : 0.0;
    const std::uint64_t frames = targetFrames(
        targetPerSource, filtered_ ? 0.0f : stepRatioFor(exactSourceRate_, rate.rate), exactBytes_);
    const std::uint64_t room = block.firstBlockCapacity() / block.frameBytes;
    if (frames <= room) {
        return true;
    }
    failure = ownFailure(FailedStep::None, {}, FailureReason::LongerThanReaderReads);
    failure.detail = knownReaderName(reader);
    failure.first = static_cast<double>(frames);
    failure.second = static_cast<double>(room);
    return false;
}

bool SourceConversion::ownRate(RateRule rule, TargetRate& rate, Failure& failure) const {
    const bool voiceFile = survey_.layout != VocLayout::NotVoiceFile;
    if (voiceFile && survey_.sound.hasTimeConstant) {
        rate = targetRateOfTimeConstant(survey_.sound.timeConstant);
        return true;
    }
    const double sourceRate = sound_->rate();
    const auto wholeHertz =
        static_cast<std::int32_t>(std::min<long long>(std::llround(sourceRate), INT32_MAX));
    if (!voiceFile) {
        if (const std::optional<TimeConstant> tc = timeConstantOfWholeRate(wholeHertz)) {
            rate = targetRateOfTimeConstant(*tc);
            return true;
        }
    }
    // A voice file's rate, and any rate in a file of another type, is kept as it is; for a
    // reader that takes rates only of time constants, through the nearest one.
    const bool wholeRates =
        !settings_.playedFor || readerTargetForm(*settings_.playedFor).exactRate;
    if ((voiceFile && wholeRates) || format_.type != TargetType::Voc) {
        rate = targetRateFor(RateRule::Exact, wholeHertz);
        return true;
    }
    if (!wholeRates) {
        rule = RateRule::Nearest;
    }
    if (!ruleTakesRate(rule, wholeHertz)) {
        failure = ownFailure(FailedStep::None, {}, FailureReason::RateNotKept);
        failure.first = wholeHertz;
        failure.problemCode = static_cast<std::uint32_t>(rule);
        return false;
    }
    rate = targetRateFor(rule, wholeHertz);
    return true;
}

std::uint64_t SourceConversion::targetFrames(double targetPerSource, float step,
                                             std::uint64_t exactBytes) const {
    return filtered_ ? static_cast<std::uint64_t>(
                           std::llround(static_cast<double>(sourceSamples_) * targetPerSource))
                     : pickedCount(step, exactBytes);
}

bool SourceConversion::setUpWriters(const ConversionJob& job, TargetFile& target,
                                    SampleWriter*& samples) {
    // Target frames for each source frame.
    const double targetPerSource = copied_     ? 1.0
                                   : filtered_ ? job.targetRate / sound_->rate()
                                               : 1.0 / static_cast<double>(job.stepRatio);
    if (format_.type == TargetType::Voc) {
        samples = &target.samples();
        if (keepsStructure()) {
            // The target's blocks are laid out around the marks, each of which ends a sound
            // block.
            std::vector<StructureMark> placed = placeStructure(
                survey_.structure, targetPerSource, exactRateOfTimeConstant(job.newTimeConstant));
            for (const StructureMark& mark : placed) {
                divisions_.push_back(mark.position);
            }
            structured_.emplace(target.bytes(), std::move(placed), job.newTimeConstant,
                                job.targetBlock);
            samples = &*structured_;
        }
    } else {
        SoundTargetFormat format;
        format.format = soundFileFormatOf(format_.type);
        format.rate = static_cast<std::uint32_t>(job.targetRate);
        format.bits = format_.bits;
        format.channels = format_.channels;
        soundTarget_.emplace(calls_, target.handle(), job.targetName);
        if (!soundTarget_->open(format)) {
            target.recordFailure(soundTarget_->failure());
            return false;
        }
        // The frames of the target, for the marks after the sound's end: cue points and
        // loops go into the file's header before its first sample.
        const std::uint64_t frames =
            targetFrames(targetPerSource, job.stepRatio, sourceBytesToRead(job));
        const SoundFileStructure structure =
            soundFileStructure(placeStructure(survey_.structure, targetPerSource, job.targetRate),
                               frames, SndfileTarget::room(format.format));
        soundTarget_->setStructure(structure);
        leftOut_ = structure.leftOut;
        divisions_ = soundDivisions(structure);
        // Silence: 128 in unsigned 8-bit samples, 0 in signed 16-bit ones.
        const std::vector<std::uint8_t> silentFrame(
            format_.channels * (format_.bits / 8),
            format_.bits == 8 ? SilentEightBitSample : static_cast<std::uint8_t>(0));
        silence_.emplace(*soundTarget_, structure.silences, silentFrame);
        samples = &*silence_;
    }
    if (!filtered_ && format_.bits == 16) {
        widening_.emplace(*samples);
        samples = &*widening_;
    }
    return true;
}

EngineOutcome SourceConversion::run(ConversionJob& job, TargetFile& target,
                                    ConversionDisplay& display, EscapePoll& keys) {
    lastShown_ = job.bytesCompleted;
    SampleWriter* samples = nullptr;
    if (!setUpWriters(job, target, samples)) {
        return EngineOutcome::Failed;
    }
    EngineOutcome outcome = copiesBytes() ? runCopy(job, *samples, display, keys)
                            : filtered_   ? runFiltered(job, *samples, display, keys)
                                          : runExact(job, *samples, display, keys);
    const bool targetFailed =
        target.failure().failed() || (soundTarget_ && soundTarget_->failure().failed());
    if (outcome == EngineOutcome::Failed && !filtered_ && !targetFailed) {
        // The file sample reader says why in the source's failure; the joined one does
        // not, and fails only in reading.
        failure_ = source_.failure().failed() ? source_.failure() : bytes_.readFailure();
        failure_.fileName = job.sourceName;
    }
    // A target that is kept after ESC gets the marks its sound never reached after it, and
    // its last block closed, as a finished one does.
    if (outcome == EngineOutcome::Finished || outcome == EngineOutcome::Aborted) {
        if ((structured_ && !structured_->finish()) || (silence_ && !silence_->finish())) {
            outcome = EngineOutcome::Failed;
        }
    }
    if (outcome == EngineOutcome::Failed && soundTarget_ && soundTarget_->failure().failed()) {
        target.recordFailure(soundTarget_->failure());
    }
    return outcome;
}

SampleReader& SourceConversion::exactReader(const ConversionJob& job) {
    // A single-block source is read straight on after its prefix (at offsets, so that what
    // the survey read of its head and its end is not read again); the blocks of any other
    // are joined; a source played out is read as it plays.
    if (played_) {
        return exactSamples_.emplace<PlayedSampleReader>(bytes_, survey_, *played_);
    }
    if (survey_.layout == VocLayout::WholeFile) {
        return exactSamples_.emplace<SourceBytesReader>(
            bytes_, static_cast<std::uint64_t>(job.bytesCompleted));
    }
    return exactSamples_.emplace<JoinedSampleReader>(bytes_, survey_);
}

SourceDefects SourceConversion::surveyedDefects() const {
    SourceDefects defects;
    defects.samplesFound = survey_.frames;
    defects.samplesDeclared = survey_.framesDeclared;
    defects.notes = survey_.warnings;
    return defects;
}

EngineOutcome SourceConversion::runExact(ConversionJob& job, SampleWriter& samples,
                                         ConversionDisplay& display, EscapePoll& keys) {
    // Read in pieces (ReadAheadReader::PieceBytes).
    ReadAheadReader readAhead(exactReader(job), sourceBytesToRead(job),
                              static_cast<std::uint64_t>(job.bytesCompleted));
    CountingWriter writer(samples);
    FileBytesDisplay shown(display, job.sourceSize, fileSize_, lastShown_);
    const EngineOutcome outcome = resampleChunks(job, readAhead, writer, shown, keys);
    targetSamples_ = writer.written();
    defects_ = surveyedDefects();
    return outcome;
}

bool SourceConversion::copiesBytes() const {
    return copied_ && !settings_.shapesSound() && survey_.layout != VocLayout::NotVoiceFile &&
           survey_.eightBitMono && !survey_.exactRefusal.failed() && format_.bits == 8 &&
           format_.channels == 1;
}

EngineOutcome SourceConversion::runCopy(const ConversionJob& job, SampleWriter& samples,
                                        ConversionDisplay& display, EscapePoll& keys) {
    // The samples as the exact way reads them, but no terminator: a single-block file's
    // bytes after its prefix up to its sound's end, the joined blocks' samples, or the
    // sound played out.
    ReadAheadReader reader(exactReader(job), sourceSamples_,
                           static_cast<std::uint64_t>(job.bytesCompleted));
    const std::int64_t counted =
        played_ ? static_cast<std::int64_t>(VocPrefixSize + playedSourceBytes(survey_, *played_))
        : survey_.layout == VocLayout::WholeFile
            ? job.sourceSize
            : static_cast<std::int64_t>(VocPrefixSize + exactSourceBytes(survey_));
    FileBytesDisplay shown(display, counted, fileSize_, lastShown_);
    std::vector<std::uint8_t> piece(ReadAheadReader::PieceBytes);
    std::uint64_t done = 0;
    EngineOutcome outcome = EngineOutcome::Finished;
    while (done < sourceSamples_) {
        const ConversionKeys pressed = keys.pollKeys(1);
        if (pressed != ConversionKeys::None) {
            outcome =
                pressed == ConversionKeys::Escape ? EngineOutcome::Aborted : EngineOutcome::Stopped;
            break;
        }
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), sourceSamples_ - done));
        const std::uint8_t* bytes = reader.readInPlace(piece.data(), length);
        if (bytes == nullptr) {
            failure_ = source_.failure().failed() ? source_.failure() : bytes_.readFailure();
            failure_.fileName = job.sourceName;
            outcome = EngineOutcome::Failed;
            break;
        }
        if (!samples.write(bytes, length)) {
            outcome = EngineOutcome::Failed;
            break;
        }
        done += length;
        shown.showCompleted(static_cast<std::int32_t>(
            std::min<std::uint64_t>(VocPrefixSize + done, static_cast<std::uint64_t>(counted))));
    }
    targetSamples_ = done;
    defects_ = surveyedDefects();
    if (outcome == EngineOutcome::Finished) {
        lastShown_ = fileSize_;
    }
    return outcome;
}

EngineOutcome SourceConversion::runFiltered(const ConversionJob& job, SampleWriter& samples,
                                            ConversionDisplay& display, EscapePoll& keys) {
    // The filter takes the rate in double precision: the rates of time constants stand in
    // ratios of small whole numbers, which it converts in segments on worker threads.
    FileBytesDisplay shown(display, fileSize_, fileSize_, lastShown_);
    FilteredSettings filter;
    filter.targetRate = job.targetRate;
    filter.dither = settings_.dither;
    filter.bits = format_.bits;
    filter.resample = !copied_;
    filter.fadeMilliseconds = settings_.fadeMilliseconds;
    filter.fadeDivisions = divisions_;
    if (settings_.removeDc) {
        // A reading of its own, from a source opened anew: standard input too is read
        // from the file it was taken into.
        Failure why;
        const std::unique_ptr<SoundSource> measured = openSoundSource(bytes_, survey_, why);
        if (measured == nullptr) {
            failure_ = std::move(why);
            failure_.fileName = job.sourceName;
            return EngineOutcome::Failed;
        }
        if (sound_->channelsGiven() == 2) {
            measured->keepChannels();
        }
        DcOffsets dc = measureDcOffsets(*measured, keys);
        if (dc.outcome != EngineOutcome::Finished) {
            if (dc.outcome == EngineOutcome::Failed) {
                failure_ = std::move(dc.failure);
                failure_.fileName = job.sourceName;
            }
            return dc.outcome;
        }
        filter.dcOffsets = std::move(dc.offsets);
    }
    const FilteredResult result = convertFiltered(*sound_, filter, samples, shown, keys);
    targetSamples_ = result.samplesWritten;
    if (result.outcome == EngineOutcome::Failed && result.failure.failed()) {
        failure_ = result.failure;
        failure_.fileName = job.sourceName;
    }
    defects_ = result.defects;
    defects_.notes = survey_.warnings;
    if (played_) {
        // A cut is told of the source's own sound.
        defects_.samplesFound = static_cast<const PlayedSoundSource&>(*sound_).soundFramesRead();
    }
    if (!sound_->sampleCountKnown()) {
        // A length its writer did not know is no cut.
        defects_.samplesDeclared = 0;
    }
    if (result.outcome == EngineOutcome::Finished) {
        sourceSamples_ = result.defects.samplesFound;  // played, as the filter took them
        lastShown_ = fileSize_;
    }
    return result.outcome;
}

std::int32_t SourceConversion::completedBytes(const ConversionJob& job) const {
    return filtered_ ? lastShown_
                     : FileBytesDisplay::shownOf(job.bytesCompleted, job.sourceSize, fileSize_);
}

bool SourceConversion::commit(const ConversionJob& job, TargetFile& target) {
    if (soundTarget_) {
        if (!soundTarget_->close()) {
            target.recordFailure(soundTarget_->failure());
            return false;
        }
        return target.commitAsWritten();
    }
    return structured_ ? target.commit(job.newTimeConstant, structured_->lengths())
                       : target.commit(job.newTimeConstant);
}

}  // namespace voxthin
