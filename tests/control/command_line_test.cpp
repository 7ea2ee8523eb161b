/*
 * Checks how the program's arguments become a source and a target name, step by step and then as a
 * whole. Arguments are joined into one tail, the tail is cut and put in capitals, and its first
 * two words are taken; readCommandLine is then run on raw tails against real files, where the
 * source must exist and the usage may be printed. Requests for help or the version are tested
 * apart from this path, since they are read from the separate arguments.
 */
#include "control/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

namespace voxthin {
namespace {

using testing::TempDir;

TEST(CommandLine, NormalisesTheTail) {
    struct Case {
        std::string raw;
        std::string expected;
    };
    // Leading spaces are dropped but inner ones stay for the splitter to deal with. The row with a
    // NUL gives its length of 5, because a string built from the bare literal would already end
    // after "ab".
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"  a.voc   b.voc", "A.VOC   B.VOC"},
        {"\ta.voc", "\tA.VOC"},                // a leading tab stays
        {"a.voc  ", "A.VOC  "},                // trailing blanks stay
        {"song.voc\rjunk", "SONG.VOC"},        // the tail ends at CR
        {std::string("ab\0cd", 5), "AB"},      // or at NUL
        {"\xe9t\xe9 1-z_", "\xe9T\xe9 1-Z_"},  // only a-z change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(normaliseCommandTail(c.raw), c.expected);
    }
}

TEST(CommandLine, SplitsAtMostTwoWords) {
    struct Case {
        std::string line;
        std::string word1;
        std::string word2;
    };
    // A word starting with "/" in slot 1 is overwritten by the next word, as long as there is one:
    // "/X /Y A" goes from "/X" to "/Y" to "A" and leaves slot 2 empty, while a lone "/X" has
    // nothing to replace it. Words after the second are dropped.
    const Case cases[] = {
        {"", "", ""},
        {"A.VOC   B.VOC", "A.VOC", "B.VOC"},
        {"A.VOC B.VOC D.VOC", "A.VOC", "B.VOC"},
        {"/X A.VOC B.VOC", "A.VOC", "B.VOC"},  // a switch in slot 1 gives way
        {"A.VOC /X B.VOC", "A.VOC", "/X"},     // but not in slot 2
        {"A.VOC /X", "A.VOC", "/X"},
        {"/X", "/X", ""},  // a last "/" word stays
        {"/X /Y A", "A", ""},
        {"A.VOC\tB.VOC", "A.VOC", "B.VOC"},
        {"A/B C", "A/B", "C"},  // "/" inside a word does not split
        {"  A  ", "A", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CommandWords words = splitCommandWords(c.line);
        EXPECT_EQ(words.word1, c.word1);
        EXPECT_EQ(words.word2, c.word2);
    }
}

// Arguments are joined by one space without quoting, so "a b" and "c" can no longer be told from
// three separate words.
TEST(CommandLine, JoinsArgumentsIntoATail) {
    EXPECT_EQ(commandTailFromArguments({}), "");
    EXPECT_EQ(commandTailFromArguments({"a b", "c"}), "a b c");
}

TEST(CommandLine, AnswersHelpAndVersionBeforeTheTerminal) {
    using Words = std::vector<std::string>;
    // An option counts only when a whole argument matches it exactly, in small letters and at any
    // place. A "?" in any argument cancels the request, even beside a valid "--help".
    const std::pair<Words, InformationRequest> cases[] = {
        {{}, InformationRequest::None},
        {{"--help"}, InformationRequest::Help},
        {{"--version"}, InformationRequest::Version},
        {{"SONG", "--help"}, InformationRequest::Help},
        {{"--version", "--help"}, InformationRequest::Version},  // the first one asked
        {{"--HELP"}, InformationRequest::None},  // typed in capitals: a name, as DOS has it
        {{"--hel"}, InformationRequest::None},
        {{"-h"}, InformationRequest::None},
        {{"--help", "?"}, InformationRequest::None},  // "?" shows the usage as it always did
        {{"--version?"}, InformationRequest::None},
        {{"SONG.VOC", "OUT.VOC"}, InformationRequest::None},
    };
    for (const auto& [arguments, request] : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_EQ(informationRequest(arguments), request);
    }
}

// Runs each test inside its own temporary directory, since the tails hold relative names. The
// working directory belongs to the whole process, so it has to be put back.
class CommandLineFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved before the change, or TearDown would have nowhere to return to.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        for (const char* name : {"A.VOC", "SONG.VOC", "SOUNDS.VOC"}) {
            testing::writeBytes(name, {1, 2, 3});
        }
        // Shares its stem with SOUNDS.VOC, so the tail "SOUNDS" shows that a directory is passed
        // over and the retry finds the file.
        std::filesystem::create_directory("SOUNDS");
        std::filesystem::create_directory("DIR.VOC");
    }
    // Runs before the members are destroyed, so the process has left the directory by the time
    // dir_ goes.
    void TearDown() override { std::filesystem::current_path(previous_); }

    // Collects in printed_ what readCommandLine writes, up to 255 bytes. The rewind is required
    // between writing and reading the same stream.
    CommandLineResult read(const std::string& tail) {
        std::FILE* out = std::tmpfile();
        CommandLineResult result = readCommandLine(tail, files_, out);
        std::rewind(out);
        char buffer[256] = {};
        const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
        printed_.assign(buffer, n);
        std::fclose(out);
        return result;
    }

    TempDir dir_;
    std::filesystem::path previous_;
    HostFiles files_{NameRules::DosNames};
    std::string printed_;
};

