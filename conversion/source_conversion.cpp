#include "conversion/source_conversion.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "convert/joined_samples.h"
#include "convert/read_ahead_reader.h"
#include "sound/filtered_conversion.h"
#include "sound/open_sound_source.h"
#include "voc/voc_format.h"

namespace voxthin {

namespace {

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
    filtered_ = filterOnly_ || settings.quality == ConversionQuality::High;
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
        sourceSamples_ = survey_.layout == VocLayout::WholeFile
                             ? survey_.wholeFile.filteredEnd - VocPrefixSize
                             : survey_.frames;
        return true;
    }
    Failure why;
    sound_ = openSoundSource(bytes_, survey_, why);
    if (sound_ == nullptr) {
        return refuse(std::move(why));
    }
    job.sourceRate = static_cast<float>(sound_->rate());
    // A target of 8-bit samples. Its time constant, which createTarget works out from the
    // requested rate by the rule of the exact way, and its lengths are patched at the end.
    job.prefix = soundBlockPrefix(0);
    sourceSamples_ = sound_->sampleCount();
    return true;
}

EngineOutcome SourceConversion::run(ConversionJob& job, TargetFile& target,
                                    ConversionDisplay& display, EscapePoll& keys) {
    lastShown_ = job.bytesCompleted;
    SampleWriter* samples = &target.samples();
    if (keepsStructure()) {
        // The target's blocks are laid out around the marks.
        const double targetPerSource =
            filtered_ ? job.targetRate / sound_->rate() : 1.0 / static_cast<double>(job.stepRatio);
        structured_.emplace(target.bytes(),
                            placeStructure(survey_.structure, targetPerSource, job.newTimeConstant),
                            job.newTimeConstant, job.targetBlock);
        samples = &*structured_;
    }
    const EngineOutcome outcome = filtered_ ? runFiltered(job, *samples, display, keys)
                                            : runExact(job, *samples, display, keys);
    if (outcome == EngineOutcome::Failed && !filtered_ && !target.failure().failed()) {
        // The file sample reader says why in the source's failure; the joined one does
        // not, and fails only in reading.
        failure_ = source_.failure().failed() ? source_.failure() : bytes_.readFailure();
        failure_.fileName = job.sourceName;
    }
    // A target that is kept after ESC gets the marks its sound never reached after it, and
    // its last block closed, as a finished one does.
    if ((outcome == EngineOutcome::Finished || outcome == EngineOutcome::Aborted) && structured_ &&
        !structured_->finish()) {
        return EngineOutcome::Failed;
    }
    return outcome;
}

EngineOutcome SourceConversion::runExact(ConversionJob& job, SampleWriter& samples,
                                         ConversionDisplay& display, EscapePoll& keys) {
    // A single-block source is read straight on after its prefix; the blocks of any other
    // are joined. Either is read in pieces (ReadAheadReader::PieceBytes).
    JoinedSampleReader joined(bytes_, survey_);
    const bool whole = survey_.layout == VocLayout::WholeFile;
    ReadAheadReader readAhead(whole ? source_.samples() : static_cast<SampleReader&>(joined),
                              sourceBytesToRead(job),
                              static_cast<std::uint64_t>(job.bytesCompleted));
    CountingWriter writer(samples);
    FileBytesDisplay shown(display, job.sourceSize, fileSize_, lastShown_);
    const EngineOutcome outcome = resampleChunks(job, readAhead, writer, shown, keys);
    targetSamples_ = writer.written();
    defects_ = SourceDefects{};
    defects_.samplesFound = survey_.frames;
    defects_.samplesDeclared = survey_.framesDeclared;
    defects_.notes = survey_.warnings;
    return outcome;
}

EngineOutcome SourceConversion::runFiltered(const ConversionJob& job, SampleWriter& samples,
                                            ConversionDisplay& display, EscapePoll& keys) {
    // The filter takes the rate in double precision: the rates of time constants stand in
    // ratios of small whole numbers, which it converts in segments on worker threads.
    FileBytesDisplay shown(display, fileSize_, fileSize_, lastShown_);
    const FilteredResult result = convertFiltered(
        *sound_, FilteredSettings{job.targetRate, settings_.dither, settings_.filterThreads},
        samples, shown, keys);
    targetSamples_ = result.samplesWritten;
    if (result.outcome == EngineOutcome::Failed && result.failure.failed()) {
        failure_ = result.failure;
        failure_.fileName = job.sourceName;
    }
    defects_ = result.defects;
    defects_.notes = survey_.warnings;
    if (!sound_->sampleCountKnown()) {
        // A length its writer did not know is no cut.
        defects_.samplesDeclared = 0;
    }
    if (result.outcome == EngineOutcome::Finished) {
        sourceSamples_ = result.defects.samplesFound;
        lastShown_ = fileSize_;
    }
    return result.outcome;
}

std::int32_t SourceConversion::completedBytes(const ConversionJob& job) const {
    return filtered_ ? lastShown_
                     : FileBytesDisplay::shownOf(job.bytesCompleted, job.sourceSize, fileSize_);
}

bool SourceConversion::commit(const ConversionJob& job, TargetFile& target) {
    return structured_ ? target.commit(job.newTimeConstant, structured_->lengths())
                       : target.commit(job.newTimeConstant);
}

}  // namespace voxthin
