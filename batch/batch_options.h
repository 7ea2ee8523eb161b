#pragma once
// The command line of the batch converter, in the GNU form: short options that bundle
// (-vr8000), long ones that may be abbreviated while unambiguous (--rat), values after
// "=" or as the next word, and the options anywhere among the file names.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/source_conversion.h"
#include "conversion/target_type.h"
#include "convert/target_rate.h"
#include "readers/voc_readers.h"

namespace voxthin {

struct BatchOptions {
    std::int32_t rate = 0;  // the requested rate, within what rateRule takes; 0 for none
    RateRule rateRule = RateRule::Below;
    int timeConstant = -1;  // 0 to 255: given outright, in place of a rate
    std::string outputDir;  // empty: one SOURCE TARGET pair
    std::vector<std::string> sources;
    std::string target;  // only without outputDir
    bool noClobber = false;
    bool force = false;  // replace a target without write permission
    bool verbose = false;
    bool joinBlocks = false;
    ConversionQuality quality = ConversionQuality::Exact;
    bool dither = true;
    // Each sets quality to High: they work in the filter (ConversionSettings).
    bool removeDc = false;
    unsigned fadeMilliseconds = 0;  // 1 to 10000; 0: no fades
    // Conversions at once; 0 means one for each processor.
    int jobs = 1;
    // The targets' type, for any name (--type); without it, each target's name chooses.
    bool typeGiven = false;
    TargetType type = TargetType::Voc;
    unsigned bits = 0;      // 8 or 16; 0: the type's own
    unsigned channels = 0;  // 1 or 2; 0: the type's own
    // Loops and markers added to every target, in the order given.
    std::vector<AddedMark> added;
    // --compat: voice files that this reader plays whole.
    std::optional<KnownReader> compat;

    // Whether a rate is asked for or a time constant given; without either the targets
    // keep their sources' rates.
    bool rateAsked() const { return rate > 0 || timeConstant >= 0; }
    // The type of the target at `name`.
    TargetType typeOf(const std::string& name) const {
        return typeGiven ? type : targetTypeOfName(name);
    }
};

// As SOURCE, standard input; as TARGET, standard output (a file of that name is "./-").
constexpr const char* StandardStreamName = "-";
// How the messages name them.
constexpr const char* StandardInputShownName = "standard input";
constexpr const char* StandardOutputShownName = "standard output";

enum class BatchCommand { Convert, Help, Version, UsageError };

struct ParsedBatchArguments {
    BatchCommand command = BatchCommand::UsageError;
    BatchOptions options;
    std::string error;  // for UsageError: what was wrong, one line without a line break
};

// The target's rate that the options ask for.
TargetRate targetRateOf(const BatchOptions& options);

// "--" ends the options, so a file name that begins with "-" follows it. --help and
// --version answer whatever else the line holds, before anything else is checked.
ParsedBatchArguments parseBatchArguments(const std::vector<std::string>& arguments);

// The usage text, several lines, ending with a line break; `sourceFormats` names the
// formats besides the voice file that sources may be in, as libsndfile reports them.
std::string batchUsageText(const std::string& sourceFormats);

// What follows a usage error's line, ending with a line break.
constexpr const char* BatchUsageHint = "Try 'voxthin-batch --help' for more information.\n";

// The target path for a source under --output-dir: the directory joined with the
// targetFileName (conversion/target_type.h) of the source's last path component.
std::string targetInDirectory(const std::string& directory, const std::string& source,
                              TargetType type = TargetType::Voc);

// A --loop (START-END[xCOUNT]) or --marker (POS[:NUMBER]) value: positions are sample
// numbers, or seconds where they have a decimal point. Empty with `mark` set, else why not.
std::string addedMarkProblem(const std::string& text, bool loop, AddedMark& mark);

}  // namespace voxthin
