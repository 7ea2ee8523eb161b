// The batch converter as a process under low limits: an address space too small for the
// conversion, and threads that cannot be started. Run in a child with the limit set,
// as prlimit runs a command.
#include <gtest/gtest.h>
#include <sched.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

struct Outcome {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string messages;
};

// Runs voxthin-batch with `arguments` and the limit `resource` at `limit`, in `directory`.
// On one processor where `oneProcessor`.
Outcome runLimited(const std::string& directory, int resource, rlim_t limit,
                   std::vector<std::string> arguments, bool oneProcessor = false) {
    const std::string errors = directory + "/../errors.txt";
    arguments.insert(arguments.begin(), VOXTHIN_BATCH);
    std::vector<char*> argv;
    for (std::string& word : arguments) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        std::FILE* redirected = std::freopen(errors.c_str(), "w", stderr);
        redirected = redirected == nullptr ? nullptr : std::freopen("/dev/null", "w", stdout);
        // The soft limit only, as any user may set it.
        struct rlimit wanted {};
        if (getrlimit(resource, &wanted) == 0) {
            wanted.rlim_cur = std::min(limit, wanted.rlim_max);
        }
        cpu_set_t first;
        CPU_ZERO(&first);
        if (oneProcessor) {
            cpu_set_t allowed;
            if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
                _exit(126);
            }
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &allowed)) {
                    CPU_SET(cpu, &first);
                    break;
                }
            }
        }
        if (redirected == nullptr || chdir(directory.c_str()) != 0 ||
            (oneProcessor && sched_setaffinity(0, sizeof first, &first) != 0) ||
            setrlimit(resource, &wanted) != 0) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    Outcome run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) {
        run.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    const Bytes text = readBytes(errors);
    run.messages.assign(text.begin(), text.end());
    return run;
}

Bytes toneSamples(std::size_t count) {
    Bytes samples(count);
    for (std::size_t n = 0; n < count; ++n) {
        samples[n] = static_cast<std::uint8_t>(
            128 + std::lround(90 * std::sin(0.05 * static_cast<double>(n))));
    }
    return samples;
}

void writeWav(const std::string& path, std::size_t frames) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<short> samples(frames * 2);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        samples[n] = static_cast<short>(8000 * std::sin(0.01 * static_cast<double>(n)));
    }
    EXPECT_EQ(sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

const Bytes OldTarget = {'o', 'l', 'd'};

// The least address-space limit that the program starts in: below it, the loader fails.
rlim_t leastAddressSpace(const std::string& work) {
    rlim_t least = 4 << 20;
    while (runLimited(work, RLIMIT_AS, least, {"--version"}).status != 0 && least < (1u << 30)) {
        least += 1 << 20;
    }
    return least;
}

// Under every address-space limit from the least the program starts in, a mebibyte
// apart, up to well beyond what a conversion needs (where the filter's threads start
// too), each run either converts, or says "out of memory" in one line for each file that
// could not have it, with status 1, those files' old targets as they were, the others
// converted, and nothing else left in the directory. None crashes.
TEST(BatchLimits, EveryAddressSpaceLimitConvertsOrSaysOutOfMemory) {
    TempDir dir;
    const std::string work = dir.file("work");
    fs::create_directory(work);
    writeBytes(work + "/voice.voc", makeVocFile(211, toneSamples(200000)));
    writeWav(work + "/sound.wav", 200000);
    writeBytes(work + "/other.voc", makeVocFile(166, toneSamples(150000)));
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> sources;
        std::vector<std::string> targets;
    } cases[] = {
        {"a voice file",
         {"--quality", "high", "-r", "11000", "voice.voc", "t.voc"},
         {"voice.voc"},
         {"t.voc"}},
        {"a WAV file",
         {"--quality", "high", "-r", "8000", "sound.wav", "t.voc"},
         {"sound.wav"},
         {"t.voc"}},
        {"two at once",
         {"--quality", "high", "-j", "2", "-r", "22050", "-o", "out", "voice.voc", "other.voc"},
         {"voice.voc", "other.voc"},
         {"out/voice.voc", "out/other.voc"}},
    };
    fs::create_directory(work + "/out");
    const rlim_t least = leastAddressSpace(work);
    ASSERT_LT(least, 1u << 30);
    for (const auto& tried : cases) {
        SCOPED_TRACE(tried.what);
        int converted = 0;
        int refused = 0;
        for (rlim_t limit = least; limit < least + (96u << 20); limit += 1 << 20) {
            SCOPED_TRACE(std::to_string(limit >> 20) + " MiB");
            for (const std::string& target : tried.targets) {
                writeBytes(work + "/" + target, OldTarget);
            }
            const Outcome run = runLimited(work, RLIMIT_AS, limit, tried.arguments);
            ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << ": " << run.messages;
            if (run.status == 0) {
                ++converted;
                EXPECT_EQ(run.messages, "");
            } else {
                ++refused;
            }
            for (std::size_t n = 0; n < tried.targets.size(); ++n) {
                const std::string named =
                    "voxthin-batch: " + tried.sources[n] + ": out of memory\n";
                const std::string target = work + "/" + tried.targets[n];
                if (run.messages.find(named) != std::string::npos ||
                    run.messages == "voxthin-batch: out of memory\n") {
                    EXPECT_EQ(readBytes(target), OldTarget) << tried.targets[n];
                } else {
                    EXPECT_GT(fs::file_size(target), 30000u) << tried.targets[n];
                }
            }
            EXPECT_EQ(
                testing::entryNames(work),
                (std::vector<std::string>{"other.voc", "out", "sound.wav", "t.voc", "voice.voc"}));
            EXPECT_EQ(testing::entryNames(work + "/out").size(),
                      tried.targets.size() == 1 ? 0u : 2u);
            fs::remove(work + "/t.voc");
            writeBytes(work + "/t.voc", OldTarget);
        }
        EXPECT_GT(refused, 0) << "the sweep began where it converts already";
        EXPECT_GT(converted, 0) << "the sweep ended where it converts nothing yet";
    }
}

