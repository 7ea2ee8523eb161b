// Bad input for the batch converter: every case converts as a voice file should, or ends
// with one clear line and status 1; the source never changes and no stray file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "batch/batch_run.h"
#include "temp_dir.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_format.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// How a case must end: Converts with status 0 and no message, Refused with status 1 and one line
// holding the reason, ConvertsWithWarning with a written target and one line that starts with the
// warning.
enum class Outcome { Converts, Refused, ConvertsOrRefused, ConvertsWithWarning };

// One row of the table. `make` is called by the loop, not when the table is built, so each case
// makes its files in a directory of its own.
struct BadInput {
    const char* what;
    // Makes the source (and what else the case needs) in `dir`; gives source and target.
    std::function<std::pair<std::string, std::string>(const testing::TempDir& dir)> make;
    Outcome outcome;
    const char* reason;  // a part of the refusal, or the start of a conversion's warning
};

// The length counts the ending: named(63) is 59 times n and ".voc". It must not be less than the
// ending's length, or the subtraction wraps round.
std::string named(std::size_t length, const std::string& ending = ".voc") {
    return std::string(length - ending.size(), 'n') + ending;
}

// Writes the source alone. The target is just a name, so it may lie in a directory that is missing
// or locked.
std::pair<std::string, std::string> plain(const testing::TempDir& dir, const std::string& source,
                                          const Bytes& bytes, const std::string& target) {
    testing::writeBytes(dir.file(source), bytes);
    return {dir.file(source), dir.file(target)};
}

