// The batch converter on a few thousand generated sources of random sizes, time constants
// and rates: single-block files, a third of them without their terminator and a fifth with
// bytes after it, which are samples all the same. Each target is compared with the
// conversion worked out here from the rules of the format and the picking (not with the
// project's engine): every byte after the first 32 a sample. The converter's peak memory
// must not grow with the number or size of the files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tests/convert/reference_resampler.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int Rates = 20;
#ifdef VOXTHIN_SANITIZED
// The sanitizer build runs unoptimised and checks every access: fewer files keep it quick.
constexpr int FilesPerRate = 12;
#else
constexpr int FilesPerRate = 100;
#endif
constexpr std::size_t LargestSource = 200 * 1024;

// Runs the converter on `sources` into `outputDir`; gives its exit status and its peak
// resident memory in KiB (measured by the kernel for the converter's own process).
std::pair<int, long> convert(int rate, const std::vector<std::string>& sources,
                             const std::string& outputDir) {
    std::vector<std::string> words = {VOXTHIN_BATCH, "-r",      std::to_string(rate),
                                      "-o",          outputDir, "--"};
    words.insert(words.end(), sources.begin(), sources.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) {
        return {-1, 0};
    }
    return {WEXITSTATUS(status), usage.ru_maxrss};
}

TEST(Soak, ThousandsOfRandomSourcesConvertExactlyInFlatMemory) {
    testing::TempDir dir;
    std::mt19937 random(20261220);
    std::uniform_int_distribution<std::size_t> sizes(0, LargestSource);
    std::uniform_int_distribution<int> timeConstants(0, 255);
    std::uniform_int_distribution<int> rates(4000, 23000);

    std::vector<long> peaks;
    for (int round = 0; round < Rates; ++round) {
        const int rate = rates(random);
        SCOPED_TRACE("rate " + std::to_string(rate));
        const fs::path in = dir.path() / ("in" + std::to_string(round));
        const fs::path out = dir.path() / ("out" + std::to_string(round));
        fs::create_directories(in);
        fs::create_directories(out);
        std::vector<std::string> names;
        // The first round converts one small file, as the baseline of the memory.
        const int files = round == 0 ? 1 : FilesPerRate;
        for (int f = 0; f < files; ++f) {
            Bytes samples(round == 0 ? 100 : sizes(random));
            // Four samples from each 32-bit draw: drawing each byte alone was most of the
            // test's time.
            std::uint32_t draw = 0;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                draw = i % 4 == 0 ? static_cast<std::uint32_t>(random()) : draw >> 8;
                samples[i] = static_cast<std::uint8_t>(draw & 0xFF);
            }
            names.push_back((in / ("s" + std::to_string(f) + ".voc")).string());
            Bytes file = makeVocFile(static_cast<TimeConstant>(timeConstants(random)), samples);
            if (f % 3 == 1) {
                file.pop_back();  // no terminator: the last sample is the file's last byte
            } else if (f % 5 == 2) {
                file.insert(file.end(), {0x55, 0xAA, 0x00});
            }
            testing::writeBytes(names.back(), file);
        }
        // Nothing of the sources is held here while the converter runs: a forked child's
        // peak memory counts what it shared with this process before its exec.
        const auto [status, peak] = convert(rate, names, out.string());
        ASSERT_EQ(status, 0);
        peaks.push_back(peak);
        for (int f = 0; f < files; ++f) {
            const Bytes source = testing::readBytes(names[static_cast<std::size_t>(f)]);
            const Bytes target =
                testing::readBytes((out / ("s" + std::to_string(f) + ".voc")).string());
            ASSERT_EQ(target, testing::referenceTarget(source, static_cast<float>(rate)))
                << "source " << f << " of " << source.size() << " bytes";
        }
        fs::remove_all(in);
        fs::remove_all(out);
    }
#ifndef VOXTHIN_SANITIZED
    // A hundred files of up to 200 KB take no more memory than one of 100 bytes, within
    // what the allocator may keep and the engine's batch of kept bytes, which a source
    // of 100 bytes never fills (the sanitizers' own bookkeeping grows, so only the plain
    // build is held to it). The batch of a mebibyte is put in a huge page of 2 MiB where
    // the host has one free, which then is resident whole.
    const long baseline = peaks.front();
    constexpr long WriteBatchKiB = 2048;
    for (long peak : peaks) {
        EXPECT_LT(peak - baseline, 1024 + WriteBatchKiB)
            << "KiB above the baseline of " << baseline;
    }
#endif
}

}  // namespace
}  // namespace voxthin
