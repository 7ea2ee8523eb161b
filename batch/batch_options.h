#pragma once
// The command line of the batch converter, in the GNU form: short options that bundle
// (-vr8000), long ones that may be abbreviated while unambiguous (--rat), values after
// "=" or as the next word, and the options anywhere among the file names.
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/source_conversion.h"
#include "convert/target_rate.h"

namespace voxthin {

struct BatchOptions {
    std::int32_t rate = 0;  // the requested rate, within what rateRule takes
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
    // Conversions at once; 0 means one for each processor.
    int jobs = 1;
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

// The usage text, several lines, ending with a line break.
std::string batchUsageText();

// What follows a usage error's line, ending with a line break.
constexpr const char* BatchUsageHint = "Try 'voxthin-batch --help' for more information.\n";

// The name of the voice file that converting a file called `name` gives: the name itself
// when it ends in .voc (in any case), else the name without its extension and with .voc,
// or .VOC when the name is in capitals: "song.wav" gives "song.voc", "SONG.WAV" "SONG.VOC".
std::string voiceFileName(const std::string& name);

// The target path for a source under --output-dir: the directory joined with the
// voiceFileName of the source's last path component.
std::string targetInDirectory(const std::string& directory, const std::string& source);

}  // namespace voxthin
