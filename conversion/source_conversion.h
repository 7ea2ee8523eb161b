#pragma once
// One source converted into one target, the same way in both programs, so that a source
// gives the same bytes in either. The source's one survey (voc/voc_survey.h) decides how
// it is read: the exact way takes a single-block voice file byte for byte after its
// prefix, and the 8-bit sound blocks of one time constant of any other voice file
// joined; every other sound (16-bit, stereo, packed, new-format blocks, WAV, AIFF and
// FLAC files), and any source with --quality high, goes through the filter (libsoxr,
// with 8-bit dither). Markers, texts, repeats and silence blocks go into the target as
// blocks, each where it stands in the sound.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "convert/conversion_job.h"
#include "convert/conversion_ui.h"
#include "convert/resample_engine.h"
#include "convert/source_bytes.h"
#include "convert/source_defects.h"
#include "convert/source_file.h"
#include "convert/target_file.h"
#include "convert/target_structure.h"
#include "fileio/failure.h"
#include "sound/sound_source.h"
#include "voc/voc_survey.h"

namespace voxthin {

// Exact: the nearest-sample method, byte for byte as the full-screen program converts.
// High: band-limited through libsoxr, with 8-bit dither, for sound without aliases.
enum class ConversionQuality { Exact, High };

struct ConversionSettings {
    ConversionQuality quality = ConversionQuality::Exact;
    bool dither = true;  // false: the filter's samples are rounded
    // Threads the filter may keep busy, the conversion's own included.
    unsigned filterThreads = 1;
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

    // Whether the filter converts it, and whether only the filter does.
    bool filtered() const { return filtered_; }
    bool filterOnly() const { return filterOnly_; }
    // The filter's source, once prepared with filtered().
    const MonoSoundSource& sound() const { return *sound_; }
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

    // After run() (Finished, or Aborted and to be kept): completes the target (its blocks'
    // lengths and `job`'s time constant) and puts it in place; false with the target's
    // failure().
    bool commit(const ConversionJob& job, TargetFile& target);

  private:
    bool keepsStructure() const { return !survey_.structure.marks.empty(); }
    EngineOutcome runExact(ConversionJob& job, SampleWriter& samples, ConversionDisplay& display,
                           EscapePoll& keys);
    EngineOutcome runFiltered(const ConversionJob& job, SampleWriter& samples,
                              ConversionDisplay& display, EscapePoll& keys);

    SourceFile& source_;
    SourceFileBytes bytes_;
    std::int32_t fileSize_ = 0;
    VocSurvey survey_;
    ConversionSettings settings_;
    bool filtered_ = false;
    bool filterOnly_ = false;
    std::unique_ptr<MonoSoundSource> sound_;
    std::optional<StructuredTargetWriter> structured_;
    std::int32_t lastShown_ = 0;
    Failure failure_;
    SourceDefects defects_;
    std::uint64_t sourceSamples_ = 0;
    std::uint64_t targetSamples_ = 0;
};

}  // namespace voxthin
