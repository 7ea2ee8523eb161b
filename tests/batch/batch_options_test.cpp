/*
 * Feeds lists of words to parseBatchArguments and checks the command, the options or the one-line
 * error that comes back. Further tests call the functions that work on the result: the rate or
 * time constant a target gets, the type its name stands for, and the name it takes in an output
 * directory. Most tests are tables with one command line or name per row, so a new case is usually
 * a new row. The words exclude the program's own name, and file names are plain text here: no test
 * creates or opens a file.
 */
#include "batch/batch_options.h"

#include <gtest/gtest.h>

namespace voxthin {
namespace {

using Words = std::vector<std::string>;

// One accepted command line and the options it must give. The rows fill the members by position,
// so a new member belongs at the end, with a default, or the existing rows would shift.
struct ConvertCase {
    Words arguments;
    std::int32_t rate;
    // Empty where no output directory is given; the last file name is then the target.
    std::string outputDir;
    Words sources;
    // Empty with an output directory, where every file name is a source: "-o out a.voc b.voc
    // c.voc" has three sources and no target.
    std::string target;
    bool verbose = false;
    // 1 without -j, and 0 for a -j or --jobs that has no number.
    int jobs = 1;
};

TEST(BatchOptions, AcceptsTheConversionForms) {
    // The number of -j is optional, which the rows show from both sides: in "-j 4 -r 8000" the
    // next word is its value, while in "--job -r 8000" the next word is an option and the jobs
    // become 0. In a bundle, -r takes the rest of the word, so "-vr8000" is -v and a rate of 8000.
    // The rates 4000 and 23000 are the ends of the accepted range.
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
        // The GNU forms: bundled short options, values in the same word or the next, "="
        // and abbreviations of long options, options among the file names.
        {{"-vr8000", "a", "b"}, 8000, "", {"a"}, "b", true, 1},
        {{"-vr", "8000", "a", "b"}, 8000, "", {"a"}, "b", true, 1},
        {{"-r8000", "a", "b"}, 8000, "", {"a"}, "b", false, 1},
        {{"-r", "8000", "a", "b"}, 8000, "", {"a"}, "b", false, 1},
        {{"--rate=8000", "a", "b"}, 8000, "", {"a"}, "b", false, 1},
        {{"--rate", "8000", "a", "b"}, 8000, "", {"a"}, "b", false, 1},
        {{"--rat", "8000", "a", "b"}, 8000, "", {"a"}, "b", false, 1},
        {{"--r=8000", "--verb", "a", "b"}, 8000, "", {"a"}, "b", true, 1},
        {{"a", "b", "-r", "8000", "-v"}, 8000, "", {"a"}, "b", true, 1},
        {{"-j4", "-r", "8000", "a", "b"}, 8000, "", {"a"}, "b", false, 4},
        {{"-j", "4", "-r", "8000", "a", "b"}, 8000, "", {"a"}, "b", false, 4},
        {{"--jobs=3", "-r", "8000", "a", "b"}, 8000, "", {"a"}, "b", false, 3},
        {{"--jobs", "3", "-r", "8000", "a", "b"}, 8000, "", {"a"}, "b", false, 3},
        {{"--job", "-r", "8000", "a", "b"}, 8000, "", {"a"}, "b", false, 0},  // one per processor
        {{"-r", "8000", "a", "b", "-j"}, 8000, "", {"a"}, "b", false, 0},
        {{"-vj0", "-r", "8000", "a", "b"}, 8000, "", {"a"}, "b", true, 0},
        {{"-r", "8000", "--", "-v", "-j"}, 8000, "", {"-v"}, "-j", false, 1},
        {{"-vr8000", "-oout", "a", "b"}, 8000, "out", {"a", "b"}, "", true, 1},
        {{"--out", "out", "-r8000", "a"}, 8000, "out", {"a"}, ""},
    };
    for (const ConvertCase& c : cases) {
        // Names the command line in a failure's message, as the rows have no names of their own.
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParsedBatchArguments parsed = parseBatchArguments(c.arguments);
        // Ends the test at a refused row and prints the parser's own error, before any option is
        // compared.
        ASSERT_EQ(parsed.command, BatchCommand::Convert) << parsed.error;
        EXPECT_EQ(parsed.options.rate, c.rate);
        EXPECT_EQ(parsed.options.outputDir, c.outputDir);
        EXPECT_EQ(parsed.options.sources, c.sources);
        EXPECT_EQ(parsed.options.target, c.target);
        EXPECT_EQ(parsed.options.verbose, c.verbose);
        EXPECT_EQ(parsed.options.jobs, c.jobs);
    }
}

// One result is reused for several command lines, so the checks after each parse must stay ahead
// of the next assignment.
TEST(BatchOptions, ReadsTheRateRuleAndATimeConstant) {
    ParsedBatchArguments parsed =
        parseBatchArguments({"--rate-rule=exact", "-r", "44100", "a", "b"});
    ASSERT_EQ(parsed.command, BatchCommand::Convert) << parsed.error;
    EXPECT_EQ(parsed.options.rateRule, RateRule::Exact);
    EXPECT_EQ(parsed.options.rate, 44100);
    // The exact rule keeps 44100 by choosing the new format, where the other rules tested here
    // give a time constant.
    EXPECT_TRUE(targetRateOf(parsed.options).newFormat());
    // "--rat" also begins "--rate-rule", yet it is read as --rate and not refused as ambiguous;
    // "--rate-r" is long enough to mean the rule.
    parsed = parseBatchArguments({"--rate-r", "nearest", "--rat", "22050", "a", "b"});
    ASSERT_EQ(parsed.command, BatchCommand::Convert) << parsed.error;
    EXPECT_EQ(parsed.options.rateRule, RateRule::Nearest);
    // A time constant T stands for 1000000 / (256 - T) Hz. 211 gives 22222 Hz, 172 away from
    // 22050, while 210 gives 21739 Hz, 311 away, so the nearest is 211.
    EXPECT_EQ(targetRateOf(parsed.options).timeConstant, 211);
    parsed = parseBatchArguments({"--time-constant", "165", "a", "b"});
    ASSERT_EQ(parsed.command, BatchCommand::Convert) << parsed.error;
    EXPECT_EQ(parsed.options.timeConstant, 165);
    // A constant given directly comes back unchanged; it doesn't go through a rate and a rate
    // rule.
    EXPECT_EQ(targetRateOf(parsed.options).timeConstant, 165);
    parsed = parseBatchArguments({"-r", "8000", "a", "b"});
    // The rule that holds when --rate-rule is absent.
    EXPECT_EQ(parsed.options.rateRule, RateRule::Below);
    EXPECT_EQ(targetRateOf(parsed.options).timeConstant, 127);
}

// Three switches in a row, before the rate: none of them takes the word after it as a value, or
// the conversion would lose an option or a file name.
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
    // A rate of 1 is a usage error by itself. The parser has to read on after it, because --help
    // further along still decides the command.
    EXPECT_EQ(parseBatchArguments({"-r", "1", "--help"}).command, BatchCommand::Help);
    EXPECT_EQ(parseBatchArguments({"--version"}).command, BatchCommand::Version);
}

