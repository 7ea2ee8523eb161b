#include "fileio/name_matching.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "temp_dir.h"
#include "tests/fileio/fault_injecting_system_calls.h"

namespace voxthin {
namespace {

using testing::FaultInjectingSystemCalls;
using testing::SystemCall;
using testing::TempDir;
using testing::writeBytes;

constexpr long Ext4 = 0xEF53;
constexpr long Fuse = 0x65735546;

struct MatchingCase {
    long type;
    const char* mountType;
    bool casefold;
    NameMatching expected;
};

TEST(NameMatching, TheFileSystemDecides) {
    const MatchingCase cases[] = {
        {Ext4, "ext4", false, NameMatching::Exact},
        {Ext4, "ext4", true, NameMatching::UnicodeCase},
        {0xF2F52010, "f2fs", true, NameMatching::UnicodeCase},
        {TMPFS_MAGIC, "tmpfs", false, NameMatching::Exact},
        {MSDOS_SUPER_MAGIC, "vfat", false, NameMatching::AsciiCase},
        {0x2011BAB0, "exfat", false, NameMatching::UnicodeCase},
        {static_cast<long>(0xFF534D42), "cifs", false, NameMatching::UnicodeCase},
        {static_cast<long>(0xFE534D42), "smb3", false, NameMatching::UnicodeCase},
        {Fuse, "fuse.fusefat", false, NameMatching::AsciiCase},
        {Fuse, "fuseblk.exfat", false, NameMatching::UnicodeCase},
        {Fuse, "fuse.sshfs", false, NameMatching::Exact},
        {Fuse, "fuseblk", false, NameMatching::Exact},
        {Fuse, "", false, NameMatching::Exact},
        {Fuse, "fusefat", false, NameMatching::Exact},  // no driver named after "fuse."
    };
    for (const MatchingCase& c : cases) {
        EXPECT_EQ(nameMatchingFor({c.type, c.mountType, c.casefold}), c.expected)
            << std::hex << c.type << " " << c.mountType << " casefold " << c.casefold;
    }
}

struct FoldCase {
    const char* a;
    const char* b;
    NameMatching matching;
    bool same;
};

TEST(NameMatching, NamesMatchAsTheirFileSystemFoldsThem) {
    const FoldCase cases[] = {
        {"song.voc", "SONG.VOC", NameMatching::Exact, false},
        {"song.voc", "song.voc", NameMatching::Exact, true},
        {"song.voc", "SONG.VOC", NameMatching::AsciiCase, true},
        {"Dir/In.Voc", "dir/IN.VOC", NameMatching::AsciiCase, true},
        {"song1.voc", "song2.voc", NameMatching::AsciiCase, false},
        {"[x]@.voc", "[X]@.VOC", NameMatching::AsciiCase, true},
        {"`{", "@[", NameMatching::AsciiCase, false},  // the bytes beside the letters
        {"\xc3\xa9.voc", "\xc3\x89.VOC", NameMatching::AsciiCase, false},  // e acute
        {"\xc3\xa9.voc", "\xc3\x89.VOC", NameMatching::UnicodeCase, true},
        {"\xce\xb1\xcf\x89", "\xce\x91\xce\xa9", NameMatching::UnicodeCase, true},  // Greek
        {"\xd0\xb6", "\xd0\x96", NameMatching::UnicodeCase, true},                  // Cyrillic
        {"\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5", NameMatching::UnicodeCase, true},  // 4 bytes
        {"a\xff", "A\xff", NameMatching::UnicodeCase, true},  // no UTF-8: kept, rest folded
        {"\xff", "\xfe", NameMatching::UnicodeCase, false},
        {"\xc0\xaf", "/", NameMatching::UnicodeCase, false},     // an overlong form is no "/"
        {"\xc3", "\xc3\x89", NameMatching::UnicodeCase, false},  // cut short
        {"", "", NameMatching::UnicodeCase, true},
    };
    for (const FoldCase& c : cases) {
        EXPECT_EQ(foldedName(c.a, c.matching) == foldedName(c.b, c.matching), c.same)
            << c.a << " and " << c.b << " under " << static_cast<int>(c.matching);
    }
}

// Of the names of one directory, each is the entry of the first that matches it.
TEST(NameMatching, EachNameIsTheEntryOfTheFirstThatMatchesIt) {
    const std::vector<std::string> names = {"a.svg", "B.SVG", "A.SVG", "b.svg", "a.svg", "c"};
    EXPECT_EQ(firstOfEachEntry(names, NameMatching::Exact),
              (std::vector<std::size_t>{0, 1, 2, 3, 0, 5}));
    EXPECT_EQ(firstOfEachEntry(names, NameMatching::AsciiCase),
              (std::vector<std::size_t>{0, 1, 0, 1, 0, 5}));
    EXPECT_TRUE(firstOfEachEntry({}, NameMatching::UnicodeCase).empty());
}

class OpenDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        directory = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(directory, 0);
    }
    void TearDown() override { ::close(directory); }

