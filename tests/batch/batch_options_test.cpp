#include "batch/batch_options.h"

#include <gtest/gtest.h>

namespace voxthin {
namespace {

using Words = std::vector<std::string>;

struct ConvertCase {
    Words arguments;
    std::int32_t rate;
    std::string outputDir;
    Words sources;
    std::string target;
};

TEST(BatchOptions, AcceptsTheConversionForms) {
    const ConvertCase cases[] = {
        {{"--rate", "11000", "a.voc", "b.voc"}, 11000, "", {"a.voc"}, "b.voc"},
        {{"-r", "4000", "a.voc", "b.voc"}, 4000, "", {"a.voc"}, "b.voc"},
        {{"--rate=23000", "a.voc", "b.voc"}, 23000, "", {"a.voc"}, "b.voc"},
        {{"a.voc", "-r", "8000", "b.voc"}, 8000, "", {"a.voc"}, "b.voc"},
        {{"-r", "8000", "-o", "out", "a.voc", "b.voc", "c.voc"},
         8000,
         "out",
         {"a.voc", "b.voc", "c.voc"},
         ""},
        {{"--output-dir=out", "--rate", "8000", "x"}, 8000, "out", {"x"}, ""},
        // After "--" a word that begins with "-" is a file name.
        {{"-r", "8000", "--", "-a.voc", "-b.voc"}, 8000, "", {"-a.voc"}, "-b.voc"},
        {{"-r", "8000", "-", "b.voc"}, 8000, "", {"-"}, "b.voc"},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParsedBatchArguments parsed = parseBatchArguments(c.arguments);
        ASSERT_EQ(parsed.command, BatchCommand::Convert) << parsed.error;
        EXPECT_EQ(parsed.options.rate, c.rate);
        EXPECT_EQ(parsed.options.outputDir, c.outputDir);
        EXPECT_EQ(parsed.options.sources, c.sources);
        EXPECT_EQ(parsed.options.target, c.target);
    }
}

TEST(BatchOptions, ReadsTheSwitches) {
    const ParsedBatchArguments parsed =
        parseBatchArguments({"-v", "--no-clobber", "--join-blocks", "-r", "9000", "a", "b"});
    ASSERT_EQ(parsed.command, BatchCommand::Convert);
    EXPECT_TRUE(parsed.options.verbose);
    EXPECT_TRUE(parsed.options.noClobber);
    EXPECT_TRUE(parsed.options.joinBlocks);
}

TEST(BatchOptions, HelpAndVersionWinOverEverythingElse) {
    EXPECT_EQ(parseBatchArguments({"--help"}).command, BatchCommand::Help);
    EXPECT_EQ(parseBatchArguments({"-r", "1", "--help"}).command, BatchCommand::Help);
    EXPECT_EQ(parseBatchArguments({"--version"}).command, BatchCommand::Version);
}

TEST(BatchOptions, RefusesWhatIsNotAConversion) {
    const Words cases[] = {
        {},
        {"a.voc", "b.voc"},           // no rate
        {"-r", "3999", "a", "b"},     // below the range
        {"-r", "23001", "a", "b"},    // above it
        {"-r", "11000.5", "a", "b"},  // not a whole number
        {"-r", "11k", "a", "b"},
        {"-r", "", "a", "b"},
        {"-r"},                         // value missing
        {"-r", "8000", "a"},            // target missing
        {"-r", "8000", "a", "b", "c"},  // three files without -o
        {"-r", "8000", "-o", "out"},    // -o without sources
        {"-r", "8000", "-o"},
        {"-r", "8000", "--frobnicate", "a", "b"},  // unknown option
        {"-r", "8000", "-a.voc", "b.voc"},         // "-" name without "--"
        {"-r", "8000", "--verbose=yes", "a", "b"},
    };
    for (const Words& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ParsedBatchArguments parsed = parseBatchArguments(arguments);
        EXPECT_EQ(parsed.command, BatchCommand::UsageError);
        EXPECT_FALSE(parsed.error.empty());
    }
}

TEST(BatchOptions, PlacesTargetsInTheOutputDirectory) {
    EXPECT_EQ(targetInDirectory("out", "a/b/SONG.VOC"), "out/SONG.VOC");
    EXPECT_EQ(targetInDirectory("out/", "SONG.VOC"), "out/SONG.VOC");
    EXPECT_EQ(targetInDirectory("/tmp/x", "/abs/path/s.voc"), "/tmp/x/s.voc");
}

}  // namespace
}  // namespace voxthin