TEST(BatchOptions, RefusesWhatIsNotAConversion) {
    // 3999 and 23001 lie one step outside the range whose ends the accepted forms use. The first
    // row is an empty command line. "-a.voc" without "--" is read as a bundle of short options,
    // not as a file name, and three names without -o leave it open which directory the targets go
    // to.
    const Words cases[] = {
        {},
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
        // Here it is enough that there is a text; its exact words are compared in
        // TellsEachUsageErrorInOneLine.
        EXPECT_FALSE(parsed.error.empty());
    }
}

// Without a rate the targets keep their sources' rates; the type, bits, channels, loops
// and markers are read as given.
TEST(BatchOptions, ReadsTheTargetsTypeAndWhatIsAddedToIt) {
    const ParsedBatchArguments plain = parseBatchArguments({"a.voc", "b.WAV"});
    ASSERT_EQ(plain.command, BatchCommand::Convert) << plain.error;
    EXPECT_FALSE(plain.options.rateAsked());
    // No --type is given, so the name's ending decides, in capitals too; ".raw" is the ending of
    // no other type and falls back to a voice file.
    EXPECT_EQ(plain.options.typeOf("b.WAV"), TargetType::Wav);
    EXPECT_EQ(plain.options.typeOf("b.raw"), TargetType::Voc);

    // --loop and --marker may be repeated and add up, while the type, the bits and the channels
    // hold one value each. Both ways of giving a value, after "=" and as the next word, are mixed
    // on purpose here.
    const ParsedBatchArguments typed =
        parseBatchArguments({"-taiff", "--bits=16", "--channels", "2", "--loop=100-200x3", "--loop",
                             "1.5-2.25", "--marker=0.5", "--marker=40:9", "a", "b.wav"});
    ASSERT_EQ(typed.command, BatchCommand::Convert) << typed.error;
    // A given type goes before the ending: b.wav becomes an AIFF file.
    EXPECT_EQ(typed.options.typeOf("b.wav"), TargetType::Aiff);
    EXPECT_EQ(typed.options.bits, 16u);
    EXPECT_EQ(typed.options.channels, 2u);
    // Two loops and two markers share this list in the order of the command line, which the
    // indexes below rely on.
    ASSERT_EQ(typed.options.added.size(), 4u);
    const AddedMark& counted = typed.options.added[0];
    EXPECT_TRUE(counted.loop);
    // The decimal point alone tells the unit: 100 is a sample number, 1.5 a time in seconds. Both
    // are held as floating-point numbers in start and end, so this flag must be read along with
    // them.
    EXPECT_FALSE(counted.inSeconds);
    EXPECT_EQ(counted.start, 100.0);
    EXPECT_EQ(counted.end, 200.0);
    EXPECT_EQ(counted.plays, 3u);
    const AddedMark& seconds = typed.options.added[1];
    EXPECT_TRUE(seconds.inSeconds);
    // Comparing with == is sound here, since 1.5, 2.25 and 0.5 have exact binary values; a time
    // such as 0.1 would need more care.
    EXPECT_EQ(seconds.start, 1.5);
    EXPECT_EQ(seconds.end, 2.25);
    EXPECT_EQ(seconds.plays, 0u);  // without end
    EXPECT_FALSE(typed.options.added[2].loop);
    EXPECT_TRUE(typed.options.added[2].inSeconds);
    // Told by a flag of its own, because 0 is a number that a marker may be given and so can't
    // stand for "none".
    EXPECT_FALSE(typed.options.added[2].numbered);
    EXPECT_TRUE(typed.options.added[3].numbered);
    EXPECT_EQ(typed.options.added[3].number, 9);
    // A marker is a single place and keeps it in start, the field in which a loop keeps its first
    // sample.
    EXPECT_EQ(typed.options.added[3].start, 40.0);
}

