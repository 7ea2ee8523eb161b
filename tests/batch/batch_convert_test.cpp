#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>

#include "batch/batch_run.h"
#include "temp_dir.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_format.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// The picking rule worded plainly: chunks of at most 4096 bytes after the prefix, and in
// each the bytes at 1, 1+step, ... while the position is at most the chunk's length.
Bytes referenceTarget(const Bytes& source, TimeConstant newTimeConstant) {
    // Source bytes to advance per target byte, from the rates the two time constants really give,
    // not the rate asked for. From 211 to 162 it is 22222.223 / 10638.298, about 2.089; below 1,
    // when the rate goes up, bytes are repeated.
    const float step =
        rateFromTimeConstant(source[VocTimeConstantOffset]) / rateFromTimeConstant(newTimeConstant);
    Bytes target(source.begin(), source.begin() + VocPrefixSize);
    // Runs to the end of the file, so the source's terminator is picked from like a sample. A
    // source without samples still has that one byte to give.
    for (std::size_t start = VocPrefixSize; start < source.size();) {
        const std::size_t n = std::min<std::size_t>(4096, source.size() - start);
        // x starts again at 1 in each chunk; the fraction left from the last one is dropped. It is
        // summed in float on purpose here: double, or 1 + k * step, rounds differently and can
        // pick another byte.
        for (float x = 1.0f; x <= static_cast<float>(n); x = x + step) {
            // Positions count from 1 and are cut to whole numbers: x = 3.09 takes the third byte
            // of the chunk, at start + 2.
            target.push_back(source[start + static_cast<std::size_t>(x) - 1]);
        }
        start += n;
    }
    target.push_back(0);
    // Has to follow the terminator's push, as 31 covers the 30 bytes up to the end of the length
    // field and that terminator. 4805 bytes give 4774: 4772 samples and 2 bytes of time constant
    // and packing.
    writeLength24(&target[VocBlockLengthOffset], static_cast<std::uint32_t>(target.size() - 31));
    target[VocTimeConstantOffset] = newTimeConstant;
    return target;
}

class BatchConvert : public ::testing::Test {
  protected:
    // Runs the converter with its messages captured.
    int run(BatchOptions options, std::atomic<int>* interruption = nullptr) {
        std::FILE* messages = std::tmpfile();
        std::FILE* report = std::tmpfile();
        BatchEnvironment environment;
        environment.messages = messages;
        environment.report = report;
        environment.interruption = interruption;
        if (options.rate == 0) {
            options.rate = 11000;
        }
        const int status = runBatch(options, environment);
        messages_ = testing::takeText(messages);
        report_ = testing::takeText(report);
        return status;
    }
    int convert(const std::string& source, const std::string& target) {
        BatchOptions options;
        options.sources = {source};
        options.target = target;
        return run(options);
    }
    std::vector<std::string> entries() const { return testing::entryNames(dir_.path()); }

    TempDir dir_;
    std::string messages_;
    std::string report_;
};

