// voxthin-makevoc: writes a well-formed 8-bit voice file holding a test tone, as a
// sample to try the programs on and as a fixture for scripts.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/voc_fixture_writer.h"

namespace {

// Past one block's samples the file goes on in continuation blocks; beyond this, the file
// would be 2 GiB or more, which no program here converts.
constexpr unsigned long long MostSamples = 2000000000ULL;

constexpr const char* UsageText =
    "Usage: voxthin-makevoc [--time-constant TC] [--samples N] [--ramp] FILE\n"
    "Writes a voice file of N samples (default 22222) of a test tone, or of a ramp\n"
    "0, 1, 2, ... with --ramp, at time constant TC (default 211: 22222 samples per\n"
    "second). Samples past the 16777213 that one sound block holds go on in\n"
    "continuation blocks.\n"
    "\n"
    "  -t, --time-constant=TC  0 to 255\n"
    "  -n, --samples=N         0 to 2000000000\n"
    "      --ramp              a ramp instead of the tone\n"
    "  -h, --help              show this text\n";

// A usage error: the problem in one line, then where to look.
int usageError(const std::string& problem) {
    std::fprintf(stderr,
                 "voxthin-makevoc: %s\nTry 'voxthin-makevoc --help' for more information.\n",
                 problem.c_str());
    // Status 2 marks a wrong command line; main returns 1 when the output file cannot be opened or
    // written.
    return 2;
}

// The whole text must be a decimal number: end == text catches text without digits, a character
// left at end catches "12x". strtoull sets errno on overflow but does not clear it, hence the
// reset before the call. It would also accept "-1" and wrap it to a huge value, so a leading minus
// is refused here. Ranges are left to the caller.
bool parseNumber(const char* text, unsigned long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}

}  // namespace

int main(int argc, char** argv) {
    // Above any character code, so getopt_long's answer for --ramp cannot be mistaken for a short
    // option letter.
    enum { RampOption = 256 };
    const option longOptions[] = {
        {"time-constant", required_argument, nullptr, 't'},
        {"samples", required_argument, nullptr, 'n'},
        {"ramp", no_argument, nullptr, RampOption},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    unsigned long long timeConstant = 211;
    unsigned long long samples = 22222;
    bool ramp = false;
    opterr = 0;  // each problem is told in one line of our own
    // The leading colon makes getopt_long answer ':' for a missing argument, which keeps that case
    // apart from an unknown option.
    for (int answer; (answer = getopt_long(argc, argv, ":t:n:h", longOptions, nullptr)) != -1;) {
        switch (answer) {
            case 't':
                // Checked while still in the wide type, ahead of the cast to TimeConstant below.
                if (!parseNumber(optarg, timeConstant) || timeConstant > 255) {
                    return usageError(std::string("invalid time constant '") + optarg +
                                      "': give 0 to 255");
                }
                break;
            case 'n':
                if (!parseNumber(optarg, samples)) {
                    return usageError(std::string("invalid number of samples '") + optarg + "'");
                }
                if (samples > MostSamples) {
                    return usageError(std::string("--samples ") + optarg +
                                      " is too many: the file would be 2 GiB or more (at most "
                                      "2000000000 samples)");
                }
                break;
            case RampOption:
                ramp = true;
                break;
            case 'h':
                std::fputs(UsageText, stdout);
                return 0;
            case ':':
                return usageError(std::string("option '") + argv[optind - 1] +
                                  "' requires an argument");
            default:
                return usageError(std::string("unrecognized option '") + argv[optind - 1] + "'");
        }
    }
    // Just one operand must remain after the options: for "voxthin-makevoc a.voc", argc is 2 and
    // optind is 1.
    if (optind + 1 != argc) {
        return usageError(optind == argc ? "no FILE given" : "give one FILE");
    }
    const char* path = argv[optind];
    const auto count = static_cast<std::size_t>(samples);
    const auto tc = static_cast<voxthin::TimeConstant>(timeConstant);
    const auto samplesMade = ramp ? voxthin::makeRamp(count) : voxthin::makeTestTone(count);
    // makeVocFile gives back an empty vector when the samples exceed one block, so the choice has
    // to be made before the call. With 20000000 samples the first block takes 16777213 and a
    // continuation block the other 3222787.
    const auto bytes =
        count <= voxthin::MaxSamplesInOneBlock
            ? voxthin::makeVocFile(tc, samplesMade)
            : voxthin::makeMultiBlockVocFile(tc, samplesMade, voxthin::MaxSamplesInOneBlock);
    // Opened only once the arguments have passed and the bytes are complete, because "wb" empties
    // a file that already exists.
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "voxthin-makevoc: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose stands first so that it runs even after a short write. Buffered bytes may reach the
    // disk only here, so its result counts as much as fwrite's.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "voxthin-makevoc: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    return 0;
}