// Conversions at once under an address-space limit lose no file that one at a time
// converts under it: each of its targets is there with the same bytes, each file that
// fails is named as out of memory, and where one at a time converts every file, so do the
// conversions at once. (One at a time may convert fewer: the libraries that it loads
// while a conversion holds its buffers stay mapped where they came.) Both on one
// processor, so that each conversion's filter has one thread either way.
TEST(BatchLimits, JobsUnderAnAddressSpaceLimitLoseNoFileThatOneAtATimeConverts) {
    TempDir dir;
    const std::string work = dir.file("work");
    fs::create_directories(work + "/alone");
    fs::create_directories(work + "/jobs");
    // The WAV source first: libsndfile, once loaded for it, stays mapped for every later
    // file, at once as one at a time.
    std::vector<std::string> sources = {"sound.wav"};
    writeWav(work + "/sound.wav", 300000);
    for (int n = 0; n < 5; ++n) {
        sources.push_back("s" + std::to_string(n) + ".voc");
        writeBytes(work + "/" + sources.back(), makeVocFile(211, toneSamples(40000 + 30000 * n)));
    }
    auto arguments = [&](const char* jobs, const char* out) {
        std::vector<std::string> words = {"--quality", "high", "-j", jobs, "-r", "8000", "-o", out};
        words.insert(words.end(), sources.begin(), sources.end());
        return words;
    };
    const rlim_t least = leastAddressSpace(work);
    ASSERT_LT(least, 1u << 30);
    int fewer = 0;
    int every = 0;
    for (rlim_t limit = least + (2u << 20); limit < least + (20u << 20); limit += 1 << 19) {
        SCOPED_TRACE(std::to_string(limit >> 10) + " KiB");
        const Outcome alone = runLimited(work, RLIMIT_AS, limit, arguments("1", "alone"), true);
        const Outcome jobs = runLimited(work, RLIMIT_AS, limit, arguments("4", "jobs"), true);
        ASSERT_TRUE(alone.status == 0 || alone.status == 1) << alone.status << alone.messages;
        ASSERT_TRUE(jobs.status == 0 || jobs.status == 1) << jobs.status << jobs.messages;
        const std::vector<std::string> made = testing::entryNames(work + "/alone");
        const std::vector<std::string> madeAtOnce = testing::entryNames(work + "/jobs");
        for (const std::string& name : made) {
            ASSERT_TRUE(fs::exists(work + "/jobs/" + name)) << name << ": " << jobs.messages;
            EXPECT_EQ(readBytes(work + "/jobs/" + name), readBytes(work + "/alone/" + name))
                << name;
        }
        if (made.size() == sources.size()) {
            EXPECT_EQ(jobs.status, 0);
            EXPECT_EQ(jobs.messages, "");
        }
        for (const std::string& line : testing::sortedLines(jobs.messages)) {
            const std::string source = line.substr(15, line.find(": out of memory") - 15);
            EXPECT_EQ(line, "voxthin-batch: " + source + ": out of memory");
            EXPECT_FALSE(fs::exists(work + "/jobs/" + source)) << line;
        }
        EXPECT_EQ(madeAtOnce.size() + testing::sortedLines(jobs.messages).size(), sources.size());
        fewer += made.size() < sources.size();
        every += made.size() == sources.size();
        fs::remove_all(work + "/alone");
        fs::remove_all(work + "/jobs");
        fs::create_directories(work + "/alone");
        fs::create_directories(work + "/jobs");
    }
    EXPECT_GT(fewer, 0) << "the sweep began where one at a time converts every file";
    EXPECT_GT(every, 0) << "the sweep ended where one at a time converts no file yet";
}

// Threads that cannot be started (a stack limit beyond what the system can map for each):
// the run converts every file all the same, on the threads it has.
TEST(BatchLimits, ThreadsThatCannotBeStartedLeaveTheirFilesToTheOthers) {
    TempDir dir;
    const std::string work = dir.file("work");
    fs::create_directories(work + "/out");
    std::vector<std::string> arguments = {"--quality", "high", "-j", "4",
                                          "-r",        "8000", "-o", "out"};
    for (int n = 0; n < 6; ++n) {
        const std::string name = "s" + std::to_string(n) + ".voc";
        writeBytes(work + "/" + name, makeVocFile(211, toneSamples(600000)));
        arguments.push_back(name);
    }
    const Outcome run = runLimited(work, RLIMIT_STACK, rlim_t{1} << 40, arguments);
    EXPECT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(testing::entryNames(work + "/out").size(), 6u);
}

}  // namespace
}  // namespace voxthin
