// Every kind of file a target's name can hold, for the batch converter: what each run
// ends with and what the directory holds afterwards, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "batch/batch_convert.h"
#include "batch/batch_run.h"
#include "target_kinds.h"
#include "temp_dir.h"
#include "tests/convert/reference_resampler.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Snapshot = std::map<std::string, std::string>;

// Builds the text that entrySnapshot is expected to hold for a regular file, so the wording and
// order here must match that helper's exactly. The mode is printed in decimal: 0640 comes out as
// 416 and 04755 as 2541. The bytes are copied as a range, so zero bytes in a voice file do not cut
// the entry short.
std::string fileEntry(const Bytes& bytes, mode_t mode, uid_t owner, gid_t group) {
    return "file owner " + std::to_string(owner) + ":" + std::to_string(group) + " mode " +
           std::to_string(mode) + " bytes " + std::string(bytes.begin(), bytes.end());
}

// Runs the batch converter once for each row of a table, each time in a directory of its own. A
// row prepares the target's name, and its expected directory is the snapshot from before the run
// with the row's own changes applied. Status, message and directory are then compared, so a
// refused target must leave everything as it was.
TEST(BatchTargets, EachKindOfTargetIsReplacedRefusedOrSkippedAndNothingElseChanges) {
    const Bytes voice = makeVocFile(211, makeTestTone(9000));
    // The rate must be the same as options.rate below. One expected result serves all the
    // converting rows, because each of them reads the same song.voc.
    const Bytes converted = testing::referenceTarget(voice, 11000.0f);
    const uid_t me = geteuid();
    const gid_t myGroup = getegid();
    // Expected of a target whose name was free before the run. Rows that replace a file expect the
    // old file's mode instead.
    const mode_t fresh = testing::newFileMode();
    // The rows fill these fields by position, so a new field belongs at the end with a default, as
    // needsRoot has, or every row must change.
    struct Case {
        const char* what;
        std::function<void(const testing::TempDir&)> make;  // besides song.voc
        std::string source;
        std::string target;
        // Called after the rate, source and target are set, so a row adds only its own flags.
        std::function<void(BatchOptions&)> options;
        int status;
        // Edits the snapshot taken before the run: a row states only what differs afterwards, and
        // the source needs no mention.
        std::function<void(Snapshot&)> changes;
        const char* message;  // a part of the one line said, "" for none
        // Set for rows that give a file to another owner or make a device node, which an ordinary
        // user may not do.
        bool needsRoot = false;
    };
    const auto none = [](BatchOptions&) {};
    const auto unchanged = [](Snapshot&) {};
    const Case cases[] = {
        {"a new target", [](auto&) {}, "song.voc", "new.voc", none, 0,
         [&](Snapshot& s) { s["new.voc"] = fileEntry(converted, fresh, me, myGroup); }, ""},
        {"a regular file of another owner, mode 0640",
         [](auto& d) {
             testing::makeFile(d.file("out.voc"), "old", 0640, testing::OtherOwner,
                               testing::OtherGroup);
         },
         "song.voc", "out.voc", none, 0,
         [&](Snapshot& s) {
             // Only the bytes are new: owner, group and mode are those of the file replaced.
             s["out.voc"] = fileEntry(converted, 0640, testing::OtherOwner, testing::OtherGroup);
         },
         "", true},
        // The set-user-ID, set-group-ID and sticky bits of a replaced file are its mode too.
        {"a file of mode 04755",
         [](auto& d) { testing::makeFile(d.file("suid.voc"), "old", 04755); }, "song.voc",
         "suid.voc", none, 0,
         [&](Snapshot& s) { s["suid.voc"] = fileEntry(converted, 04755, me, myGroup); }, ""},
        {"a file of mode 02755",
         [](auto& d) { testing::makeFile(d.file("sgid.voc"), "old", 02755); }, "song.voc",
         "sgid.voc", none, 0,
         [&](Snapshot& s) { s["sgid.voc"] = fileEntry(converted, 02755, me, myGroup); }, ""},
        {"a file of mode 01777",
         [](auto& d) { testing::makeFile(d.file("sticky.voc"), "old", 01777); }, "song.voc",
         "sticky.voc", none, 0,
         [&](Snapshot& s) { s["sticky.voc"] = fileEntry(converted, 01777, me, myGroup); }, ""},
        {"a file without write permission",
         [](auto& d) { testing::makeFile(d.file("ro.voc"), "old", 0444); }, "song.voc", "ro.voc",
         none, 1, unchanged, "cannot be replaced without --force: Permission denied"},
        {"a file without write permission, with --force",
         [](auto& d) { testing::makeFile(d.file("ro.voc"), "old", 0444); }, "song.voc", "ro.voc",
         [](BatchOptions& o) { o.force = true; }, 0,
         [&](Snapshot& s) { s["ro.voc"] = fileEntry(converted, 0444, me, myGroup); }, ""},
        {"an existing file with --no-clobber",
         [](auto& d) { testing::makeFile(d.file("out.voc"), "old", 0644); }, "song.voc", "out.voc",
         [](BatchOptions& o) { o.noClobber = true; }, 0, unchanged, "skipped (--no-clobber)"},
        {"a link to a file",
         [](auto& d) {
             // The mode 0600 reappears in the expected entry of l.voc: the link becomes a regular
             // file with its destination's mode, while dest.voc keeps its text.
             testing::makeFile(d.file("dest.voc"), "destination", 0600);
             // The link text is relative, so it resolves in the link's own directory, not in the
             // one the test was started from.
             fs::create_symlink("dest.voc", d.file("l.voc"));
         },
         "song.voc", "l.voc", none, 0,
         [&](Snapshot& s) { s["l.voc"] = fileEntry(converted, 0600, me, myGroup); }, ""},
        {"a dangling link", [](auto& d) { fs::create_symlink("nowhere.voc", d.file("dl.voc")); },
         "song.voc", "dl.voc", none, 1, unchanged, "symbolic link to nothing"},
        {"a link to a directory",
         [](auto& d) {
             // Both the directory and the link to it must still be there after the refusal.
             fs::create_directory(d.file("sub"));
             fs::create_symlink("sub", d.file("ld.voc"));
         },
         "song.voc", "ld.voc", none, 1, unchanged, "is a directory"},
        {"a directory", [](auto& d) { fs::create_directory(d.file("dir.voc")); }, "song.voc",
         "dir.voc", none, 1, unchanged, "is a directory"},
        {"a FIFO", [](auto& d) { mkfifo(d.file("f.voc").c_str(), 0600); }, "song.voc", "f.voc",
         none, 1, unchanged, "not a regular file"},
        {"a socket", [](auto& d) { testing::makeSocket(d.file("s.voc")); }, "song.voc", "s.voc",
         none, 1, unchanged, "not a regular file"},
        {"a character device",
         [](auto& d) { ASSERT_TRUE(testing::makeCharacterDevice(d.file("dev"))); }, "song.voc",
         "dev", none, 1, unchanged, "not a regular file", true},
        {"case twins: the name is taken as given",
         [](auto& d) {
             // Neither name equals OUT.VOC, so a third file is expected beside these two. This row
             // needs a file system that tells upper from lower case.
             testing::makeFile(d.file("out.voc"), "small letters", 0644);
             testing::makeFile(d.file("Out.voc"), "one capital", 0644);
         },
         "song.voc", "OUT.VOC", none, 0,
         [&](Snapshot& s) { s["OUT.VOC"] = fileEntry(converted, fresh, me, myGroup); }, ""},
        {"a link from the source's name to the target",
         [](auto& d) { fs::create_symlink("song.voc", d.file("b.voc")); }, "b.voc", "song.voc",
         none, 1, unchanged, "is the source itself"},
    };
    // Lives outside the loop because it is asked after the last row whether any were left out.
    testing::RootOnlyRows rootRows;
    for (const Case& c : cases) {
        // needsRoot is tested first, so runs() is asked only about rows that need root.
        if (c.needsRoot && !rootRows.runs(c.what)) {
            continue;
        }
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        testing::makeFile(dir.file("song.voc"), std::string(voice.begin(), voice.end()), 0644);
        c.make(dir);
        // Must come after make and before runBatch: earlier it would miss the row's own files,
        // later it would take the run's result as the expectation.
        Snapshot expected = testing::entrySnapshot(dir.path());
        c.changes(expected);

        BatchOptions options;
        options.rate = 11000;
        options.sources = {dir.file(c.source)};
        options.target = dir.file(c.target);
        c.options(options);
        BatchEnvironment environment;
        environment.messages = std::tmpfile();
        const int status = runBatch(options, environment);
        const std::string messages = testing::takeText(environment.messages);

        EXPECT_EQ(status, c.status) << messages;
        // Silence needs a check of its own, since find("") succeeds in any text and would let a
        // stray message pass.
        if (*c.message == '\0') {
            EXPECT_EQ(messages, "");
        } else {
            EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
            // Exactly one newline: a second message fails the row even when the expected words are
            // there.
            EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
        }
        // Compares the whole directory, so a leftover temporary file or a changed source fails as
        // surely as a wrong target.
        EXPECT_EQ(testing::entrySnapshot(dir.path()), expected);
    }
    // Comes last because GTEST_SKIP returns from the test. Failures already recorded by the rows
    // that ran still make the test fail.
    if (rootRows.anyLeftOut()) {
        GTEST_SKIP() << rootRows.reason();
    }
}

}  // namespace
}  // namespace voxthin
