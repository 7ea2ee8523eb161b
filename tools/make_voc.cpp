// voxthin-makevoc: writes a well-formed 8-bit voice file holding a test tone, as a
// sample to try the programs on and as a fixture for scripts.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/voc_writer.h"

namespace {

// Past one block's samples the file goes on in continuation blocks; beyond this, the file
// would be 2 GiB or more, which no program here converts.
constexpr unsigned long long MostSamples = 2000000000ULL;

void usage() {
    std::fputs(
        "Usage: voxthin-makevoc [--time-constant TC] [--samples N] [--ramp] FILE\n"
        "Writes a voice file of N samples (default 22222; more than one block holds go on\n"
        "in continuation blocks) of a test tone, or of a ramp\n"
        "0, 1, 2, ... with --ramp, at time constant TC (default 211: 22222 samples per\n"
        "second).\n",
        stderr);
}

bool parseNumber(const char* text, unsigned long long highest, unsigned long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value <= highest;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long timeConstant = 211;
    unsigned long long samples = 22222;
    bool ramp = false;
    const char* path = nullptr;
    for (int at = 1; at < argc; ++at) {
        const std::string word = argv[at];
        if (word == "--time-constant" && at + 1 < argc) {
            if (!parseNumber(argv[++at], 255, timeConstant)) {
                usage();
                return 2;
            }
        } else if (word == "--samples" && at + 1 < argc) {
            if (!parseNumber(argv[++at], MostSamples, samples)) {
                usage();
                return 2;
            }
        } else if (word == "--ramp") {
            ramp = true;
        } else if (path == nullptr && !word.empty() && word[0] != '-') {
            path = argv[at];
        } else {
            usage();
            return 2;
        }
    }
    if (path == nullptr) {
        usage();
        return 2;
    }
    const auto count = static_cast<std::size_t>(samples);
    const auto tc = static_cast<voxthin::TimeConstant>(timeConstant);
    const auto samplesMade = ramp ? voxthin::makeRamp(count) : voxthin::makeTestTone(count);
    const auto bytes =
        count <= voxthin::MaxSamplesInOneBlock
            ? voxthin::makeVocFile(tc, samplesMade)
            : voxthin::makeMultiBlockVocFile(tc, samplesMade, voxthin::MaxSamplesInOneBlock);
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "voxthin-makevoc: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "voxthin-makevoc: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    return 0;
}
