#pragma once
// One source converted into one target, the same way in both programs, so that a source
// gives the same bytes in either. The source's one survey (voc/voc_survey.h) decides how
// it is read: the exact way takes a single-block voice file byte for byte after its
// prefix, and the 8-bit sound blocks of one time constant of any other voice file
// joined; every other sound (16-bit, stereo, packed, new-format blocks, files that
// libsndfile reads), and any source with --quality high, goes through the filter
// (libsoxr, with dither). A sound that keeps its rate is copied, neither resampled nor
// dithered. Markers, texts, repeats and silence blocks go into a voice file as blocks,
// each where it stands in the sound, and into a WAV, AIFF or FLAC file as far as it
// holds them (sound/cue_structure.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "conversion/target_type.h"
#include "convert/conversion_job.h"
#include "convert/conversion_ui.h"
#include "convert/joined_samples.h"
#include "convert/played_samples.h"
#include "convert/played_sound.h"
#include "convert/resample_engine.h"
#include "convert/sample_adapters.h"
#include "convert/source_bytes.h"
#include "convert/source_defects.h"
#include "convert/source_file.h"
#include "convert/target_file.h"
#include "convert/target_rate.h"
#include "convert/target_structure.h"
#include "fileio/failure.h"
#include "readers/voc_readers.h"
#include "sound/cue_structure.h"
#include "sound/sndfile_target.h"
#include "sound/sound_source.h"
#include "voc/voc_survey.h"

namespace voxthin {

// Exact: the nearest-sample method, byte for byte as the full-screen program converts.
// High: band-limited through libsoxr, with 8-bit dither, for sound without aliases.
enum class ConversionQuality { Exact, High };

// A part of the sound to repeat, or a marker, that the target gets besides the source's
// own structure, at frames of the source's sound: a repeated part from `start` up to
// `end` (which it does not take), playing `plays` times (0 without end); a marker at
// `start` numbered `number`. Given by seconds, the positions are worked out from the
// source's rate. `text` is the option's value as given, for the refusals.
struct AddedMark {
    bool loop = true;
    bool inSeconds = false;
    double start = 0.0;  // frames, or seconds
    double end = 0.0;
    std::uint32_t plays = 0;
    std::uint16_t number = 0;
    bool numbered = false;  // false: the number after the highest marker's
    std::string text;
};

// Why an added mark is refused (a Failure's problemCode).
enum class AddedMarkProblem : std::uint32_t {
    Outside,   // first: the position, second: the sound's frames
    Empty,     // first, second: the start and the end
    Overlaps,  // first, second: the start and the end of the part it overlaps
};

struct ConversionSettings {
    ConversionQuality quality = ConversionQuality::Exact;
    bool dither = true;  // false: the filter's samples are rounded
    TargetType targetType = TargetType::Voc;
    // 8 or 16 bits to a sample, 1 or 2 channels; 0 for what targetFormat() tells.
    unsigned bits = 0;
    unsigned channels = 0;
    // No rate is asked for: the target keeps the source's, and the sound is copied.
    bool keepRate = false;
    std::vector<AddedMark> added;
    // Each needs the filter, which converts the source then whatever the quality asked:
    // the DC offset of each channel (its mean over the whole sound, which takes a reading
    // of the source of its own first) taken out before the filter; fades of this many
    // milliseconds at the loud edges of the target's stretches of sound after it
    // (sound/edge_fades.h), 0 for none.
    bool removeDc = false;
    unsigned fadeMilliseconds = 0;
    bool shapesSound() const { return removeDc || fadeMilliseconds > 0; }
    // A voice file that this reader plays whole (readers/voc_readers.h): the source's
    // sound played out as the reader of its structure plays it (convert/played_sound.h),
    // then converted the way the quality says, into the blocks, bits and rates that the
    // reader's target form reads. The bits and channels asked for must be the form's
    // (batch/batch_options.cpp refuses others).
    std::optional<KnownReader> playedFor;
};

// What the target holds, once prepared: its type, bits and channels. By default a voice
// file is mono, as the full-screen program writes it, and a file of another type takes
// the source's channels; the exact way writes 8 bits, a copy the source's (8 or 16), the
// filter 8 to a voice file and 16 to the others.
struct TargetFormat {
    TargetType type = TargetType::Voc;
    unsigned bits = 8;
    unsigned channels = 1;
};

// The processors this process may run on, as nproc counts them: under taskset that is
// fewer than the machine has.
unsigned usableProcessors();

class SourceConversion {
  public:
    // `source` is open, its prefix and size read into the job (openSource); it and
    // `calls` outlive the conversion. Every read of the source goes through `calls`.
    SourceConversion(SourceFile& source, SystemCalls& calls);
    SourceConversion(const SourceConversion&) = delete;
    SourceConversion& operator=(const SourceConversion&) = delete;
    ~SourceConversion();

