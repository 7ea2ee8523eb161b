#include "batch/batch_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "temp_dir.h"
#include "tests/fileio/fault_injecting_system_calls.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_format.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

struct RunResult {
    int status = -1;
    std::string messages;
    std::string report;
};

RunResult runWith(const BatchOptions& options, SystemCalls& calls = posixSystemCalls()) {
    BatchEnvironment environment;
    environment.calls = &calls;
    environment.messages = std::tmpfile();
    environment.report = std::tmpfile();
    RunResult result;
    result.status = runBatch(options, environment);
    result.messages = testing::takeText(environment.messages);
    result.report = testing::takeText(environment.report);
    return result;
}

// Every file in `directory` with its bytes.
std::map<std::string, Bytes> contentsOf(const fs::path& directory) {
    std::map<std::string, Bytes> contents;
    for (const auto& entry : fs::directory_iterator(directory)) {
        contents[entry.path().filename().string()] = readBytes(entry.path().string());
    }
    return contents;
}

// A directory of good and bad sources converted four at a time gives the targets, bytes,
// exit status and lines of one at a time; only the order of the lines may differ.
TEST(BatchRun, FourAtOnceGiveWhatOneAtATimeGives) {
    TempDir dir;
    fs::create_directory(dir.path() / "in");
    std::vector<std::string> sources;
    auto add = [&](const std::string& name, const Bytes& bytes) {
        writeBytes(dir.file("in/" + name), bytes);
        sources.push_back(dir.file("in/" + name));
    };
    for (int n = 0; n < 24; ++n) {
        const std::size_t samples = static_cast<std::size_t>(n) * 997 + (n % 3 == 0 ? 0 : 4095);
        add("good" + std::to_string(n) + ".voc",
            makeVocFile(static_cast<TimeConstant>(156 + n * 4), makeRamp(samples)));
    }
    add("large.voc", makeVocFile(211, makeTestTone(3000000)));             // several pieces
    add("blocks.voc", makeMultiBlockVocFile(211, makeRamp(20000), 6000));  // joined
    add("text.voc", Bytes(200, 'x'));
    add("empty.voc", {});
    Bytes cutShort = makeVocFile(211, makeRamp(10));
    cutShort.resize(20);
    add("short.voc", cutShort);
    fs::create_directory(dir.path() / "in" / "folder.voc");
    sources.push_back(dir.file("in/folder.voc"));
    sources.push_back(dir.file("in/missing.voc"));
    std::rotate(sources.begin(), sources.begin() + 20, sources.end());  // bad ones early

    std::map<int, RunResult> results;
    std::map<int, std::map<std::string, Bytes>> targets;
    for (const int jobs : {1, 4}) {
        const std::string out = "out" + std::to_string(jobs);
        fs::create_directory(dir.path() / out);
        BatchOptions options;
        options.rate = 8000;
        options.outputDir = dir.file(out);
        options.sources = sources;
        options.verbose = true;
        options.jobs = jobs;
        results[jobs] = runWith(options);
        targets[jobs] = contentsOf(dir.path() / out);
    }
    EXPECT_EQ(results[1].status, 1);
    EXPECT_EQ(results[4].status, results[1].status);
    EXPECT_EQ(targets[1].size(), 26u);  // the good ones, the large one and the blocks
    EXPECT_TRUE(targets[4] == targets[1]);
    EXPECT_EQ(testing::sortedLines(results[4].messages), testing::sortedLines(results[1].messages));
    EXPECT_EQ(testing::sortedLines(results[1].messages).size(), 5u) << results[1].messages;
    // Every line whole: each begins as one of its kind begins.
    for (const std::string& line : testing::sortedLines(results[4].messages)) {
        EXPECT_EQ(line.rfind("voxthin-batch: ", 0), 0u) << line;
    }
    std::vector<std::string> report1 = testing::sortedLines(results[1].report);
    std::vector<std::string> report4 = testing::sortedLines(results[4].report);
    ASSERT_EQ(report1.size(), 27u);  // 26 files and the summary
    // The summaries differ in their time only.
    const std::string summary = "26 converted, 0 skipped, 5 failed in ";
    EXPECT_EQ(report1.back().rfind(summary, 0), 0u) << report1.back();
    EXPECT_EQ(report4.back().rfind(summary, 0), 0u) << report4.back();
    report1.pop_back();
    report4.pop_back();
    for (std::string& line : report1) {
        line.replace(line.find("/out1/"), 6, "/out/");
    }
    for (std::string& line : report4) {
        line.replace(line.find("/out4/"), 6, "/out/");
    }
    EXPECT_EQ(report4, report1);
}

