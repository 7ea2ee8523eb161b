// The batch converter's lines for the failures that are easy to word wrongly: each case
// with its exact line and status, the source unchanged and nothing left behind.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "batch/batch_run.h"
#include "batch_outcome.h"
#include "temp_dir.h"
#include "tests/fileio/fault_injecting_system_calls.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::BatchOutcome;
using testing::FaultInjectingSystemCalls;
using testing::SystemCall;

// One row of the table in the test below. `make` runs once per case, in a directory and with a set
// of faults made for that case alone, and whatever it writes there counts as the state that the
// failing run has to leave as it was.
struct ReasonCase {
    const char* what;
    // Sets the case up in `dir` and its faults on `calls`; gives the options to run.
    std::function<BatchOptions(const testing::TempDir& dir, FaultInjectingSystemCalls& calls)> make;
    int status;
    const char* line;   // after "voxthin-batch: ", with DIR for the directory's path
    int openFiles = 0;  // the limit of open files to run under; 0: the usual one
};

// Writes a source that converts without trouble, so that a case fails only through the fault or
// the change it adds itself. The time constant 211 stands for 1000000 / (256 - 211), about 22222
// samples per second.
BatchOptions convertSong(const testing::TempDir& dir, const std::string& target) {
    testing::writeBytes(dir.file("SONG.VOC"), makeVocFile(211, makeRamp(3000)));
    BatchOptions options;
    options.rate = 11000;
    options.jobs = 1;
    options.sources = {dir.file("SONG.VOC")};
    // An empty name is passed on as it is: joined to the directory's path it would no longer be
    // empty, and the run would not meet the case.
    options.target = target.empty() ? target : dir.file(target);
    return options;
}

// In a child process under a limit of `openFiles` descriptors, so that the limit ends
// with the run. A run without the limit comes first: the sanitizers' type checks then
// know every type the limited run meets, and need no descriptor of their own for it.
BatchOutcome runLimited(const BatchOptions& options, SystemCalls& calls, int openFiles) {
    // Only the copy gets the other target name, so the limited run still meets the options of the
    // case. Both runs share `calls`: a fault set there would already strike in the first run,
    // which has to succeed.
    BatchOptions unlimited = options;
    unlimited.target += ".unlimited";
    EXPECT_EQ(testing::runBatchCapturing(unlimited, calls).status, 0);
    // The caller listed the directory before this run and compares the list afterwards, so the
    // extra target must be gone by then.
    std::filesystem::remove(unlimited.target);
    return testing::runBatchUnderOpenFileLimit(options, static_cast<rlim_t>(openFiles), calls);
}

// A sound file of `format` written by libsndfile, its declared rate then set to `rate`
// by `patchRate`, converted into OUT.VOC.
BatchOptions convertPatched(const testing::TempDir& dir, const std::string& name, int format,
                            const std::function<void(Bytes&)>& patchRate) {
    SF_INFO info{};
    // A rate that libsndfile accepts for writing; the rate under test is put into the finished
    // bytes afterwards.
    info.samplerate = 8000;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(dir.file(name).c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    const std::vector<short> samples(800, 1000);
    // With one channel a frame is one sample, so the number of samples is also the number of
    // frames.
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    // Closing completes the header and writes out what is buffered, so it has to come before the
    // file is read back.
    sf_close(file);
    Bytes bytes = testing::readBytes(dir.file(name));
    // The patches overwrite bytes in place and keep the length, so the sizes and offsets stored in
    // the file stay true.
    patchRate(bytes);
    testing::writeBytes(dir.file(name), bytes);
    BatchOptions options;
    options.rate = 11000;
    options.jobs = 1;
    options.sources = {dir.file(name)};
    options.target = dir.file("OUT.VOC");
    return options;
}

// Gives the place of the first occurrence of `tag`, counted from the start of the file. The bytes
// go into a string only to be searched.
std::size_t offsetOf(const Bytes& bytes, const char* tag) {
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t at = text.find(tag);
    EXPECT_NE(at, std::string::npos) << tag;
    return at;
}

// The WAV's rate: 4 bytes after the format tag and channels of its "fmt " chunk.
std::function<void(Bytes&)> wavRate(std::uint32_t rate) {
    return [rate](Bytes& bytes) {
        // 4 bytes of tag, 4 of chunk size, 2 of format tag and 2 of channels make 12.
        const std::size_t at = offsetOf(bytes, "fmt ") + 12;
        for (int n = 0; n < 4; ++n) {
            // Lowest byte first, as WAV stores numbers: 500 is 0x1F4 and becomes F4 01 00 00.
            bytes[at + n] = static_cast<std::uint8_t>(rate >> (8 * n));
        }
    };
}

// The AIFF's rate: the 80-bit number after channels, frames and sample size in "COMM".
std::function<void(Bytes&)> aiffRate(std::array<std::uint8_t, 10> extended) {
    return [extended](Bytes& bytes) {
        // 4 bytes of tag, 4 of chunk size, 2 of channels, 4 of frames and 2 of sample size make
        // 16. The ten bytes are copied as given, so callers pass them highest byte first.
        const std::size_t at = offsetOf(bytes, "COMM") + 16;
        std::copy(extended.begin(), extended.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at));
    };
}

