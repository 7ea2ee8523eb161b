/*
 * Checks wildcard matching and the lookup that turns DOS-style names into the spelling found on
 * disk. Matching is tested on plain strings, while the lookup runs on a temporary tree that holds
 * names differing only in case, which needs a file system that tells capitals from small letters.
 * Directory listings go through FaultInjectingSystemCalls, so a test can count them or make them
 * fail.
 */
#include "fileio/dos_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "tests/fileio/fault_injecting_system_calls.h"

namespace voxthin {
namespace {

using testing::FaultInjectingSystemCalls;
using testing::SystemCall;
using testing::TempDir;
using testing::writeBytes;

struct MatchCase {
    const char* pattern;
    const char* name;
    bool expected;
};

TEST(Wildcards, MatchTheWholeNameIgnoringCase) {
    // A star may match nothing, as in "**.VOC", but a question mark needs exactly one character,
    // so "S?NG.VOC" rejects "SNG.VOC". In "a*a" the single letter of "a" cannot serve as both
    // ends.
    const MatchCase cases[] = {
        {"*.VOC", "song.voc", true},
        {"*.VOC", "song.wav", false},
        {"S?NG.VOC", "SONG.VOC", true},
        {"S?NG.VOC", "SNG.VOC", false},
        {"*", "", true},
        {"?", "", false},
        {"*", "anything", true},
        {"A*B*C", "AxxBxxBxC", true},
        {"A*B*C", "AxxBxxBx", false},
        {"**.VOC", "x.voc", true},
        {"SONG", "SONG.VOC", false},
        {"*ONG", "song", true},
        {"?*", "a", true},
        {"a*a", "a", false},
        // A name without an extension matches a pattern ending in ".*".
        {"*.*", "song.voc", true},
        {"*.*", "README", true},
        {"SONG.*", "SONG", true},
        {"SONG.*", "SONGS", false},
        {"S*.*", "TUNE", false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(matchesWildcards(c.pattern, c.name), c.expected)
            << c.pattern << " against " << c.name;
    }
}

class DosNamesTest : public ::testing::Test {
  protected:
    // Three spellings of mixed.voc and two of sub2 make the lookup choose. The directories come
    // first because the files are written into them.
    void SetUp() override {
        std::filesystem::create_directories(dir.file("sub/deep"));
        std::filesystem::create_directory(dir.file("Sub2"));
        std::filesystem::create_directory(dir.file("SUB2"));
        for (const char* name : {"foo.voc", "Mixed.Voc", "MIXED.voc", "mixed.voc", "sub/Foo.voc",
                                 "sub/deep/x.voc", "SUB2/in.voc"}) {
            writeBytes(dir.file(name), {1});
        }
    }
    TempDir dir;
};

struct ResolveCase {
    const char* given;     // relative to the temporary directory
    const char* expected;  // the same
};

TEST_F(DosNamesTest, LooksUpEachComponentWithoutRegardToCase) {
    // Capitals sort before small letters in byte order, so among MIXED.voc, Mixed.Voc and
    // mixed.voc the first is MIXED.voc ('I' is 0x49, 'i' is 0x69).
    const ResolveCase cases[] = {
        {"FOO.VOC", "foo.voc"},
        {"foo.voc", "foo.voc"},
        {"mixed.voc", "mixed.voc"},  // exact entries win
        {"MIXED.VOC", "MIXED.voc"},  // else the first in byte order
        {"SUB/FOO.VOC", "sub/Foo.voc"},
        {"SUB/DEEP/X.VOC", "sub/deep/x.voc"},
        {"SUB/NEW.VOC", "sub/NEW.VOC"},  // a new final component stays as given
        {"NODIR/NEW.VOC", "NODIR/NEW.VOC"},
        {"SUB/./DEEP/../FOO.VOC", "sub/./deep/../Foo.voc"},
        {"SUB//FOO.VOC", "sub//Foo.voc"},
        {"sub2/IN.VOC", "SUB2/in.voc"},  // of SUB2 and Sub2, SUB2 comes first
        {"*.VOC", "*.VOC"},              // no wildcard expansion
    };
    FaultInjectingSystemCalls calls;
    const std::string root = dir.path().string() + "/";
    for (const ResolveCase& c : cases) {
        const ResolvedName resolved = resolveDosName(calls, root + c.given);
        EXPECT_EQ(resolved.path, root + c.expected) << c.given;
        // A directory that does not exist, such as NODIR, does not count as a listing error.
        EXPECT_EQ(resolved.listError, 0) << c.given;
    }
}

TEST_F(DosNamesTest, RelativeNamesStartInTheCurrentDirectory) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    FaultInjectingSystemCalls calls;
    const std::string resolved = resolveDosName(calls, "SUB/FOO.VOC").path;
    // The current directory belongs to the whole process, so it is put back before the check and
    // before the temporary directory goes away.
    std::filesystem::current_path(before);
    EXPECT_EQ(resolved, "sub/Foo.voc");
}

TEST_F(DosNamesTest, HostNamesAreLeftAlone) {
    FaultInjectingSystemCalls calls;
    EXPECT_EQ(hostPathFor(calls, NameRules::HostNames, dir.file("FOO.VOC")), dir.file("FOO.VOC"));
    // No directory was listed, so host names skip the lookup altogether and are not merely looked
    // up and found unchanged.
    EXPECT_EQ(calls.callCount(SystemCall::ReadDirectory), 0);
    EXPECT_EQ(hostPathFor(calls, NameRules::DosNames, dir.file("FOO.VOC")), dir.file("foo.voc"));
}

TEST_F(DosNamesTest, AnUnreadableDirectoryIsReported) {
    FaultInjectingSystemCalls calls;
    // From the first listing on, each one fails, so foo.voc cannot be found: the name stays as
    // given and the cause comes back in listError.
    calls.failCallsFrom(SystemCall::ReadDirectory, 1, EACCES);
    const ResolvedName resolved = resolveDosName(calls, dir.file("FOO.VOC"));
    EXPECT_EQ(resolved.path, dir.file("FOO.VOC"));
    EXPECT_EQ(resolved.listError, EACCES);
}

}  // namespace
}  // namespace voxthin