// What makes every target of the run fail is said once, before any file is touched.
// Each conversion gives back every descriptor it took: a hundred files convert under a
// limit of a few open files, in both ways, one and several at a time.
TEST(BatchRun, ConvertsManyFilesUnderALowLimitOfOpenFiles) {
    TempDir dir;
    fs::create_directory(dir.path() / "out");
    BatchOptions options;
    options.rate = 8000;
    options.outputDir = dir.file("out");
    for (int n = 0; n < 100; ++n) {
        const std::string name = dir.file("in" + std::to_string(n) + ".voc");
        writeBytes(name, makeVocFile(211, makeRamp(100 + static_cast<std::size_t>(n))));
        options.sources.push_back(name);
    }
    for (const auto quality : {ConversionQuality::Exact, ConversionQuality::High}) {
        for (const int jobs : {1, 3}) {
            SCOPED_TRACE(std::to_string(jobs) +
                         (quality == ConversionQuality::High ? " high" : ""));
            options.quality = quality;
            options.jobs = jobs;
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The standard streams, the tests' own and a few for each job.
                const rlimit few{32, 32};
                _exit(setrlimit(RLIMIT_NOFILE, &few) == 0 ? runWith(options).status : 99);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(testing::entryNames(dir.path() / "out").size(), 100u);
            fs::remove_all(dir.path() / "out");
            fs::create_directory(dir.path() / "out");
        }
    }
}

TEST(BatchRun, AnOutputDirectoryThatCannotBeUsedIsOneError) {
    TempDir dir;
    writeBytes(dir.file("a.voc"), makeVocFile(211, makeRamp(100)));
    writeBytes(dir.file("b.voc"), makeVocFile(211, makeRamp(100)));
    writeBytes(dir.file("plain"), {1});
    const struct {
        std::string directory;
        std::string message;
    } cases[] = {
        {dir.file("missing"), dir.file("missing") +
                                  ": the output directory does not exist (mkdir -p '" +
                                  dir.file("missing") + "' makes it)"},
        {dir.file("plain"), dir.file("plain") + ": is not a directory"},
        {dir.file("plain/sub"),
         dir.file("plain/sub") + ": cannot be used as the output directory: Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        BatchOptions options;
        options.rate = 8000;
        options.outputDir = c.directory;
        options.sources = {dir.file("a.voc"), dir.file("b.voc")};
        const RunResult result = runWith(options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.messages, "voxthin-batch: " + c.message + "\n");
        EXPECT_EQ(testing::entryNames(dir.path()),
                  (std::vector<std::string>{"a.voc", "b.voc", "plain"}));
    }
}

// The immutable flag on a directory for the object's lifetime: nobody, root included, may
// create an entry in it. Root writes in a directory whatever its permission bits.
class ImmutableDirectory {
  public:
    explicit ImmutableDirectory(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) == 0) {
            int immutable = flags_ | FS_IMMUTABLE_FL;
            set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &immutable) == 0;
        }
        error_ = set_ ? 0 : errno;
    }
    ~ImmutableDirectory() {
        if (set_) {
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ImmutableDirectory(const ImmutableDirectory&) = delete;
    ImmutableDirectory& operator=(const ImmutableDirectory&) = delete;

    bool set() const { return set_; }
    int error() const { return error_; }

  private:
    int fd_;
    int flags_ = 0;
    bool set_ = false;
    int error_ = 0;
};

TEST(BatchRun, AnUnwritableOutputDirectoryIsOneError) {
    TempDir dir;
    writeBytes(dir.file("a.voc"), makeVocFile(211, makeRamp(100)));
    fs::create_directory(dir.path() / "locked");
    fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    std::optional<ImmutableDirectory> immutable;
    if (geteuid() == 0) {
        immutable.emplace(dir.file("locked"));
        if (!immutable->set()) {
            GTEST_SKIP() << "root writes in every directory, and the immutable flag cannot be "
                            "set here: "
                         << std::strerror(immutable->error());
        }
    }
    BatchOptions options;
    options.rate = 8000;
    options.outputDir = dir.file("locked");
    options.sources = {dir.file("a.voc"), dir.file("a.voc")};
    const RunResult result = runWith(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.messages, "voxthin-batch: " + dir.file("locked") + ": cannot be written in: " +
                                   std::strerror(immutable ? EPERM : EACCES) + "\n");
}

// Two sources of one file name would write one target: none is converted.
TEST(BatchRun, SourcesForOneTargetAreRefusedBeforeAnyConversion) {
    TempDir dir;
    fs::create_directories(dir.path() / "x");
    fs::create_directories(dir.path() / "y");
    fs::create_directories(dir.path() / "out");
    for (const char* name : {"first.voc", "x/SONG.VOC", "y/SONG.VOC"}) {
        writeBytes(dir.file(name), makeVocFile(211, makeRamp(5000)));
    }
    BatchOptions options;
    options.rate = 8000;
    options.outputDir = dir.file("out");
    options.sources = {dir.file("first.voc"), dir.file("x/SONG.VOC"), dir.file("y/SONG.VOC"),
                       dir.file("x/SONG.VOC")};
    options.jobs = 2;
    const RunResult result = runWith(options);
    EXPECT_EQ(result.status, 1);
    const std::string both = dir.file("x/SONG.VOC") + " and " + dir.file("y/SONG.VOC");
    EXPECT_EQ(result.messages, "voxthin-batch: " + both + " would both be written to " +
                                   dir.file("out/SONG.VOC") +
                                   "; nothing is converted\n"
                                   "voxthin-batch: " +
                                   dir.file("x/SONG.VOC") + " and " + dir.file("x/SONG.VOC") +
                                   " would both be written to " + dir.file("out/SONG.VOC") +
                                   "; nothing is converted\n");
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

// Where the output directory takes a name in any case as one, names that differ only in
// case are one target too; elsewhere they are two.
TEST(BatchRun, SourcesForOneTargetByCaseInACaseInsensitiveDirectory) {
    TempDir dir;
    fs::create_directories(dir.path() / "out");
    for (const char* name : {"song.voc", "SONG.VOC", "Other.voc"}) {
        writeBytes(dir.file(name), makeVocFile(211, makeRamp(5000)));
    }
    BatchOptions options;
    options.rate = 8000;
    options.outputDir = dir.file("out");
    options.sources = {dir.file("song.voc"), dir.file("Other.voc"), dir.file("SONG.VOC")};
    testing::FaultInjectingSystemCalls fat;
    fat.pretendFileSystem(MSDOS_SUPER_MAGIC);
    const RunResult refused = runWith(options, fat);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.messages, "voxthin-batch: " + dir.file("song.voc") + " and " +
                                    dir.file("SONG.VOC") + " would both be written to " +
                                    dir.file("out/song.voc") + "; nothing is converted\n");
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));

    const RunResult converted = runWith(options);
    EXPECT_EQ(converted.status, 0) << converted.messages;
    EXPECT_EQ(contentsOf(dir.path() / "out").size(), 3u);
}

}  // namespace
}  // namespace voxthin