TEST(BatchOptions, ReadsTheOptionsOfQualityAndReplacing) {
    const ParsedBatchArguments plain = parseBatchArguments({"-r", "8000", "a", "b"});
    ASSERT_EQ(plain.command, BatchCommand::Convert);
    // The first three checks are the defaults: exact quality, dither on, no forced replacing.
    EXPECT_EQ(plain.options.quality, ConversionQuality::Exact);
    EXPECT_TRUE(plain.options.dither);
    EXPECT_FALSE(plain.options.force);

    // "--no-d" is just long enough: "--no" could also be --no-clobber and is refused as ambiguous.
    const ParsedBatchArguments changed =
        parseBatchArguments({"--quality=high", "--no-d", "--force", "-r", "8000", "a", "b"});
    ASSERT_EQ(changed.command, BatchCommand::Convert) << changed.error;
    EXPECT_EQ(changed.options.quality, ConversionQuality::High);
    EXPECT_FALSE(changed.options.dither);
    EXPECT_TRUE(changed.options.force);
    // Asking for the default by name gives the same as leaving it out.
    EXPECT_EQ(parseBatchArguments({"--qual", "exact", "-r", "8000", "a", "b"}).options.quality,
              ConversionQuality::Exact);
    EXPECT_FALSE(plain.options.removeDc);
    // 0 means no fade. It can't be mistaken for a request, since --fade=0 is a usage error.
    EXPECT_EQ(plain.options.fadeMilliseconds, 0u);
}