    // Looks at the source once and chooses the way. Sets job.sourceRate (the sound's),
    // job.prefix (the target's first bytes) and job.sourceSize (what the engine reads,
    // the prefix included). False with `failure` (under the source's name) when no way
    // converts the source or it cannot be read, before any target exists. Memory that
    // cannot be had throws std::bad_alloc.
    bool prepare(ConversionJob& job, const ConversionSettings& settings, Failure& failure);

    // The target's rate: `asked` (a rate asked for, or a time constant given) or, without
    // it, the source's own (its time constant or rate; that of another type of source
    // through the time constant that gives it, else by `rule`), as the target's format
    // holds it. False with `failure` where the source's rate is none the rule takes. A
    // source whose rate the rule changes is converted to the rule's rate, not copied.
    bool targetRate(const TargetRate* asked, RateRule rule, TargetRate& rate, Failure& failure);
    const TargetFormat& targetFormat() const { return format_; }
    // Whether no rate was asked for, and whether the sound then keeps its rate and is
    // copied.
    bool keepsSourceRate() const { return settings_.keepRate; }
    bool copied() const { return copied_; }

    // Whether the filter converts it, and whether only the filter does.
    bool filtered() const { return filtered_; }
    bool filterOnly() const { return filterOnly_; }
    // The filter's source, once prepared with filtered().
    const SoundSource& sound() const { return *sound_; }
    const VocSurvey& survey() const { return survey_; }
    // The source file's size in bytes, as the display shows it.
    std::int32_t fileSize() const { return fileSize_; }

    // Converts into `target`, made by createTarget with the job's time constant and the
    // prefix written, showing on `display` how many bytes of the source file have been
    // read. Stopped or Aborted as `keys` say; Failed with failure() saying why, or with
    // the target's failure.
    EngineOutcome run(ConversionJob& job, TargetFile& target, ConversionDisplay& display,
                      EscapePoll& keys);
    // After run(): the bytes of the source file that count as read.
    std::int32_t completedBytes(const ConversionJob& job) const;
    // Why run() failed in reading the source or in the filter (under the source's name);
    // no failure when the target failed.
    const Failure& failure() const { return failure_; }
    // Whether that failure came from the filter's reading of the source rather than from
    // the exact way's.
    bool failedInFilter() const { return filtered_; }
    // After a Finished run(): what the source's one warning says.
    const SourceDefects& defects() const { return defects_; }
    // The samples of the source's sound (as known once run() has read it) and those
    // written to the target.
    std::uint64_t sourceSamples() const { return sourceSamples_; }
    std::uint64_t targetSamples() const { return targetSamples_; }
    // The markers, texts, repeats and silence blocks kept in the target.
    const std::vector<StructureMark>& structure() const { return survey_.structure.marks; }
    // With playedFor: what the playing made of the source's structure, once prepared.
    const PlayedStructure* playedOut() const { return played_ ? &played_->played() : nullptr; }
    // What the source's cue points and loops give no mark for (beyond the sound's end,
    // or a loop that crosses another), once prepared; and what the target cannot hold of
    // the structure, once run() began.
    const StructureLeftOut& sourceLeftOut() const { return sourceLeftOut_; }
    const StructureLeftOut& leftOut() const { return leftOut_; }