namespace voxthin {
namespace {

// The threads of the process besides those it had at the start, as the kernel lists them.
int threadsNow() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// The conversions at once and their filters' threads together never run more threads than
// the processors this process may run on (or than the conversions asked for), whatever -j.
TEST(BatchRun, RunsNoMoreThreadsThanProcessorsWithTheFiltersThreads) {
    TempDir dir;
    fs::create_directory(dir.path() / "out");
    BatchOptions options;
    options.rate = 8000;
    options.quality = ConversionQuality::High;
    options.outputDir = dir.file("out");
    for (int n = 0; n < 8; ++n) {
        options.sources.push_back(dir.file("s" + std::to_string(n) + ".voc"));
        writeBytes(options.sources.back(), makeVocFile(211, makeRamp(700000)));
    }
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int processors = CPU_COUNT(&allowed);
    // A sanitizer's own thread, which starts with the first thread, is counted before.
    std::thread([] {}).join();
    for (const int jobs : {1, 2, processors, processors + 2}) {
        SCOPED_TRACE("-j " + std::to_string(jobs) + " on " + std::to_string(processors) +
                     " processors");
        options.jobs = jobs;
        std::atomic<bool> done{false};
        std::atomic<int> most{0};
        const int before = threadsNow() + 1;  // and the watcher's
        std::thread watcher([&] {
            while (!done) {
                most = std::max(most.load(), threadsNow() - before);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        const RunResult result = runWith(options);
        done = true;
        watcher.join();
        EXPECT_EQ(result.status, 0) << result.messages;
        // This thread converts too: the others are what it started.
        EXPECT_LE(most + 1, std::max(jobs, processors));
        fs::remove_all(dir.path() / "out");
        fs::create_directory(dir.path() / "out");
    }
}

// A signal that arrives while four conversions run: the workers see it (the flag that the
// handler sets is read on every thread), and each target is either whole or not there.
TEST(BatchRun, ASignalDuringFourAtOnceStopsEveryWorker) {
    TempDir dir;
    fs::create_directory(dir.path() / "out");
    BatchOptions options;
    options.rate = 11000;
    options.quality = ConversionQuality::High;
    options.jobs = 4;
    options.outputDir = dir.file("out");
    // Many, so that the run outlasts any wait of the thread that sends the signal.
    const Bytes source = makeVocFile(211, makeRamp(400000));
    for (int n = 0; n < 48; ++n) {
        options.sources.push_back(dir.file("s" + std::to_string(n) + ".voc"));
        writeBytes(options.sources.back(), source);
    }
    std::atomic<int> interruption{0};
    BatchEnvironment environment;
    environment.messages = std::tmpfile();
    environment.report = std::tmpfile();
    environment.interruption = &interruption;
    std::thread signaller([&] {
        // As the handler does, from a thread that is none of the workers.
        while (fs::is_empty(dir.path() / "out") && interruption == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        interruption = SIGINT;
    });
    const int status = runBatch(options, environment);
    signaller.join();
    testing::takeText(environment.messages);
    testing::takeText(environment.report);
    EXPECT_EQ(status, 128 + SIGINT);
    const std::vector<std::string> targets = testing::entryNames(dir.path() / "out");
    EXPECT_LT(targets.size(), options.sources.size());
    for (const std::string& name : targets) {
        const Bytes bytes = readBytes(dir.file("out/" + name));
        ASSERT_GE(bytes.size(), 33u) << name;
        EXPECT_EQ(readLength24(&bytes[VocBlockLengthOffset]), bytes.size() - 31) << name;
    }
}

}  // namespace
}  // namespace voxthin