    // The entry `name` of the directory against the file `opened` holds open.
    bool entryIsFile(SystemCalls& calls, const std::string& name, const std::string& opened) {
        struct stat found {};
        EXPECT_EQ(::stat(dir.file(name).c_str(), &found), 0);
        const int fd = ::open(dir.file(opened).c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        struct stat info {};
        EXPECT_EQ(::fstat(fd, &info), 0);
        const bool same = entryIsOpenFile(calls, directory, name, found, fd, info);
        ::close(fd);
        return same;
    }

    TempDir dir;
    int directory = -1;
};

TEST_F(OpenDirectory, AskedOfTheHostAndExactWhereItCannotTell) {
    FaultInjectingSystemCalls calls;
    // The test's own directory is on a file system that matches names exactly.
    ASSERT_EQ(nameMatchingOf(calls, directory), NameMatching::Exact);
    calls.pretendFileSystem(MSDOS_SUPER_MAGIC);
    EXPECT_EQ(nameMatchingOf(calls, directory), NameMatching::AsciiCase);
    calls.failCall(SystemCall::Fstatfs, 1, EIO);
    EXPECT_EQ(nameMatchingOf(calls, directory), NameMatching::Exact);
    // A FUSE file system is named by the mount table, which names no FUSE mount here.
    calls.pretendFileSystem(Fuse);
    EXPECT_EQ(nameMatchingOf(calls, directory), NameMatching::Exact);
}

// Two files that differ only in case are one on a volume that takes names in any case
// as one, and the same file by any link is one everywhere.
TEST_F(OpenDirectory, AnEntryIsTheOpenFileByInodeOrByFoldedPath) {
    writeBytes(dir.file("SONG.VOC"), {1});
    writeBytes(dir.file("song.voc"), {2});
    writeBytes(dir.file("other.voc"), {3});
    ASSERT_EQ(::link(dir.file("SONG.VOC").c_str(), dir.file("linked.voc").c_str()), 0);
    FaultInjectingSystemCalls calls;
    EXPECT_FALSE(entryIsFile(calls, "song.voc", "SONG.VOC"));
    EXPECT_TRUE(entryIsFile(calls, "linked.voc", "SONG.VOC"));
    calls.pretendFileSystem(MSDOS_SUPER_MAGIC);
    EXPECT_TRUE(entryIsFile(calls, "song.voc", "SONG.VOC"));
    EXPECT_TRUE(entryIsFile(calls, "linked.voc", "SONG.VOC"));
    EXPECT_FALSE(entryIsFile(calls, "other.voc", "SONG.VOC"));
    // Where the descriptors' paths cannot be read, only the inode tells.
    calls.failCallsFrom(SystemCall::Readlink, 1, EACCES);
    EXPECT_FALSE(entryIsFile(calls, "song.voc", "SONG.VOC"));
}

}  // namespace
}  // namespace voxthin