TEST_F(CommandLineFiles, TakesTheSourceAndTargetNames) {
    struct Case {
        std::string tail;
        std::string source;
        std::string target;
    };
    // Only the source is looked up. A missing one comes back empty without disturbing the target,
    // and a target such as "/X" or OUT.VOC is taken although no such file exists.
    const Case cases[] = {
        {"", "", ""},
        {"     ", "", ""},
        {"  a.voc   b.voc", "A.VOC", "B.VOC"},
        {"A.VOC B.VOC D.VOC", "A.VOC", "B.VOC"},
        {"/X A.VOC B.VOC", "A.VOC", "B.VOC"},
        {"A.VOC /X B.VOC", "A.VOC", "/X"},
        {"A.VOC\tB.VOC", "A.VOC", "B.VOC"},
        {"SONG OUT.VOC", "SONG.VOC", "OUT.VOC"},  // the ".VOC" retry
        {"song", "SONG.VOC", ""},
        {"SONG.WAV", "", ""},          // no retry for a name with "."
        {"SOUNDS", "SOUNDS.VOC", ""},  // a directory is not a source
        {"DIR.VOC", "", ""},
        {"MISSING OUT.VOC", "", "OUT.VOC"},
        {"./SONG", "", ""},  // a "." anywhere stops the retry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        const CommandLineResult result = read(c.tail);
        EXPECT_FALSE(result.usageShown);
        EXPECT_EQ(result.sourceName, c.source);
        EXPECT_EQ(result.targetName, c.target);
        // A source that is not found is not reported here either; the empty name is the only sign.
        EXPECT_EQ(printed_, "");
    }
}

TEST_F(CommandLineFiles, AQuestionMarkAnywhereShowsTheUsage) {
    // The last tail has its "?" in a third word, which would otherwise be dropped, so the search
    // must cover the whole tail before it is split.
    for (const char* tail : {"?", "/?", "FILE?.VOC", "A.VOC B?", "A.VOC B.VOC C?"}) {
        SCOPED_TRACE(tail);
        const CommandLineResult result = read(tail);
        EXPECT_TRUE(result.usageShown);
        // Names are left empty even where A.VOC exists, so a caller cannot go on with half a
        // command line.
        EXPECT_EQ(result.sourceName, "");
        EXPECT_EQ(result.targetName, "");
        EXPECT_EQ(printed_, "Usage: VOXTHIN [SourceFile.VOC ] [TargetFile.VOC]\n\n\n");
    }
}

}  // namespace
}  // namespace voxthin