TEST_F(BatchConvert, WritesTheBytesOfTheConversion) {
    // 32 + 9967 + terminator = 10000 bytes at 22222 samples per second.
    const Bytes source = makeVocFile(211, makeRamp(9967));
    ASSERT_EQ(source.size(), 10000u);
    writeBytes(dir_.file("SONG.VOC"), source);

    EXPECT_EQ(convert(dir_.file("SONG.VOC"), dir_.file("OUT.VOC")), 0) << messages_;
    const Bytes target = readBytes(dir_.file("OUT.VOC"));
    EXPECT_EQ(target, referenceTarget(source, 162));
    // 9968 bytes follow the prefix, in chunks of 4096, 4096 and 1776. At a step of about 2.089
    // they give 1961, 1961 and 850 bytes, 4772 in all; then comes the new terminator.
    EXPECT_EQ(target.size(), 32u + 4772u + 1u);
    EXPECT_EQ(messages_, "");  // quiet on success
    EXPECT_EQ(readBytes(dir_.file("SONG.VOC")), source);
    EXPECT_EQ(entries(), (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
}

TEST_F(BatchConvert, MatchesThePlainRuleAcrossSizesAndRates) {
    struct Case {
        std::size_t samples;
        TimeConstant sourceTc;
        std::int32_t rate;
    };
    // Sizes around the chunk limit, counting the terminator: 4095 samples fill one chunk exactly,
    // 4096 leave the terminator alone in a second, 8191 fill two. Time constants 0 and 131 are
    // slower than 23000, so bytes repeat; 255 is 1000000 samples per second and skips far ahead.
    const Case cases[] = {
        {0, 211, 11000},   {1, 211, 11000},     {4095, 131, 23000},  {4096, 0, 23000},
        {8191, 156, 4000}, {20000, 255, 22050}, {12345, 211, 22222},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        const Bytes source = makeVocFile(c.sourceTc, makeTestTone(c.samples));
        writeBytes(dir_.file("in.voc"), source);
        BatchOptions options;
        options.rate = c.rate;
        options.sources = {dir_.file("in.voc")};
        options.target = dir_.file("out.voc");
        ASSERT_EQ(run(options), 0) << messages_;
        EXPECT_EQ(readBytes(dir_.file("out.voc")),
                  referenceTarget(source, timeConstantForRate(static_cast<float>(c.rate))));
    }
}

TEST_F(BatchConvert, ReplacesAnExistingTargetOrSkipsItWithNoClobber) {
    const Bytes source = makeVocFile(211, makeRamp(5000));
    writeBytes(dir_.file("in.voc"), source);
    writeBytes(dir_.file("out.voc"), {9, 9, 9});

    BatchOptions options;
    options.sources = {dir_.file("in.voc")};
    options.target = dir_.file("out.voc");
    // A skipped target is no failure: the status stays 0, and only the message tells that nothing
    // was written.
    options.noClobber = true;
    EXPECT_EQ(run(options), 0);
    EXPECT_EQ(readBytes(dir_.file("out.voc")), (Bytes{9, 9, 9}));
    EXPECT_NE(messages_.find("skipped"), std::string::npos) << messages_;

    options.noClobber = false;
    EXPECT_EQ(run(options), 0) << messages_;
    EXPECT_EQ(readBytes(dir_.file("out.voc")), referenceTarget(source, 162));
}

TEST_F(BatchConvert, RefusesBadSourcesAndTargetsAndLeavesEverythingAsItWas) {
    const Bytes good = makeVocFile(211, makeRamp(3000));
    Bytes notVoice(100, 'x');
    // This and the two copies below differ from the good file in one byte each, so a refusal can
    // have only that cause.
    Bytes headerSize = good;
    headerSize[VocHeaderSizeOffset] = 27;
    Bytes notSound = good;
    // Type 9 is the new-format sound block, while the bytes that follow are still laid out for the
    // old one.
    notSound[VocBlockTypeOffset] = 9;
    Bytes packed = good;
    packed[VocPackTypeOffset] = 4;  // no packing of voice files
    Bytes shortFile(good.begin(), good.begin() + 20);

    writeBytes(dir_.file("good.voc"), good);
    writeBytes(dir_.file("text.voc"), notVoice);
    writeBytes(dir_.file("header.voc"), headerSize);
    writeBytes(dir_.file("block.voc"), notSound);
    writeBytes(dir_.file("packed.voc"), packed);
    writeBytes(dir_.file("short.voc"), shortFile);
    writeBytes(dir_.file("existing.voc"), {1, 2, 3});
    fs::create_directory(dir_.path() / "folder.voc");
    ASSERT_EQ(mkfifo(dir_.file("pipe.voc").c_str(), 0600), 0);
    fs::create_symlink(dir_.file("good.voc"), dir_.file("link.voc"));
    // A hard link is a second name of the same file with no link to follow, so the path alone
    // cannot show that it is the source.
    fs::create_hard_link(dir_.file("good.voc"), dir_.file("hard.voc"));
    // Listed once all the inputs exist; every case below must leave exactly these names.
    const std::vector<std::string> before = entries();

    struct Case {
        std::string source;
        std::string target;
        std::string reasonFragment;
    };
    // The first rows pair a bad source with a free target name, the later ones a good source with
    // a target that cannot be used. In the last, a plain file stands where a directory is needed.
    const Case cases[] = {
        {"missing.voc", "out.voc", "No such file"},
        {"folder.voc", "out.voc", "directory"},
        {"pipe.voc", "out.voc", "not a plain file"},
        {"text.voc", "out.voc", "not a voice file"},
        {"header.voc", "out.voc", "header"},
        {"block.voc", "out.voc", "sound"},
        {"packed.voc", "out.voc", "pack"},
        {"short.voc", "out.voc", "voice file"},
        {"good.voc", "good.voc", "source itself"},
        {"good.voc", "link.voc", "source itself"},
        {"good.voc", "hard.voc", "source itself"},
        {"good.voc", "folder.voc", "directory"},
        {"good.voc", "nowhere/out.voc", "cannot be written"},
        {"good.voc", "existing.voc/out.voc", "cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.target);
        EXPECT_EQ(convert(dir_.file(c.source), dir_.file(c.target)), 1);
        EXPECT_NE(messages_.find(c.reasonFragment), std::string::npos) << messages_;
        EXPECT_EQ(std::count(messages_.begin(), messages_.end(), '\n'), 1) << messages_;
        EXPECT_EQ(entries(), before);
        // good.voc can be reached through three of the target names, so a write through any of
        // them would show here.
        EXPECT_EQ(readBytes(dir_.file("good.voc")), good);
        EXPECT_EQ(readBytes(dir_.file("existing.voc")), (Bytes{1, 2, 3}));
    }
}

TEST_F(BatchConvert, ConvertsTheOthersWhenOneSourceFails) {
    const Bytes source = makeVocFile(211, makeRamp(5000));
    writeBytes(dir_.file("a.voc"), source);
    writeBytes(dir_.file("c.voc"), source);
    fs::create_directory(dir_.path() / "out");

    BatchOptions options;
    options.outputDir = dir_.file("out");
    // b.voc does not exist. It stands in the middle to show that the sources before and after it
    // are both converted, though the status is 1.
    options.sources = {dir_.file("a.voc"), dir_.file("b.voc"), dir_.file("c.voc")};
    EXPECT_EQ(run(options), 1);
    EXPECT_NE(messages_.find("b.voc"), std::string::npos);
    EXPECT_EQ(readBytes(dir_.file("out/a.voc")), referenceTarget(source, 162));
    EXPECT_EQ(readBytes(dir_.file("out/c.voc")), referenceTarget(source, 162));
    EXPECT_FALSE(fs::exists(dir_.path() / "out" / "b.voc"));
}

TEST_F(BatchConvert, VerboseNamesRatesTimeConstantAndSamples) {
    writeBytes(dir_.file("in.voc"), makeVocFile(211, makeRamp(9967)));
    BatchOptions options;
    options.sources = {dir_.file("in.voc")};
    options.target = dir_.file("out.voc");
    options.verbose = true;
    ASSERT_EQ(run(options), 0);
    // On standard output, so that "-v ... > log" keeps it; the samples as a reader of each
    // file counts them (the source's terminator is none of them), then the summary.
    EXPECT_EQ(messages_, "");
    const std::string line = dir_.file("in.voc") + " -> " + dir_.file("out.voc") +
                             ": 22222.223 -> 10638.298 samples per second (time constant 162, "
                             "for 11000 asked), "
                             "9967 -> 4772 samples\n";
    ASSERT_EQ(report_.rfind(line, 0), 0u) << report_;
    const std::string summary = report_.substr(line.size());
    EXPECT_EQ(summary.rfind("1 converted, 0 skipped, 0 failed in ", 0), 0u) << summary;
    EXPECT_EQ(summary.back(), '\n');
}

TEST_F(BatchConvert, AnInterruptedConversionLeavesNoFileBehind) {
    writeBytes(dir_.file("in.voc"), makeVocFile(211, makeRamp(50000)));
    writeBytes(dir_.file("out.voc"), {7});
    const std::vector<std::string> before = entries();
    std::atomic<int> interruption{SIGINT};
    BatchOptions options;
    options.sources = {dir_.file("in.voc")};
    options.target = dir_.file("out.voc");
    EXPECT_EQ(run(options, &interruption), 128 + SIGINT);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(readBytes(dir_.file("out.voc")), (Bytes{7}));
}

}  // namespace
}  // namespace voxthin
