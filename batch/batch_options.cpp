#include "batch/batch_options.h"

#include <charconv>

namespace voxthin {
namespace {

constexpr std::int32_t LowestRate = 4000;
constexpr std::int32_t HighestRate = 23000;

bool parseRate(const std::string& text, std::int32_t& rate) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, rate);
    return error == std::errc() && stop == end && !text.empty() && rate >= LowestRate &&
           rate <= HighestRate;
}

ParsedBatchArguments usageError(std::string message) {
    ParsedBatchArguments parsed;
    parsed.command = BatchCommand::UsageError;
    parsed.error = std::move(message);
    return parsed;
}

}  // namespace

std::string batchUsageText() {
    return "Usage: voxthin-batch --rate RATE [OPTIONS] SOURCE TARGET\n"
           "       voxthin-batch --rate RATE --output-dir DIR [OPTIONS] SOURCE...\n"
           "Changes the sample rate of 8-bit Creative Voice (.VOC) files.\n"
           "\n"
           "  -r, --rate RATE        new rate in samples per second, 4000 to 23000\n"
           "  -o, --output-dir DIR   write each SOURCE into DIR under its own file name\n"
           "      --no-clobber       skip targets that already exist\n"
           "      --join-blocks      join the sound blocks of a multi-block source first\n"
           "      --quality MODE     exact (default): keep the nearest earlier sample, as\n"
           "                         voxthin does; high: filter out what the new rate\n"
           "                         cannot hold, with 8-bit dither, and read WAV, AIFF,\n"
           "                         FLAC and 16-bit or stereo voice files as well\n"
           "      --no-dither        with --quality high: round to 8 bits without dither\n"
           "  -v, --verbose          one line per file: rates, time constant, samples\n"
           "      --help             show this text\n"
           "      --version          show the version\n"
           "  --                     the words after it are file names\n"
           "\n"
           "Exit status: 0 when every file converted, 1 when any failed, 2 for a usage error.\n";
}

ParsedBatchArguments parseBatchArguments(const std::vector<std::string>& arguments) {
    ParsedBatchArguments parsed;
    // --help and --version answer whatever else the line holds.
    for (const std::string& word : arguments) {
        if (word == "--") {
            break;
        }
        if (word == "--help" || word == "--version") {
            parsed.command = word == "--help" ? BatchCommand::Help : BatchCommand::Version;
            return parsed;
        }
    }
    BatchOptions& options = parsed.options;
    std::vector<std::string> files;
    bool rateGiven = false;
    bool outputDirGiven = false;
    bool optionsEnded = false;

    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& word = arguments[at];
        if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
            files.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // A value comes either as the next word or after "=" in the long form.
        std::string name = word;
        std::string value;
        bool valueInline = false;
        if (auto equals = word.find('='); word.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
            valueInline = true;
        }
        auto takeValue = [&](std::string& out) {
            if (valueInline) {
                out = value;
                return true;
            }
            if (at + 1 >= arguments.size()) {
                return false;
            }
            out = arguments[++at];
            return true;
        };
        auto takesNoValue = [&]() { return !valueInline; };

        if (name == "-r" || name == "--rate") {
            std::string text;
            if (!takeValue(text)) {
                return usageError(name + " needs a value");
            }
            if (!parseRate(text, options.rate)) {
                return usageError("the rate must be a whole number from 4000 to 23000, not \"" +
                                  text + "\"");
            }
            rateGiven = true;
        } else if (name == "-o" || name == "--output-dir") {
            if (!takeValue(options.outputDir) || options.outputDir.empty()) {
                return usageError(name + " needs a directory");
            }
            outputDirGiven = true;
        } else if (name == "--quality") {
            std::string text;
            if (!takeValue(text)) {
                return usageError(name + " needs a value");
            }
            if (text != "exact" && text != "high") {
                return usageError("the quality is exact or high, not \"" + text + "\"");
            }
            options.quality = text == "high" ? ConversionQuality::High : ConversionQuality::Exact;
        } else if (name == "--no-dither" && takesNoValue()) {
            options.dither = false;
        } else if (name == "--no-clobber" && takesNoValue()) {
            options.noClobber = true;
        } else if (name == "--join-blocks" && takesNoValue()) {
            options.joinBlocks = true;
        } else if ((name == "-v" || name == "--verbose") && takesNoValue()) {
            options.verbose = true;
        } else {
            return usageError("unknown option \"" + word + "\"");
        }
    }

    if (!rateGiven) {
        return usageError("the new rate is missing (--rate RATE)");
    }
    if (outputDirGiven) {
        if (files.empty()) {
            return usageError("no SOURCE given");
        }
        options.sources = std::move(files);
    } else {
        if (files.size() != 2) {
            return usageError(files.size() < 2 ? "give SOURCE and TARGET, or --output-dir DIR"
                                               : "too many files: give SOURCE and TARGET, or "
                                                 "--output-dir DIR with several sources");
        }
        options.sources = {files[0]};
        options.target = files[1];
    }
    parsed.command = BatchCommand::Convert;
    return parsed;
}

std::string targetInDirectory(const std::string& directory, const std::string& source) {
    std::string base = source;
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    if (auto slash = base.rfind('/'); slash != std::string::npos) {
        base = base.substr(slash + 1);
    }
    if (directory.back() == '/') {
        return directory + base;
    }
    return directory + "/" + base;
}

}  // namespace voxthin