    // After run() (Finished, or Aborted and to be kept): completes the target (its blocks'
    // lengths and `job`'s time constant) and puts it in place; false with the target's
    // failure().
    bool commit(const ConversionJob& job, TargetFile& target);

  private:
    bool keepsStructure() const { return !survey_.structure.marks.empty(); }
    // Adds `added` to the structure, at the source's `rate`; false with `failure` for one
    // refused.
    bool addMarks(const std::vector<AddedMark>& added, double rate, Failure& failure);
    bool ownRate(RateRule rule, TargetRate& rate, Failure& failure) const;
    // With playedFor, once the marks are added: plays the structure out at the sound's
    // `rate`, so that the target holds none of it; false with `failure` where the played
    // sound comes to more than a source may hold.
    bool playOut(ConversionJob& job, double rate, Failure& failure);
    // With playedFor: keeps `rate` to the blocks that the reader reads, and refuses with
    // `failure` a target of more samples than the one block it reads takes.
    bool keepToReader(TargetRate& rate, Failure& failure) const;
    // The frames of the target, known before it is written: the exact way's to the sample
    // (`step` over `exactBytes` after the prefix), the filter's as the ratio of the rates
    // (`targetPerSource`), rounded, within one of what it gives.
    // What the survey found cut or odd in the source, as the ways that read its bytes
    // report it.
    SourceDefects surveyedDefects() const;
    std::uint64_t targetFrames(double targetPerSource, float step, std::uint64_t exactBytes) const;
    // Sets up the writers from the target to `samples`; false with the target's failure.
    bool setUpWriters(const ConversionJob& job, TargetFile& target, SampleWriter*& samples);
    // The exact way's reader of the source's samples after the prefix, in exactSamples_.
    SampleReader& exactReader(const ConversionJob& job);
    EngineOutcome runExact(ConversionJob& job, SampleWriter& samples, ConversionDisplay& display,
                           EscapePoll& keys);
    // A copy of 8-bit samples into 8-bit ones: the bytes as they are, with no decoding.
    bool copiesBytes() const;
    EngineOutcome runCopy(const ConversionJob& job, SampleWriter& samples,
                          ConversionDisplay& display, EscapePoll& keys);
    EngineOutcome runFiltered(const ConversionJob& job, SampleWriter& samples,
                              ConversionDisplay& display, EscapePoll& keys);

    SourceFile& source_;
    SystemCalls& calls_;
    SourceFileBytes bytes_;
    std::int32_t fileSize_ = 0;
    VocSurvey survey_;
    ConversionSettings settings_;
    bool filtered_ = false;
    bool filterOnly_ = false;
    std::unique_ptr<SoundSource> sound_;
    std::optional<StructuredTargetWriter> structured_;
    std::optional<PlayedSound> played_;
    std::variant<std::monostate, SourceBytesReader, JoinedSampleReader, PlayedSampleReader>
        exactSamples_;
    float exactSourceRate_ = 0.0f;  // the exact way's source rate (job.sourceRate)
    std::uint64_t exactBytes_ = 0;  // what the exact way reads after the prefix
    TargetFormat format_;
    bool copied_ = false;
    std::optional<SndfileTarget> soundTarget_;
    std::optional<SilenceWriter> silence_;
    std::optional<WideningWriter> widening_;
    StructureLeftOut sourceLeftOut_;
    StructureLeftOut leftOut_;
    std::int32_t lastShown_ = 0;
    Failure failure_;
    SourceDefects defects_;
    std::uint64_t sourceSamples_ = 0;
    std::uint64_t targetSamples_ = 0;
    // The target's frames of sound before each place where its structure divides it, for
    // the fades.
    std::vector<std::uint64_t> divisions_;
};

}  // namespace voxthin
