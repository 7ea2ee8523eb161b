// Sources of several blocks: converted as samples with a notice, or joined with
// --join-blocks into exactly what the single-block source with the same samples gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "temp_dir.h"
#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_format.h"
#include "voc/voc_reader.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// Half-open, so range(ramp, 0, 9500) gives samples 0 to 9499. Both ends must lie within `samples`,
// as nothing here checks them.
Bytes range(const Bytes& samples, std::size_t from, std::size_t to) {
    return Bytes(samples.begin() + static_cast<std::ptrdiff_t>(from),
                 samples.begin() + static_cast<std::ptrdiff_t>(to));
}

class BatchJoin : public ::testing::Test {
  protected:
    // Converts `source` (written to in.voc) into out.voc; returns the exit status.
    int convert(const Bytes& source, std::int32_t rate, bool join) {
        writeBytes(dir_.file("in.voc"), source);
        BatchOptions options;
        options.rate = rate;
        options.joinBlocks = join;
        options.sources = {dir_.file("in.voc")};
        options.target = dir_.file("out.voc");
        std::FILE* messages = std::tmpfile();
        BatchEnvironment environment;
        environment.messages = messages;
        const int status = runBatch(options, environment);
        messages_ = testing::takeText(messages);
        return status;
    }
    // The target that the single-block source of these samples gets without joining.
    Bytes singleBlockTarget(TimeConstant tc, const Bytes& samples, std::int32_t rate) {
        EXPECT_EQ(convert(makeVocFile(tc, samples), rate, false), 0) << messages_;
        EXPECT_EQ(messages_, "");
        return readBytes(dir_.file("out.voc"));
    }
    // The same of a single-block source without its terminator, which then is no sample.
    Bytes unterminatedTarget(TimeConstant tc, const Bytes& samples, std::int32_t rate) {
        Bytes file = makeVocFile(tc, samples);
        file.pop_back();
        EXPECT_EQ(convert(file, rate, false), 0) << messages_;
        return readBytes(dir_.file("out.voc"));
    }
    std::string line(const std::string& text) const {
        return "voxthin-batch: " + dir_.file("in.voc") + ": " + text + "\n";
    }
    std::vector<std::string> entries() const { return testing::entryNames(dir_.path()); }

    TempDir dir_;
    // Only what the latest convert() reported; singleBlockTarget() replaces it too.
    std::string messages_;
};

// `tc` has to be the time constant inside `file`, since the reference target is built from `tc`
// and `samples` alone.
struct JoinedSource {
    std::string what;
    TimeConstant tc;
    Bytes file;
    Bytes samples;  // what the file's blocks hold, joined
};

std::vector<JoinedSource> joinedSources() {
    // 30000 samples in blocks of 1024 make 29 full blocks and a last one of 304, so a short final
    // block is covered as well.
    const Bytes tone = makeTestTone(30000, 37);
    return {
        {"a continuation block every 1024 samples", 211, makeMultiBlockVocFile(211, tone, 1024),
         tone},
    };
}

TEST_F(BatchJoin, JoinedSourcesGiveTheBytesOfTheSingleBlockSource) {
    for (const JoinedSource& source : joinedSources()) {
        // Time constant 211 means 1000000 / (256 - 211), about 22222 samples per second: 23000
        // raises the rate, the others lower it.
        for (const std::int32_t rate : {4000, 8000, 11025, 22050, 23000}) {
            SCOPED_TRACE(source.what + " at " + std::to_string(rate));
            const Bytes expected = singleBlockTarget(source.tc, source.samples, rate);
            EXPECT_EQ(convert(source.file, rate, true), 0) << messages_;
            EXPECT_EQ(messages_, "");
            EXPECT_EQ(readBytes(dir_.file("out.voc")), expected);
        }
    }
}

TEST_F(BatchJoin, JoiningASingleBlockSourceChangesNothing) {
    const Bytes samples = makeRamp(12345);
    const Bytes expected = singleBlockTarget(211, samples, 11000);
    EXPECT_EQ(convert(makeVocFile(211, samples), 11000, true), 0) << messages_;
    EXPECT_EQ(messages_, "");
    EXPECT_EQ(readBytes(dir_.file("out.voc")), expected);
}

TEST_F(BatchJoin, JoinsWithoutBeingAskedAndJoinBlocksChangesNothing) {
    const Bytes ramp = makeRamp(5000);
    // 5000 samples make five blocks at 1024 and two at 4096, the last holding 904 either way.
    for (const std::size_t blockSamples : {std::size_t{1024}, std::size_t{4096}}) {
        SCOPED_TRACE(blockSamples);
        const Bytes file = makeMultiBlockVocFile(211, ramp, blockSamples);
        const Bytes expected = singleBlockTarget(211, ramp, 8000);
        for (const bool join : {false, true}) {
            EXPECT_EQ(convert(file, 8000, join), 0) << messages_;
            EXPECT_EQ(messages_, "");
            EXPECT_EQ(readBytes(dir_.file("out.voc")), expected);
        }
    }
}

