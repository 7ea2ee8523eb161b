/*
 * Checks how HostFiles finds out what a name refers to, and whether two names reach the same file,
 * on a small tree of files, directories, links and a FIFO. SetUp builds the tree anew for each
 * test, and the tables of names depend on its exact entries, so a new entry can change what a
 * wildcard row expects. Failures are injected below HostFiles and come back as negated errno
 * values.
 */
#include "fileio/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tests/fileio/fault_injecting_system_calls.h"

namespace voxthin {
namespace {

using testing::FaultInjectingSystemCalls;
using testing::readBytes;
using testing::SystemCall;
using testing::TempDir;
using testing::writeBytes;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

class HostFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(dir.file("sub"));
        fs::create_directory(dir.file("sounds"));
        // A directory with a file's extension, so that *.VOC in sub matches both kinds.
        fs::create_directory(dir.file("sub/inner.voc"));
        writeBytes(dir.file("foo.voc"), {1, 2, 3, 4});
        writeBytes(dir.file("sub/Foo.voc"), {5});
        fs::create_symlink(dir.file("foo.voc"), dir.file("link.voc"));
        fs::create_symlink(dir.file("gone.voc"), dir.file("dangling.voc"));
        // If this fails, googletest skips the body of the test.
        ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
    }
    // Joins plain text, which keeps a trailing slash and wildcards exactly as given.
    std::string in(const std::string& name) const { return dir.path().string() + "/" + name; }

    TempDir dir;
};

struct ExistsCase {
    const char* name;  // relative to the temporary directory
    // 1 for a file, 2 for a directory, 0 for neither; a failed test gives a negated errno.
    std::int16_t expected;
};

TEST_F(HostFilesTest, ExistenceOfDosNamesAndWildcards) {
    const ExistsCase cases[] = {
        {"FOO.VOC", 1},
        {"SUB", 2},
        {"SOUNDS", 2},
        {"MISSING.VOC", 0},
        {"NODIR/FOO.VOC", 0},
        {"FOO.VOC/X", 0},
        {"LINK.VOC", 1},
        {"DANGLING.VOC", 0},
        {"PIPE", 0},
        {"*.VOC", 1},
        {"?OO.VOC", 1},
        {"S*", 2},
        {"*.XYZ", 0},
        {"SUB/*.VOC", 1},
        {"SUB/INNER.*", 2},
        {"NODIR/*", 0},
        {"P*", 0},
        {"*", 1},
        {"SUB/", 2},
    };
    HostFiles host(NameRules::DosNames);
    for (const ExistsCase& c : cases) {
        EXPECT_EQ(host.fileExists(in(c.name)), c.expected) << c.name;
    }
}

TEST_F(HostFilesTest, ExistenceOfHostNamesIsExact) {
    // With host names the asterisk is an ordinary character, and no file is called *.voc.
    const ExistsCase cases[] = {{"foo.voc", 1}, {"FOO.VOC", 0}, {"sub", 2}, {"*.voc", 0}};
    HostFiles host(NameRules::HostNames);
    for (const ExistsCase& c : cases) {
        EXPECT_EQ(host.fileExists(in(c.name)), c.expected) << c.name;
    }
}

TEST_F(HostFilesTest, LongNamesAreTestedLikeOthers) {
    HostFiles host(NameRules::DosNames);
    EXPECT_EQ(host.fileExists(in(std::string(200, 'L'))), 0);
    // Too long for a single file name on Linux, but a pattern is only compared with the entries
    // and matches none. The 5000 bytes below exceed the limit for a whole path, which is reported
    // as an error.
    EXPECT_EQ(host.fileExists(in(std::string(300, 'L') + "*")), 0);
    EXPECT_EQ(host.fileExists(std::string(5000, 'L')), -ENAMETOOLONG);
}

struct FailingCase {
    const char* name;
    SystemCall failing;
    int error;
};

TEST_F(HostFilesTest, AFailedTestGivesTheNegatedError) {
    const FailingCase cases[] = {
        {"*.VOC", SystemCall::ReadDirectory, EACCES},
        {"FOO.VOC", SystemCall::ReadDirectory, EACCES},  // not there exactly, cannot look
        {"foo.voc", SystemCall::Stat, EIO},
    };
    for (const FailingCase& c : cases) {
        FaultInjectingSystemCalls calls;
        // Fails from the first call on, so the result does not depend on how many calls of that
        // kind are made.
        calls.failCallsFrom(c.failing, 1, c.error);
        HostFiles host(NameRules::DosNames, calls);
        EXPECT_EQ(host.fileExists(in(c.name)), -c.error) << c.name;
    }
}

struct SameCase {
    const char* a;
    const char* b;
    bool expected;
};

TEST_F(HostFilesTest, SameFileThroughLinksAndCase) {
    // A second name for the same inode, which no link resolution could reveal.
    ASSERT_EQ(::link(dir.file("foo.voc").c_str(), dir.file("hard.voc").c_str()), 0);
    // A missing file is not even the same as itself, since there is no file to compare.
    const SameCase cases[] = {
        {"foo.voc", "link.voc", true},         {"FOO.VOC", "HARD.VOC", true},
        {"foo.voc", "sub/Foo.voc", false},     {"foo.voc", "missing.voc", false},
        {"missing.voc", "missing.voc", false}, {"sub/../foo.voc", "foo.voc", true},
    };
    HostFiles host(NameRules::DosNames);
    for (const SameCase& c : cases) {
        EXPECT_EQ(host.sameFile(in(c.a), in(c.b)), c.expected) << c.a << " and " << c.b;
    }
}

}  // namespace
}  // namespace voxthin