// The FLAC's rate: 20 bits at byte 10 of its STREAMINFO, which begins at byte 8.
std::function<void(Bytes&)> flacRate(std::uint32_t rate) {
    return [rate](Bytes& bytes) {
        // Bytes 18 and 19 take the upper 16 of the 20 bits: 44100 is 0xAC44 and gives 0A and C4.
        bytes[18] = static_cast<std::uint8_t>(rate >> 12);
        bytes[19] = static_cast<std::uint8_t>(rate >> 4);
        // The last 4 bits of the rate share this byte with the channel count and the first bit of
        // the sample size, so its lower half is kept. For 44100 the upper half becomes 4.
        bytes[20] = static_cast<std::uint8_t>((bytes[20] & 0x0F) | ((rate & 0x0F) << 4));
    };
}

TEST(BatchReasons, EachFailureIsWordedByItsOwnReason) {
    const ReasonCase cases[] = {
        {"too few descriptors for the source",
         [](const auto& dir, auto&) { return convertSong(dir, "OUT.VOC"); }, 1,
         "DIR/SONG.VOC: cannot be read: too many open files", 5},
        {"no descriptor left on the host",
         [](const auto& dir, auto& calls) {
             // ENFILE is the limit of the whole system, where the case above meets that of the
             // process; both are worded alike.
             calls.failCall(SystemCall::Open, 1, ENFILE);
             return convertSong(dir, "OUT.VOC");
         },
         1, "DIR/SONG.VOC: cannot be read: too many open files"},
        {"an empty target name", [](const auto& dir, auto&) { return convertSong(dir, ""); }, 1,
         "the target's name is empty"},
        {"an empty source name",
         [](const auto& dir, auto&) {
             BatchOptions options = convertSong(dir, "OUT.VOC");
             options.sources = {""};
             return options;
         },
         1, "a source's name is empty"},
        {"a directory that refuses a new file",
         [](const auto& dir, auto& calls) {
             // The line names the directory, not the target, since it is the new entry that is
             // refused.
             calls.failCall(SystemCall::Openat, 1, EACCES);
             return convertSong(dir, "OUT.VOC");
         },
         1, "DIR: cannot be written in: Permission denied"},
        {"a read-only file system, which --force cannot help",
         [](const auto& dir, auto& calls) {
             // The target has to exist already, or there would be nothing to replace.
             testing::writeBytes(dir.file("OUT.VOC"), {1, 2, 3});
             calls.failCall(SystemCall::Faccessat, 1, EROFS);
             return convertSong(dir, "OUT.VOC");
         },
         1, "DIR/OUT.VOC: cannot be replaced: Read-only file system"},
        {"an immutable target, which --force cannot help",
         [](const auto& dir, auto& calls) {
             testing::writeBytes(dir.file("OUT.VOC"), {1, 2, 3});
             // EPERM, unlike the EACCES of the next case, gives a line that does not offer
             // --force.
             calls.failCall(SystemCall::Faccessat, 1, EPERM);
             return convertSong(dir, "OUT.VOC");
         },
         1, "DIR/OUT.VOC: cannot be replaced: Operation not permitted"},
        {"a target without write permission, which --force replaces",
         [](const auto& dir, auto&) {
             testing::writeBytes(dir.file("OUT.VOC"), {1, 2, 3});
             // Taken away only after the bytes are written, as writing them needs the permission.
             fs::permissions(dir.file("OUT.VOC"), fs::perms::owner_read);
             return convertSong(dir, "OUT.VOC");
         },
         1, "DIR/OUT.VOC: cannot be replaced without --force: Permission denied"},
        {"a source of 2 GiB",
         [](const auto& dir, auto&) {
             BatchOptions options = convertSong(dir, "OUT.VOC");
             // Exactly 2^31 bytes, the smallest size that is refused. The file is lengthened
             // without writing the data.
             fs::resize_file(dir.file("SONG.VOC"), 2147483648ULL);
             return options;
         },
         1, "DIR/SONG.VOC: is 2 GiB or more; sizes below 2 GiB are converted"},
        {"a WAV rate of 0",
         [](const auto& dir, auto&) {
             return convertPatched(dir, "zero.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, wavRate(0));
         },
         1, "DIR/zero.wav: is a WAV file of no rate; rates from 1000 to 768000 are converted"},
        {"a WAV rate of 500",
         [](const auto& dir, auto&) {
             return convertPatched(dir, "low.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, wavRate(500));
         },
         1,
         "DIR/low.wav: is a WAV file of a rate of 500 samples per second; rates "
         "from 1000 to 768000 are converted"},
        {"an AIFF rate of 0",
         [](const auto& dir, auto&) {
             return convertPatched(dir, "zero.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                                   aiffRate({}));
         },
         1,
         "DIR/zero.aiff: is an AIFF file of no rate; rates from 1000 to 768000 "
         "are converted"},
        {"an AIFF rate that is no number",
         [](const auto& dir, auto&) {
             // An exponent of all ones with a fraction that is not zero is a NaN; it is worded
             // like a rate of 0.
             return convertPatched(dir, "nan.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                                   aiffRate({0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}));
         },
         1,
         "DIR/nan.aiff: is an AIFF file of no rate; rates from 1000 to 768000 "
         "are converted"},
        {"an AIFF rate of 2^100",
         [](const auto& dir, auto&) {
             // The exponent 0x4063 is 16483, less the bias of 16383 is 100; the leading 0x80 is a
             // mantissa of 1.0. That gives 2^100, printed as 1.26765e+30.
             return convertPatched(dir, "huge.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                                   aiffRate({0x40, 0x63, 0x80, 0, 0, 0, 0, 0, 0, 0}));
         },
         1,
         "DIR/huge.aiff: is an AIFF file of a rate of 1.26765e+30 samples per "
         "second; rates from 1000 to 768000 are converted"},
        {"a FLAC rate of 0",
         [](const auto& dir, auto&) {
             return convertPatched(dir, "zero.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                                   flacRate(0));
         },
         1, "DIR/zero.flac: is a FLAC file of no rate; rates from 1000 to 768000 are converted"},
        {"memory that runs out while the source is looked at",
         [](const auto& dir, auto& calls) {
             // The line says "out of memory" in the converter's own words, not the system's text
             // for ENOMEM.
             calls.failCall(SystemCall::Read, 1, ENOMEM);
             return convertSong(dir, "OUT.VOC");
         },
         1, "DIR/SONG.VOC: cannot be read: out of memory"},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        FaultInjectingSystemCalls calls;
        const BatchOptions options = c.make(dir, calls);
        // Listed after `make` and before the run, so the files of the case are in it and anything
        // the run leaves behind would be an addition.
        const auto before = testing::entryNames(dir.path());
        const BatchOutcome run = c.openFiles > 0 ? runLimited(options, calls, c.openFiles)
                                                 : testing::runBatchCapturing(options, calls);
        std::string line = std::string("voxthin-batch: ") + c.line + "\n";
        // A line about an empty name holds no path, so there may be nothing to replace.
        if (const auto at = line.find("DIR"); at != std::string::npos) {
            line.replace(at, 3, dir.path().string());
        }
        EXPECT_EQ(run.messages, line);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(testing::entryNames(dir.path()), before);
    }
}

}  // namespace
}  // namespace voxthin