TEST_F(BatchJoin, RefusesBlocksThatItCannotJoin) {
    struct Case {
        std::string what;
        Bytes block;
        std::string refusal;
    };
    Bytes rate;
    // 156 stands for 1000000 / (256 - 156) = 10000 samples per second, against about 22222 for the
    // first block.
    appendSoundBlock(rate, 156, makeRamp(100));
    Bytes packed;
    appendSoundBlock(packed, 211, makeRamp(100), 3);
    Bytes newSound;
    Bytes newSoundBody(12 + 200, 0);
    newSoundBody[4] = 8;  // 8-bit mono at the rate 0
    newSoundBody[5] = 1;
    appendBlock(newSound, NewSoundDataBlockType, newSoundBody);
    // The blocks in question follow a sound block of 1000 samples: at offset 1032. Sources
    // of more than 8-bit sound blocks go to the filter, which says why it does not
    // convert them.
    const Case cases[] = {
        {"a rate change", rate,
         "cannot join its blocks: block type 1 (sound data) at offset 1032: changes the rate "
         "(time constant 156, the first block has 211)"},
        {"packed data", packed,
         "block type 1 (sound data) at offset 1032: changes the packing (2-bit ADPCM, 1 channel; "
         "the first sound block has 8-bit unsigned PCM, 1 channel)"},
        {"new sound data", newSound, "block type 9 (new sound data) at offset 1032: no rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = makeVocHeader();
        // The offset 1032 in the refusals is the 26-byte file header, 6 bytes of block header,
        // rate and packing, and these 1000 samples. Another sample count here changes the expected
        // texts.
        appendSoundBlock(file, 211, makeRamp(1000));
        file.insert(file.end(), c.block.begin(), c.block.end());
        appendTerminator(file);
        // A target left by an earlier case would otherwise fail the entries() check of this one.
        // Removing a file that does not exist is no error.
        fs::remove(dir_.file("out.voc"));
        EXPECT_EQ(convert(file, 11000, true), 1);
        // line() ends in a newline, which is cut off below so that the text can match as a prefix
        // of a longer message.
        const std::string expected = line(c.refusal);
        // The reason goes on after the part that names the block.
        EXPECT_EQ(messages_.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << messages_;
        EXPECT_EQ(std::count(messages_.begin(), messages_.end(), '\n'), 1) << messages_;
        // Neither a target nor a temporary file may remain after a refusal.
        EXPECT_EQ(entries(), std::vector<std::string>{"in.voc"});
    }
}

TEST_F(BatchJoin, KeepsSilenceAsBlocksThatNeverSwellTheTarget) {
    // 32,768 silence blocks of 65,536 samples: 2^31 samples from a file of 229 KB, which
    // stay silence blocks in a target of about the same size.
    Bytes file = makeVocHeader();
    appendSoundBlock(file, 211, makeRamp(10));
    // 65536 is the most that one silence block can hold, as its 16-bit field stores the length
    // less one. The total of 2^31 is one more than a signed 32-bit count can hold.
    for (int block = 0; block < 32768; ++block) {
        appendSilenceBlock(file, 65536, 211);
    }
    appendTerminator(file);
    EXPECT_EQ(convert(file, 11000, true), 0) << messages_;
    const Bytes target = readBytes(dir_.file("out.voc"));
    // The margin is a few bytes: the silence blocks take 7 bytes each on both sides, and only the
    // 10 leading samples shrink, to about half at 11000.
    EXPECT_LT(target.size(), file.size());
    MemoryByteSource bytes(target);
    VocReader reader(bytes);
    VocPiece piece;
    std::uint64_t silences = 0;
    // The loop ends at any step other than a piece, a fault included, so faulty() is checked
    // afterwards to tell a damaged target from a complete one.
    while (reader.next(piece) == VocReader::Step::Piece) {
        silences += piece.kind == VocPiece::Kind::Silence ? 1 : 0;
    }
    EXPECT_EQ(silences, 32768u);
    EXPECT_FALSE(reader.faulty());
}

TEST_F(BatchJoin, WarnsAboutALengthPastTheEndOrNoTerminatorAndConvertsWhatIsThere) {
    const Bytes ramp = makeRamp(10000);
    Bytes cut = makeMultiBlockVocFile(211, ramp, 4000);
    cut.resize(cut.size() - 1 - 500);
    Bytes unterminated = makeMultiBlockVocFile(211, ramp, 4000);
    unterminated.pop_back();
    struct Case {
        Bytes file;
        Bytes samples;
        std::string warning;
    };
    const Case cases[] = {
        {cut, range(ramp, 0, 9500),
         "warning: ends after 9500 of the 10000 samples its header declares, which are "
         "converted"},
        {unterminated, ramp, "warning: no terminator block: the file ends at offset 10040"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        // Neither file has a terminator, which therefore is no sample of theirs.
        const Bytes expected = unterminatedTarget(211, c.samples, 11000);
        EXPECT_EQ(convert(c.file, 11000, true), 0);
        EXPECT_EQ(messages_, line(c.warning));
        EXPECT_EQ(readBytes(dir_.file("out.voc")), expected);
    }
}

}  // namespace
}  // namespace voxthin
