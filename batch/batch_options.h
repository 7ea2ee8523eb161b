#pragma once
// The command line of the batch converter.
#include <cstdint>
#include <string>
#include <vector>

namespace voxthin {

// Exact: the nearest-sample method, byte for byte as the full-screen program converts.
// High: band-limited through libsoxr, with 8-bit dither, for sound without aliases.
enum class ConversionQuality { Exact, High };

struct BatchOptions {
    std::int32_t rate = 0;  // the requested rate, 4000 to 23000
    std::string outputDir;  // empty: one SOURCE TARGET pair
    std::vector<std::string> sources;
    std::string target;  // only without outputDir
    bool noClobber = false;
    bool verbose = false;
    bool joinBlocks = false;
    ConversionQuality quality = ConversionQuality::Exact;
    bool dither = true;  // High only: false rounds to 8 bits
};

enum class BatchCommand { Convert, Help, Version, UsageError };

struct ParsedBatchArguments {
    BatchCommand command = BatchCommand::UsageError;
    BatchOptions options;
    std::string error;  // for UsageError: what was wrong, one line
};

// Options are flags; positional words are files. "--" ends the options, so a file name
// that begins with "-" follows it.
ParsedBatchArguments parseBatchArguments(const std::vector<std::string>& arguments);

// The usage text, several lines, ending with a line break.
std::string batchUsageText();

// The target path for a source under --output-dir: the directory joined with the
// source's last path component.
std::string targetInDirectory(const std::string& directory, const std::string& source);

}  // namespace voxthin