// --remove-dc and --fade work in the filter, as --quality high does, at either end of
// the fade's range.
TEST(BatchOptions, ReadsTheOptionsThatShapeTheSound) {
    struct Case {
        Words arguments;
        bool removeDc;
        unsigned fade;
    };
    // 1 and 10000 are the ends of the fade's range; 0 and 10001 are among the usage errors below.
    // "--re" is enough for --remove-dc.
    const Case cases[] = {
        {{"--remove-dc", "a", "b"}, true, 0},
        {{"--fade=1", "a", "b"}, false, 1},
        {{"--fade", "10000", "--re", "a", "b"}, true, 10000},
        {{"--quality=high", "--fade=250", "--remove-dc", "a", "b"}, true, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParsedBatchArguments parsed = parseBatchArguments(c.arguments);
        ASSERT_EQ(parsed.command, BatchCommand::Convert) << parsed.error;
        EXPECT_EQ(parsed.options.removeDc, c.removeDc);
        EXPECT_EQ(parsed.options.fadeMilliseconds, c.fade);
        // Three of the four rows name no quality and would otherwise stay at Exact, so the parser
        // itself must switch to High when the sound is shaped. An explicit --quality exact next to
        // these options is refused instead.
        EXPECT_EQ(parsed.options.quality, ConversionQuality::High);
    }
}

// Each usage error is one line that names the problem as the GNU tools name it.
TEST(BatchOptions, TellsEachUsageErrorInOneLine) {
    // A refused command line and the whole text of its error, without the program's name.
    struct Case {
        Words arguments;
        std::string error;
    };
    // Ambiguous options list their candidates in a fixed order that isn't alphabetical ('--force'
    // before '--fade'), so that order is part of the expected words. An abbreviation is reported
    // by its full name: "--ra" without a value speaks of '--rate'. The range in a rate's message
    // follows the rule: 23001 is refused under the default rule with a hint at the others, 48001
    // under exact as invalid. A loop must have both ends in one unit, which refuses "1.5-2000",
    // and an end beyond its start, which refuses "1.0-1.0".
    const Case cases[] = {
        {{"-r", "8000", "--frobnicate", "a", "b"}, "unrecognized option '--frobnicate'"},
        {{"-r", "8000", "--no", "a", "b"},
         "option '--no' is ambiguous; possibilities: '--no-clobber' '--no-dither'"},
        {{"-r", "8000", "--j", "a", "b"},
         "option '--j' is ambiguous; possibilities: '--jobs' '--join-blocks'"},
        {{"-r", "8000", "-x", "a", "b"}, "invalid option -- 'x'"},
        {{"-vxr8000", "a", "b"}, "invalid option -- 'x'"},
        {{"a", "b", "-r"}, "option requires an argument -- 'r'"},
        {{"a", "b", "--rate"}, "option '--rate' requires an argument"},
        {{"a", "b", "--ra"}, "option '--rate' requires an argument"},
        {{"-r", "8000", "--verbose=yes", "a", "b"}, "option '--verbose' doesn't allow an argument"},
        {{"-r", "8000", "--join-blocks=1", "a", "b"},
         "option '--join-blocks' doesn't allow an argument"},
        {{"-r", "3999", "a", "b"}, "invalid rate '3999': give a whole number from 4000 to 23000"},
        {{"-r8k", "a", "b"}, "invalid rate '8k': give a whole number from 4000 to 23000"},
        {{"--rate=", "a", "b"}, "invalid rate '': give a whole number from 4000 to 23000"},
        {{"-j-1", "-r", "8000", "a", "b"}, "invalid number of jobs '-1': give 0 to 1024"},
        {{"--jobs=many", "-r", "8000", "a", "b"}, "invalid number of jobs 'many': give 0 to 1024"},
        {{"--quality=best", "-r", "8000", "a", "b"}, "invalid quality 'best': give exact or high"},
        {{"--fade=0", "a", "b"},
         "invalid fade '0': give a whole number of milliseconds from 1 to 10000"},
        {{"--fade=10001", "a", "b"},
         "invalid fade '10001': give a whole number of milliseconds from 1 to 10000"},
        {{"--fade=2.5", "a", "b"},
         "invalid fade '2.5': give a whole number of milliseconds from 1 to 10000"},
        {{"--fade=-5", "a", "b"},
         "invalid fade '-5': give a whole number of milliseconds from 1 to 10000"},
        {{"--fade=", "a", "b"},
         "invalid fade '': give a whole number of milliseconds from 1 to 10000"},
        {{"a", "b", "--fade"}, "option '--fade' requires an argument"},
        {{"--remove-dc=yes", "a", "b"}, "option '--remove-dc' doesn't allow an argument"},
        {{"--f", "a", "b"}, "option '--f' is ambiguous; possibilities: '--force' '--fade'"},
        {{"--quality=exact", "--remove-dc", "a", "b"},
         "--remove-dc works in the filter: give --quality high, or no --quality"},
        {{"--fade=5", "--qual", "exact", "a", "b"},
         "--fade works in the filter: give --quality high, or no --quality"},
        // A rate that only another rule takes names the rule that takes it.
        {{"-r", "44100", "a", "b"},
         "44100 is above 23000; --rate-rule=nearest or exact take rates up to 48000"},
        {{"-r", "23001", "a", "b"},
         "23001 is above 23000; --rate-rule=nearest or exact take rates up to 48000"},
        {{"--rate-rule=exact", "-r", "48001", "a", "b"},
         "invalid rate '48001': give a whole number from 4000 to 48000"},
        {{"--rate-rule=nearest", "-r", "3999", "a", "b"},
         "invalid rate '3999': give a whole number from 4000 to 48000"},
        {{"--rate-rule=fast", "-r", "8000", "a", "b"},
         "invalid rate rule 'fast': give below, nearest or exact"},
        {{"--time-constant=256", "a", "b"},
         "invalid time constant '256': give a whole number from 0 to 255"},
        {{"--time-constant=165", "-r", "8000", "a", "b"},
         "give --rate or --time-constant, not both"},
        {{"-t", "mp3", "a", "b"}, "invalid type 'mp3': give voc, wav, aiff or flac"},
        {{"--type=WAV", "a", "b"}, "invalid type 'WAV': give voc, wav, aiff or flac"},
        {{"--bits=24", "a", "b"}, "invalid number of bits '24': give 8 or 16"},
        {{"--channels=0", "a", "b"}, "invalid number of channels '0': give 1 or 2"},
        {{"--loop=100", "a", "b"},
         "invalid loop '100': give START-END or START-ENDxCOUNT (sample numbers, or seconds "
         "with a decimal point; COUNT the plays, 1 to 65535, 0 or none for no end)"},
        {{"--loop=1.5-2000", "a", "b"},
         "invalid loop '1.5-2000': give START-END or START-ENDxCOUNT (sample numbers, or "
         "seconds with a decimal point; COUNT the plays, 1 to 65535, 0 or none for no end)"},
        {{"--loop=10-20x65536", "a", "b"},
         "invalid loop '10-20x65536': give START-END or START-ENDxCOUNT (sample numbers, or "
         "seconds with a decimal point; COUNT the plays, 1 to 65535, 0 or none for no end)"},
        {{"--loop=-5-20", "a", "b"},
         "invalid loop '-5-20': give START-END or START-ENDxCOUNT (sample numbers, or seconds "
         "with a decimal point; COUNT the plays, 1 to 65535, 0 or none for no end)"},
        {{"--loop=500-100", "a", "b"},
         "invalid loop '500-100': its end does not come after its start"},
        {{"--loop=1.0-1.0", "a", "b"},
         "invalid loop '1.0-1.0': its end does not come after its start"},
        {{"--marker=1:70000", "a", "b"},
         "invalid marker '1:70000': give POS or POS:NUMBER (POS a sample number, or seconds "
         "with a decimal point; NUMBER 0 to 65535)"},
        {{"--marker=1..5", "a", "b"},
         "invalid marker '1..5': give POS or POS:NUMBER (POS a sample number, or seconds with "
         "a decimal point; NUMBER 0 to 65535)"},
        {{"-r", "8000", "a"}, "give SOURCE and TARGET, or --output-dir DIR"},
        {{"-r", "8000", "-o", "", "a"}, "--output-dir needs a directory"},
        {{"-r", "8000", "-o", "out"}, "no SOURCE given"},
        // The first problem is the one told.
        {{"--frob", "-x", "a"}, "unrecognized option '--frob'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParsedBatchArguments parsed = parseBatchArguments(c.arguments);
        // Not an ASSERT: a row with a wrong result doesn't keep the rows after it from being
        // checked.
        EXPECT_EQ(parsed.command, BatchCommand::UsageError);
        EXPECT_EQ(parsed.error, c.error);
    }
}

// --compat names a reader of the table; it makes voice files, in the bits, channels and
// rates that the reader's form reads, so any option that asks for others is refused.
TEST(BatchOptions, ReadsACompatReaderAndRefusesWhatItsFormDoesNotRead) {
    // Goes through the table itself, so a reader added to it is tested without a change here.
    for (const KnownReader reader : allKnownReaders()) {
        const std::string name = knownReaderName(reader);
        // Four command lines that agree with a reader. In the second, the ".wav" belongs to a
        // source, which doesn't matter; in the third, the target is called b.wav but --type voc
        // makes it a voice file. The fourth adds a rate and uses "-" for both names.
        for (const Words& arguments :
             {Words{"--compat=" + name, "a", "b"}, Words{"--compat", name, "-o", "out", "a.wav"},
              Words{"--compat=" + name, "-t", "voc", "a", "b.wav"},
              Words{"--compat=" + name, "-r", "8000", "-", "-"}}) {
            SCOPED_TRACE(::testing::PrintToString(arguments));
            const ParsedBatchArguments parsed = parseBatchArguments(arguments);
            ASSERT_EQ(parsed.command, BatchCommand::Convert) << parsed.error;
            // compat is an optional; comparing it with a plain reader also fails when it is empty.
            EXPECT_EQ(parsed.options.compat, reader);
        }
    }
    EXPECT_FALSE(parseBatchArguments({"a", "b"}).options.compat.has_value());

    // A reader of the table without each, the first of them; empty where every reader
    // has it (as each reads the stereo it reads in new-format blocks).
    auto anyWithout = [](bool (*has)(const ReaderTargetForm&)) {
        for (const KnownReader reader : allKnownReaders()) {
            // The test is a plain function pointer, so the lambdas passed in can't capture
            // anything.
            if (!has(readerTargetForm(reader))) {
                // Wrapped in std::string to match the return at the end, since a lambda's deduced
                // return type must be the same at every return.
                return std::string(knownReaderName(reader));
            }
        }
        return std::string();
    };
    // For abilities that at least one reader must lack, as the rows below need a name. The check
    // is an EXPECT because an ASSERT can't be used in a function that returns a value.
    auto without = [&](bool (*has)(const ReaderTargetForm&)) {
        const std::string name = anyWithout(has);
        EXPECT_NE(name, "") << "every reader reads it";
        return name;
    };
    // The names for the contradictions are looked up by what a reader lacks and not written out,
    // so the rows stay right when the table's entries change.
    const std::string eightBit =
        without([](const ReaderTargetForm& form) { return form.sixteenBit; });
    const std::string mono =
        without([](const ReaderTargetForm& form) { return form.channels > 1; });
    // The condition is false just for a reader that takes two channels but no new-format blocks.
    // Mono readers pass it on purpose: --channels=2 is refused for them with another text, "reads
    // mono sound only". Such a reader may not exist, hence anyWithout and not without.
    const std::string noNewStereo =
        anyWithout([](const ReaderTargetForm& form) { return form.channels < 2 || form.newSound; });
    // A reader without exactRate is limited to the rates that a time constant can express, which
    // --rate-rule=exact contradicts.
    const std::string timeConstants =
        without([](const ReaderTargetForm& form) { return form.exactRate; });
    struct Case {
        Words arguments;
        std::string error;
    };
    // A vector and not an array, because one more row may be added below. Readers are matched in
    // their exact case, so 'SoX' is refused although 'sox' is known. The last row has two
    // problems, 24 bits and a target named b.wav, and the bad value is the one told.
    std::vector<Case> cases = {
        {{"--compat=winamp", "a", "b"},
         "invalid reader 'winamp': give one of libsndfile, sox, ffmpeg, sdl-mixer, sdl-sound, "
         "scummvm, allegro"},
        {{"--compat=SoX", "a", "b"},
         "invalid reader 'SoX': give one of libsndfile, sox, ffmpeg, sdl-mixer, sdl-sound, "
         "scummvm, allegro"},
        {{"a", "b", "--compat"}, "option '--compat' requires an argument"},
        {{"--c=sox", "a", "b"},
         "option '--c' is ambiguous; possibilities: '--channels' '--compat'"},
        {{"--compat=sox", "-t", "wav", "a", "b"}, "--compat=sox makes voice files, not --type wav"},
        {{"--compat=sox", "-o", "out", "--type=flac", "a"},
         "--compat=sox makes voice files, not --type flac"},
        {{"--compat=sox", "a", "b.aiff"},
         "--compat=sox makes voice files; 'b.aiff' names a file of type aiff (with --type voc "
         "any name is a voice file)"},
        {{"--compat=" + eightBit, "--bits=16", "a", "b"},
         "--bits=16 contradicts --compat=" + eightBit + ": " + eightBit +
             " reads 8-bit sound only"},
        {{"--compat=" + mono, "--channels=2", "a", "b"},
         "--channels=2 contradicts --compat=" + mono + ": " + mono + " reads mono sound only"},
        {{"--compat=" + timeConstants, "--rate-rule=exact", "-r", "8000", "a", "b"},
         "--rate-rule=exact contradicts --compat=" + timeConstants + ": " + timeConstants +
             " takes rates of time constants only"},
        // The options' own problems come first.
        {{"--compat=sox", "--bits=24", "a", "b.wav"}, "invalid number of bits '24': give 8 or 16"},
    };
    // With no such reader the name is empty, and "--compat=" would be refused as an invalid reader
    // instead, so the row is left out.
    if (!noNewStereo.empty()) {
        cases.push_back({{"--channels=2", "--compat=" + noNewStereo, "a", "b"},
                         "--channels=2 contradicts --compat=" + noNewStereo + ": " + noNewStereo +
                             " reads no new-format block (type 9), which a stereo target is"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParsedBatchArguments parsed = parseBatchArguments(c.arguments);
        EXPECT_EQ(parsed.command, BatchCommand::UsageError);
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(BatchOptions, HelpAndVersionAnswerInEveryForm) {
    // Help is found inside a bundle ("-vh"), from an abbreviation and after an unknown option. The
    // last row marks the limit: behind "--" the word --help is a source's name, and with b as its
    // target the line is an ordinary conversion.
    const std::pair<Words, BatchCommand> cases[] = {
        {{"-h"}, BatchCommand::Help},
        {{"--he"}, BatchCommand::Help},
        {{"-vh", "a"}, BatchCommand::Help},
        {{"--frobnicate", "--help"}, BatchCommand::Help},
        {{"--vers"}, BatchCommand::Version},
        {{"-r", "1", "--version"}, BatchCommand::Version},
        {{"-r", "8000", "--", "--help", "b"}, BatchCommand::Convert},  // a file named --help
    };
    for (const auto& [arguments, command] : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_EQ(parseBatchArguments(arguments).command, command);
    }
}

TEST(BatchOptions, PlacesTargetsInTheOutputDirectory) {
    // The source's own directories are dropped, so sources with the same file name in different
    // directories get the same target path.
    EXPECT_EQ(targetInDirectory("out", "a/b/SONG.VOC"), "out/SONG.VOC");
    // A directory that already ends in a slash gets no second one.
    EXPECT_EQ(targetInDirectory("out/", "SONG.VOC"), "out/SONG.VOC");
    EXPECT_EQ(targetInDirectory("/tmp/x", "/abs/path/s.voc"), "/tmp/x/s.voc");
    // Without a third argument the target is a voice file, so the ending changes from .wav to
    // .voc.
    EXPECT_EQ(targetInDirectory("out", "in/song.wav"), "out/song.voc");
    EXPECT_EQ(targetInDirectory("out", "in/SONG.AIFF"), "out/SONG.VOC");
}

// A target's name takes its type's ending, in the case of the source's name, unless it
// has one of that type already.
TEST(TargetFileName, TakesTheSourcesNameWithTheTypesEnding) {
    // A source's name, the type asked for and the file name that must come out.
    struct Case {
        const char* name;
        TargetType type;
        const char* expected;
    };
    // The case comes from the name before the ending, not from the ending: "SONG.wav" gives
    // "SONG.VOC". A mixed name or one without letters takes small letters, as in "Song.voc" and
    // "123.voc". Just the last ending is replaced, so "take.1.aiff" keeps its ".1", and the dot
    // that begins ".hidden" starts no ending. A name that already fits is left as it is,
    // "Song.Voc" included, and .aif and .aifc fit AIFF as well as .aiff does.
    const Case cases[] = {
        {"song.voc", TargetType::Voc, "song.voc"},
        {"SONG.VOC", TargetType::Voc, "SONG.VOC"},
        {"Song.Voc", TargetType::Voc, "Song.Voc"},
        {"song.wav", TargetType::Voc, "song.voc"},
        {"SONG.WAV", TargetType::Voc, "SONG.VOC"},
        {"SONG.wav", TargetType::Voc, "SONG.VOC"},
        {"Song.flac", TargetType::Voc, "Song.voc"},
        {"take.1.aiff", TargetType::Voc, "take.1.voc"},
        {"README", TargetType::Voc, "README.VOC"},
        {"noise", TargetType::Voc, "noise.voc"},
        {".hidden", TargetType::Voc, ".hidden.voc"},
        {"123.wav", TargetType::Voc, "123.voc"},
        {"a.b.VOC", TargetType::Voc, "a.b.VOC"},
        {"song.voc", TargetType::Wav, "song.wav"},
        {"SONG.VOC", TargetType::Wav, "SONG.WAV"},
        {"song.WAV", TargetType::Wav, "song.WAV"},
        {"song.voc", TargetType::Aiff, "song.aiff"},
        {"song.aif", TargetType::Aiff, "song.aif"},
        {"SONG.AIFC", TargetType::Aiff, "SONG.AIFC"},
        {"DOOR", TargetType::Flac, "DOOR.FLAC"},
        {"door.flac", TargetType::Flac, "door.flac"},
        {"door.flac", TargetType::Wav, "door.wav"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(targetFileName(each.name, each.type), each.expected)
            << each.name << " as " << targetTypeWord(each.type);
    }
    // The type given here reaches the naming rule, so the same source gets .WAV in place of .VOC.
    EXPECT_EQ(targetInDirectory("out", "in/SONG.VOC", TargetType::Wav), "out/SONG.WAV");
    // The same rule for an ending of any kind, as voxthin-info names its pictures.
    const std::pair<const char*, const char*> pictures[] = {
        {"SONG.VOC", "SONG.SVG"}, {"song.wav", "song.svg"},   {"Song.Voc", "Song.svg"},
        {"README", "README.SVG"}, {".hidden", ".hidden.svg"}, {"take.1.aiff", "take.1.svg"},
        {"x.svg", "x.svg"},
    };
    for (const auto& [name, picture] : pictures) {
        // The ending is passed in small letters and raised for names in capitals: "README" becomes
        // "README.SVG". "Song.Voc", kept whole as a voice file, changes here because its ending is
        // of another kind.
        EXPECT_EQ(nameWithEnding(name, ".svg"), picture) << name;
    }
}

// The ending chooses the type in any case; every other name is a voice file's.
TEST(TargetType, IsChosenByTheNamesEnding) {
    // What counts is the last ending of the last path component: "a.wav.voc" is a voice file and
    // "a.voc.wav" a WAV file, while the dot in "dir.wav/a" belongs to the directory. "wav" has no
    // dot and ".wav" nothing before it, so neither has an ending and both fall back to a voice
    // file.
    const std::pair<const char*, TargetType> cases[] = {
        {"a.voc", TargetType::Voc},     {"A.WAV", TargetType::Wav},
        {"a.Wav", TargetType::Wav},     {"a.aif", TargetType::Aiff},
        {"a.AIFF", TargetType::Aiff},   {"a.aifc", TargetType::Aiff},
        {"a.FLAC", TargetType::Flac},   {"a.ogg", TargetType::Voc},
        {"wav", TargetType::Voc},       {".wav", TargetType::Voc},
        {"dir.wav/a", TargetType::Voc}, {"a.wav.voc", TargetType::Voc},
        {"a.voc.wav", TargetType::Wav},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(targetTypeOfName(name), type) << name;
    }
}

}  // namespace
}  // namespace voxthin