// What a file holds, or a mark for what cannot be read as a file.
std::string fingerprint(const std::string& path) {
    struct stat info {};
    // lstat looks at a link itself, so a target link that was replaced by a file, or written
    // through, does not pass as unchanged by its name alone.
    if (lstat(path.c_str(), &info) != 0) {
        return "missing";
    }
    // Only small plain files are read. Opening a FIFO would wait for a writer, /dev/zero never
    // ends and the 2 GiB source would fill memory; for these the mode, size and inode must do, and
    // a new inode shows a file put in the old one's place.
    if (S_ISREG(info.st_mode) && info.st_size < (1 << 20)) {
        const Bytes bytes = testing::readBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    return "mode " + std::to_string(info.st_mode) + " size " + std::to_string(info.st_size) +
           " inode " + std::to_string(info.st_ino);
}

TEST(BatchBadInput, ConvertsOrRefusesClearlyAndLeavesNoStrayFile) {
    const Bytes voice = makeVocFile(211, makeRamp(2000));
    // The samples begin at byte 32, so these two cuts leave none and one of them, while the header
    // still declares 2000.
    const Bytes prefixOnly(voice.begin(), voice.begin() + 32);
    const Bytes oneSample(voice.begin(), voice.begin() + 33);
    const BadInput cases[] = {
        {"empty file", [&](auto& d) { return plain(d, "e.voc", {}, "o.voc"); }, Outcome::Refused,
         "e.voc: is empty"},
        {"1 byte", [&](auto& d) { return plain(d, "s.voc", {'C'}, "o.voc"); }, Outcome::Refused,
         "not a voice file"},
        {"31 bytes",
         [&](auto& d) {
             // One byte short of the whole prefix: refused, where the next case, with all 32
             // bytes, converts.
             return plain(d, "s.voc", Bytes(voice.begin(), voice.begin() + 31), "o.voc");
         },
         Outcome::Refused, "not a voice file"},
        // Cut short, it converts what there is, with one warning of how much there is.
        {"32 bytes: a prefix and no samples",
         [&](auto& d) { return plain(d, "s.voc", prefixOnly, "o.voc"); },
         Outcome::ConvertsWithWarning,
         "warning: ends after 0 of the 2000 samples its header declares"},
        {"33 bytes", [&](auto& d) { return plain(d, "s.voc", oneSample, "o.voc"); },
         Outcome::ConvertsWithWarning,
         "warning: ends after 1 of the 2000 samples its header declares"},
        {"a text file",
         [&](auto& d) {
             // Begins with the same word as a voice file's signature, so a check of the first few
             // letters would not be enough to refuse it.
             const std::string text = "Creative writing is not a voice file\n";
             return plain(d, "t.voc", Bytes(text.begin(), text.end()), "o.voc");
         },
         Outcome::Refused, "not a voice file"},
        {"a directory",
         [&](auto& d) {
             fs::create_directory(d.path() / "dir.voc");
             return std::make_pair(d.file("dir.voc"), d.file("o.voc"));
         },
         Outcome::Refused, "directory"},
        {"a FIFO",
         [&](auto& d) {
             // Nothing ever writes to this FIFO: a converter that opened it for reading in the
             // usual way would hang here rather than fail.
             mkfifo(d.file("fifo.voc").c_str(), 0600);
             return std::make_pair(d.file("fifo.voc"), d.file("o.voc"));
         },
         Outcome::Refused, "not a plain file"},
        {"a device",
         [&](auto& d) { return std::make_pair(std::string("/dev/zero"), d.file("o.voc")); },
         Outcome::Refused, "not a plain file"},
        {"a link to a missing file",
         [&](auto& d) {
             // The link exists but leads nowhere, so the refusal has to come from following it.
             fs::create_symlink(d.file("nowhere.voc"), d.file("link.voc"));
             return std::make_pair(d.file("link.voc"), d.file("o.voc"));
         },
         Outcome::Refused, "No such file"},
        {"a name with a line break and a terminal's escape sequence",
         [&](auto& d) { return std::make_pair(d.file("a\nb\x1b[2J.voc"), d.file("o.voc")); },
         Outcome::Refused, "a\\x0ab\\x1b[2J.voc: No such file"},
        {"a source of 2 GiB",
         [&](auto& d) {
             auto names = plain(d, "big.voc", voice, "o.voc");
             // Grows the file to 2^31 bytes, one more than a signed 32-bit number holds. The added
             // part reads as zeros and, where the file system keeps holes, takes hardly any disk
             // space.
             fs::resize_file(names.first, 2147483648ULL);
             return names;
         },
         Outcome::Refused, "2 GiB"},
        {"a name of 63 characters",
         [&](auto& d) { return plain(d, named(63), voice, named(63, ".out")); }, Outcome::Converts,
         ""},
        {"a name of 64 characters",
         [&](auto& d) { return plain(d, named(64), voice, named(64, ".out")); }, Outcome::Converts,
         ""},
        {"a name of 65 characters",
         [&](auto& d) { return plain(d, named(65), voice, named(65, ".out")); }, Outcome::Converts,
         ""},
        {"names with blanks", [&](auto& d) { return plain(d, "my song.voc", voice, "my out.voc"); },
         Outcome::Converts, ""},
        {"names with a leading -",
         [&](auto& d) { return plain(d, "-song.voc", voice, "-out.voc"); }, Outcome::Converts, ""},
        {"names with UTF-8 characters",
         [&](auto& d) {
             // The literal is in two parts because a hexadecimal escape takes in every hex digit
             // that follows: in one piece, the b and e of "ber" would become part of \xbc.
             return plain(d, "chanson\xc3\xa9.voc", voice,
                          "\xc3\xbc"
                          "ber.voc");
         },
         Outcome::Converts, ""},
        {"a target in a directory that does not exist",
         [&](auto& d) { return plain(d, "s.voc", voice, "missing/o.voc"); }, Outcome::Refused,
         "cannot be written"},
        {"a target in a read-only directory",
         [&](auto& d) {
             fs::create_directory(d.path() / "locked");
             auto names = plain(d, "s.voc", voice, "locked/o.voc");
             // Locked only after everything is made. The source lies outside, so that writing the
             // target is the one step that can be refused.
             chmod(d.file("locked").c_str(), 0555);
             return names;
         },
         // Root writes there all the same.
         geteuid() == 0 ? Outcome::Converts : Outcome::Refused, "cannot be written"},
        {"a target that is the source under another name",
         [&](auto& d) {
             auto names = plain(d, "s.voc", voice, "o.voc");
             // The link's path is relative to its own directory and so leads to the source. The
             // two names differ as text, and comparing them would not show that they are one file.
             fs::create_symlink("./s.voc", d.file("o.voc"));
             return names;
         },
         Outcome::Refused, "source itself"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const auto [source, target] = c.make(dir);
        const std::string sourceBefore = fingerprint(source);
        const std::string targetBefore = fingerprint(target);
        std::vector<fs::path> before;
        // Listed after make() and before the run, so that the case's own files don't count as
        // strays.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            before.push_back(entry.path());
        }

        BatchOptions options;
        options.rate = 11000;
        options.sources = {source};
        options.target = target;
        BatchEnvironment environment;
        environment.messages = std::tmpfile();
        const int status = runBatch(options, environment);
        const std::string messages = testing::takeText(environment.messages);

        EXPECT_EQ(fingerprint(source), sourceBefore);
        std::vector<fs::path> after;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            after.push_back(entry.path());
        }
        if (status == 0) {
            EXPECT_NE(c.outcome, Outcome::Refused) << messages;
            if (c.outcome != Outcome::ConvertsWithWarning) {
                EXPECT_EQ(messages, "");
            } else {
                // rfind from position 0 can match only at the start, so this asks whether the
                // message begins with the program's name, the source and the warning.
                EXPECT_EQ(messages.rfind("voxthin-batch: " + source + ": " + c.reason, 0), 0u)
                    << messages;
                EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
            }
            const Bytes written = testing::readBytes(target);
            // 33 bytes are a prefix, no samples and the terminator. The assertion must come before
            // the accesses below, which would go past the end of a shorter file; when it fails,
            // the remaining cases are not run.
            ASSERT_GE(written.size(), 33u);
            // A block's length counts what follows the length field: all but the 30 bytes up to
            // there and the terminator. A target without samples has 33 bytes and a length of 2,
            // for the rate and coding bytes.
            EXPECT_EQ(readLength24(&written[VocBlockLengthOffset]), written.size() - 31);
            // A block of type 0, a single byte, ends a voice file.
            EXPECT_EQ(written.back(), 0);
            // The target is the one new file allowed; with it taken out, the lists before and
            // after must be equal.
            after.erase(std::remove(after.begin(), after.end(), fs::path(target)), after.end());
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_NE(c.outcome, Outcome::Converts) << messages;
            EXPECT_NE(messages.find(c.reason), std::string::npos) << messages;
            // Also holds for the source with a line break in its name, which must be shown escaped
            // to stay on one line.
            EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
            // A refusal leaves the target as it was: still missing, or still the same link.
            EXPECT_EQ(fingerprint(target), targetBefore);
        }
        // Directory entries come in no fixed order, so both lists are sorted before they are
        // compared.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
        // Makes the locked directory writable again before `dir` goes out of scope. In the other
        // cases there is no such directory, and the call fails without effect.
        chmod(dir.file("locked").c_str(), 0755);
    }
}

}  // namespace
}  // namespace voxthin
