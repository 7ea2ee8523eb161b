#include "control/run_sequence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "control/panel_display.h"
#include "host/cell_screen.h"
#include "screen/screen_layout.h"
#include "target_kinds.h"
#include "temp_dir.h"
#include "tests/convert/reference_resampler.h"
#include "tests/fileio/fault_injecting_system_calls.h"
#include "tests/host/scripted_keys.h"
#include "tests/host/stepping_tick_clock.h"
#include "tests/host/timed_terminal_input.h"
#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_format.h"
#include "voc/voc_reader.h"

// Keys as a terminal sends them, for the run driven through the decoder.
#include "host/input_decoder.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

constexpr std::uint8_t Enter = KeyCharacter::Enter;
constexpr std::uint8_t Escape = KeyCharacter::Escape;
// What the harness's stoppedStatus gives, as 128 + a signal would.
constexpr int StoppedStatus = 143;

class DivisorRecorder final : public Speaker {
  public:
    void toneOn(std::uint16_t divisor) override { divisors.push_back(divisor); }
    void toneOff() override { ++offs; }
    std::vector<std::uint16_t> divisors;
    int offs = 0;
};

// A whole run in this process: an 80 x 25 cell screen, a scripted keyboard, a clock that
// ticks at once, files in a temporary working directory.
class RunHarness {
  public:
    // `input`, when given, is the keyboard instead of keys(); it must outlive the harness.
    explicit RunHarness(KeySource* input = nullptr)
        : input_(input != nullptr ? *input : static_cast<KeySource&>(keys_)) {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
        keys_.whenExhausted([this] {
            // A run that waits for a key the script does not have would never end.
            if (++idlePolls_ > 100000) {
                throw std::runtime_error("the run waits for a key that never comes");
            }
        });
    }
    ~RunHarness() { fs::current_path(previous_); }
    RunHarness(const RunHarness&) = delete;
    RunHarness& operator=(const RunHarness&) = delete;

    std::string path(const std::string& name) const { return dir_.file(name); }
    ScriptedKeys& keys() { return keys_; }
    testing::FaultInjectingSystemCalls& calls() { return calls_; }
    const std::string& errors() const { return err_; }
    int leftFullScreen() const { return leftFullScreen_; }
    const DivisorRecorder& speaker() const { return speaker_; }
    int runIn(const std::string& tail) { return run(tail); }

    int run(const std::string& tail) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        RunDevices devices{kit_, input_, clock_, speaker_, files_, host_, out, err};
        devices.leaveFullScreen = [this] { ++leftFullScreen_; };
        devices.stoppedStatus = [this] {
            ++leftFullScreen_;
            return StoppedStatus;
        };
        const int status = runSequence(tail, job_, devices);
        out_ = testing::takeText(out);
        err_ = testing::takeText(err);
        return status;
    }
    // The screen as text, row by row.
    std::string row(int screenRow) const {
        std::string text;
        for (int column = 0; column < cells_.columns(); ++column) {
            text += static_cast<char>(cells_.cell(column, screenRow - 1).character);
        }
        return text;
    }
    bool screenIsBlank() const {
        for (int r = 0; r < cells_.rows(); ++r) {
            for (int c = 0; c < cells_.columns(); ++c) {
                if (cells_.cell(c, r) != UndrawnCell) {
                    return false;
                }
            }
        }
        return true;
    }
    std::vector<std::string> entries() const { return testing::entryNames(dir_.path()); }
    // After the names: ESC when the form is to come back, else the rate 11000.
    void answerAfterTheForm(bool formComesBack) {
        if (formComesBack) {
            keys_.character(Escape);
        } else {
            keys_.text("11000").character(Enter);
        }
    }

    TempDir dir_;
    fs::path previous_;
    CellScreen cells_{80, 25};
    SteppingTickClock clock_;
    ScriptedKeys keys_;
    KeySource& input_;
    WindowKit kit_{cells_, clock_, input_};
    DivisorRecorder speaker_;
    testing::FaultInjectingSystemCalls calls_;
    FileAccess files_{NameRules::HostNames, calls_};
    HostFiles host_{NameRules::DosNames, calls_};
    ConversionJob job_;
    std::string out_;
    std::string err_;
    int leftFullScreen_ = 0;
    int idlePolls_ = 0;
};

class RunSequence : public ::testing::Test, public RunHarness {};

Bytes expectedTarget(const Bytes& source, float requestedRate) {
    return testing::referenceTarget(source, requestedRate);
}

const std::vector<std::uint16_t> ClosingToneDivisors = {5950, 2975, 1487, 743, 371, 185};

TEST_F(RunSequence, TheTypicalRunWritesTheSamplesThatTheRulesKeep) {
    const Bytes source = makeVocFile(211, makeTestTone(30000));
    writeBytes("SONG.VOC", source);
    keys_.character(Enter).character(Enter).text("11000").character(Enter);

    EXPECT_EQ(run("song out.voc"), 0) << err_;
    EXPECT_EQ(readBytes("OUT.VOC"), expectedTarget(source, 11000.0f));
    EXPECT_EQ(entries(), (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
    EXPECT_EQ(readBytes("SONG.VOC"), source);
    EXPECT_EQ(job_.newTimeConstant, 162);
    EXPECT_EQ(job_.bytesCompleted, static_cast<std::int32_t>(source.size()));
    EXPECT_EQ(speaker_.divisors, ClosingToneDivisors);
    EXPECT_TRUE(screenIsBlank());  // both windows closed again
    EXPECT_EQ(err_, "");
}

TEST_F(RunSequence, TheUsageTextDrawsNothingAndTouchesNoFile) {
    EXPECT_EQ(run("/?"), 0);
    EXPECT_EQ(out_, "Usage: VOXTHIN [SourceFile.VOC ] [TargetFile.VOC]\n\n\n");
    EXPECT_TRUE(screenIsBlank());
    EXPECT_EQ(speaker_.divisors, ClosingToneDivisors);
    EXPECT_TRUE(entries().empty());
}

TEST_F(RunSequence, EscapeInTheFormEndsWithoutTouchingAFile) {
    writeBytes("SONG.VOC", makeVocFile(211, makeRamp(100)));
    writeBytes("OUT.VOC", {1, 2, 3});
    keys_.character(Enter).character(Escape);
    EXPECT_EQ(run("SONG.VOC OUT.VOC"), 0);
    EXPECT_EQ(readBytes("OUT.VOC"), (Bytes{1, 2, 3}));
    EXPECT_EQ(entries(), (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
    EXPECT_EQ(speaker_.divisors, ClosingToneDivisors);
    EXPECT_TRUE(screenIsBlank());
}

TEST_F(RunSequence, AnExistingTargetIsReplaced) {
    const Bytes source = makeVocFile(211, makeRamp(5000));
    writeBytes("SONG.VOC", source);
    writeBytes("OUT.VOC", Bytes(100000, 7));
    keys_.character(Enter).character(Enter).text("8000").character(Enter);
    EXPECT_EQ(run("SONG.VOC OUT.VOC"), 0) << err_;
    EXPECT_EQ(readBytes("OUT.VOC"), expectedTarget(source, 8000.0f));
}

TEST_F(RunSequence, EscapeThenYesKeepsACompleteVoiceFileOfTheFinishedChunks) {
    const Bytes source = makeVocFile(211, makeRamp(20000));
    writeBytes("SONG.VOC", source);
    // ESC right after the rate's Enter stops the first chunk; then keys that do nothing,
    // then y.
    keys_.character(Enter).character(Enter).text("11000").character(Enter).character(Escape);
    keys_.pause().text("xq\r").character(Escape).character('y');
    EXPECT_EQ(run("SONG.VOC OUT.VOC"), 0) << err_;
    const Bytes target = readBytes("OUT.VOC");
    ASSERT_EQ(target.size(), 33u);
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + 27, target.begin()));
    EXPECT_EQ(readLength24(&target[VocBlockLengthOffset]), 2u);
    EXPECT_EQ(target[VocTimeConstantOffset], 162);
    EXPECT_EQ(target[VocPackTypeOffset], source[VocPackTypeOffset]);
    EXPECT_EQ(target[32], 0);
    EXPECT_EQ(job_.bytesCompleted, 32);
}

TEST_F(RunSequence, EscapeThenYesKeepsTheStructureOfASourceOfBlocksInAWellFormedFile) {
    Bytes source = makeVocHeader();
    appendSoundBlock(source, 211, makeRamp(20000));
    appendMarkerBlock(source, 7);
    appendTextBlock(source, "the second part");
    appendSoundBlock(source, 211, makeRamp(20000));
    appendTerminator(source);
    writeBytes("SONG.VOC", source);
    keys_.character(Enter).character(Enter).text("11000").character(Enter).character(Escape);
    keys_.pause().character('y');
    EXPECT_EQ(run("SONG.VOC OUT.VOC"), 0) << err_;
    // The marks that the partial sound never reached follow it, and every length holds.
    const Bytes target = readBytes("OUT.VOC");
    MemoryByteSource bytes(target);
    VocReader reader(bytes);
    std::vector<VocPiece::Kind> kinds;
    VocPiece piece;
    while (reader.next(piece) == VocReader::Step::Piece) {
        kinds.push_back(piece.kind);
    }
    EXPECT_EQ(reader.oddityCount(), 0u);
    EXPECT_EQ(reader.terminatorOffset(), static_cast<std::int64_t>(target.size()) - 1);
    EXPECT_EQ(kinds, (std::vector<VocPiece::Kind>{VocPiece::Kind::Sound, VocPiece::Kind::Marker,
                                                  VocPiece::Kind::Text}));
}

TEST_F(RunSequence, EscapeThenNoDeletesTheTargetAndSaysSo) {
    writeBytes("SONG.VOC", makeVocFile(211, makeRamp(20000)));
    std::string messageLine;
    speaker_.divisors.clear();
    keys_.character(Enter).character(Enter).text("11000").character(Enter).character(Escape);
    keys_.character('n');
    // The notice stands while the tone plays: look at the screen at the tone's first tick.
    clock_ = SteppingTickClock([this, &messageLine] {
        if (messageLine.empty() && !keys_.empty()) {
            return;
        }
        if (messageLine.empty()) {
            messageLine = row(21).substr(37, 19);
        }
    });
    EXPECT_EQ(run("SONG.VOC OUT.VOC"), 0) << err_;
    EXPECT_FALSE(fs::exists("OUT.VOC"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"SONG.VOC"}));
    EXPECT_EQ(messageLine.substr(0, 16), "File Deleted.   ");
}

// Alt with a cursor or function key, as one sequence, and sequences the program does not
// know, as a terminal sends them: neither stops the conversion nor answers the question.
class RunSequenceThroughTheDecoder : public RunSequence {
  protected:
    void terminalSends(std::string_view bytes) {
        for (const InputEvent& event : decodeInput(bytes)) {
            keys_.push(event);
        }
    }
};

// xterm's Alt+Up, rxvt's Alt+Down and Alt+F1, an unknown sequence, the keypad's Enter.
constexpr std::string_view AltSequencesAndUnknownOnes =
    "\033[1;3A\033\033[B\033\033OP\033[99~\033[1;5X\033OM";

TEST_F(RunSequenceThroughTheDecoder, AltSequencesAndUnknownOnesDoNotStopTheConversion) {
    const Bytes source = makeVocFile(211, makeRamp(20000));
    writeBytes("SONG.VOC", source);
    keys_.character(Enter).character(Enter).text("11000").character(Enter);
    terminalSends(AltSequencesAndUnknownOnes);
    EXPECT_EQ(run("SONG.VOC OUT.VOC"), 0) << err_;
    EXPECT_EQ(readBytes("OUT.VOC"), expectedTarget(source, 11000.0f));
    EXPECT_FALSE(job_.aborted);
}

TEST_F(RunSequenceThroughTheDecoder, AltSequencesAndUnknownOnesDoNotAnswerTheQuestion) {
    writeBytes("SONG.VOC", makeVocFile(211, makeRamp(20000)));
    keys_.character(Enter).character(Enter).text("11000").character(Enter).character(Escape);
    terminalSends(AltSequencesAndUnknownOnes);
    keys_.character('n');
    EXPECT_EQ(run("SONG.VOC OUT.VOC"), 0) << err_;
    EXPECT_EQ(entries(), (std::vector<std::string>{"SONG.VOC"}));
    EXPECT_TRUE(keys_.empty());
}

// ESC and the key after it during the conversion, in one read or apart, read through the
// decoder on the terminal's own time: ESC always stops the conversion, and the key after
// it answers the question when it is Y or N, whichever way they came. Until the partial
// target is kept, the old target stays as it was.
TEST(RunSequenceEscapeTiming, NoEscapeIsLostToTheKeyThatFollowsIt) {
    enum class Answer { Keep, Delete };
    struct Write {
        int at;  // milliseconds after the conversion's first look at the keyboard
        std::string bytes;
    };
    struct Case {
        const char* what;
        std::vector<Write> writes;
        Answer answer;
    };
    const Case cases[] = {
        {"ESC+N in one read", {{0, "\033n"}}, Answer::Delete},
        {"ESC, N 30 ms later", {{0, "\033"}, {30, "n"}}, Answer::Delete},
        {"ESC, N 300 ms later", {{0, "\033"}, {300, "N"}}, Answer::Delete},
        {"ESC+Y in one read", {{0, "\033Y"}}, Answer::Keep},
        {"ESC, Y 30 ms later", {{0, "\033"}, {30, "y"}}, Answer::Keep},
        {"ESC, Y 300 ms later", {{0, "\033"}, {300, "y"}}, Answer::Keep},
        // Another character stops the conversion too, and the question waits.
        {"ESC+x in one read, then Y", {{0, "\033x"}, {600, "y"}}, Answer::Keep},
        {"ESC, x 30 ms later, then N", {{0, "\033"}, {30, "x"}, {600, "n"}}, Answer::Delete},
        {"ESC, x 300 ms later, then Y", {{0, "\033"}, {300, "x"}, {600, "y"}}, Answer::Keep},
        // At the question, ESC and Y or N together answer as Y or N alone.
        {"ESC, then ESC+N in one read", {{0, "\033"}, {300, "\033n"}}, Answer::Delete},
        {"ESC, then ESC+Y in one read", {{0, "\033"}, {300, "\033Y"}}, Answer::Keep},
        {"ESC, then Alt sequences, then N",
         {{0, "\033"}, {300, std::string(AltSequencesAndUnknownOnes)}, {600, "N"}},
         Answer::Delete},
    };
    const Bytes source = makeVocFile(211, makeRamp(20000));
    const Bytes oldTarget(5000, 9);
    // ESC at the first look stops the first chunk: a kept target holds the prefix alone.
    Bytes kept(source.begin(), source.begin() + 32);
    writeLength24(&kept[VocBlockLengthOffset], 2);
    kept[VocTimeConstantOffset] = 162;
    kept.push_back(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TimedTerminalInput terminal("\r\r11000\r");
        for (const Write& write : c.writes) {
            terminal.write(std::chrono::milliseconds(write.at), write.bytes);
        }
        RunHarness harness(&terminal);
        writeBytes(harness.path("SONG.VOC"), source);
        writeBytes(harness.path("OUT.VOC"), oldTarget);
        try {
            EXPECT_EQ(harness.runIn("SONG.VOC OUT.VOC"), 0) << harness.errors();
        } catch (const std::runtime_error& stuck) {
            ADD_FAILURE() << stuck.what();
            continue;
        }
        EXPECT_EQ(harness.job_.aborted, 1);
        EXPECT_EQ(harness.job_.bytesCompleted, 32);
        EXPECT_TRUE(terminal.allRead());
        EXPECT_EQ(readBytes(harness.path("OUT.VOC")), c.answer == Answer::Keep ? kept : oldTarget);
        EXPECT_EQ(readBytes(harness.path("SONG.VOC")), source);
        EXPECT_EQ(harness.entries(), (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
    }
}

TEST_F(RunSequence, ATargetThatIsTheSourceBringsTheFormBackWithABlankTarget) {
    const Bytes source = makeVocFile(211, makeRamp(3000));
    writeBytes("SONG.VOC", source);
    fs::create_hard_link("SONG.VOC", "OTHER.VOC");
    // The first pass names the source itself, the second a hard link to it, the third a
    // wildcard; each comes back with a blank target field, then ESC ends the run.
    keys_.character(Enter).character(Enter);
    keys_.character(Enter).text("OTHER.VOC").character(Enter);
    keys_.character(Enter).text("*.VOC").character(Enter);
    keys_.character(Enter).character(Escape);
    EXPECT_EQ(run("SONG.VOC song.voc"), 0);
    EXPECT_EQ(readBytes("SONG.VOC"), source);
    EXPECT_EQ(entries(), (std::vector<std::string>{"OTHER.VOC", "SONG.VOC"}));
    EXPECT_TRUE(keys_.empty());  // every pass of the form was shown
}

TEST_F(RunSequence, AnUndeletableTargetEndsWithStatus255AndTheTerminalGivenBack) {
    writeBytes("SONG.VOC", makeVocFile(211, makeRamp(3000)));
    writeBytes("OUT.VOC", {5, 5});
    // The host says the file may not be written to (an immutable file, say).
    calls_.failCallsFrom(testing::SystemCall::Faccessat, 1, EACCES);
    keys_.character(Enter).character(Enter).text("11000").character(Enter);
    EXPECT_EQ(run("SONG.VOC OUT.VOC"), 255);
    EXPECT_EQ(leftFullScreen_, 1);
    EXPECT_NE(err_.find("OUT.VOC"), std::string::npos) << err_;
    EXPECT_EQ(err_, "voxthin: replace OUT.VOC: Permission denied\n");
    EXPECT_TRUE(speaker_.divisors.empty());  // no tone on the error path
    EXPECT_EQ(readBytes("OUT.VOC"), (Bytes{5, 5}));
    EXPECT_EQ(entries(), (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
}

TEST_F(RunSequence, AFullDiskDuringTheConversionRemovesTheTarget) {
    writeBytes("SONG.VOC", makeVocFile(211, makeTestTone(400000)));
    // The prefix goes through; the engine's first write finds the disk full.
    calls_.failCall(testing::SystemCall::Write, 2, ENOSPC);
    keys_.character(Enter).character(Enter).text("22050").character(Enter);
    EXPECT_EQ(run("SONG.VOC OUT.VOC"), 255);
    EXPECT_FALSE(fs::exists("OUT.VOC"));
    EXPECT_NE(err_.find("write OUT.VOC"), std::string::npos) << err_;
    EXPECT_NE(err_.find("No space left on device"), std::string::npos) << err_;
}

}  // namespace
}  // namespace voxthin

namespace voxthin {
namespace {

TEST_F(RunSequence, ASourceFoundOnlyThroughAWildcardIsReportedNotConvertedFromNothing) {
    const Bytes source = makeVocFile(211, makeRamp(3000));
    writeBytes("SONG.VOC", source);
    writeBytes("SING.VOC", source);
    // Typed into the form: a "?" on the command line asks for the usage text.
    keys_.text("S?NG.VOC").character(Enter).text("OUT.VOC").character(Enter);
    keys_.text("11000").character(Enter);
    EXPECT_EQ(run(""), 255);
    EXPECT_NE(err_.find("open S?NG.VOC"), std::string::npos) << err_;
    EXPECT_EQ(entries(), (std::vector<std::string>{"SING.VOC", "SONG.VOC"}));
    EXPECT_EQ(readBytes("SONG.VOC"), source);
}

}  // namespace
}  // namespace voxthin

namespace voxthin {
namespace {

// A file system that keeps no modes or owners (FAT) answers fchmod and fchown with
// ENOSYS, EPERM or EOPNOTSUPP: the target gets what the file system gives it and the run
// ends ordinarily.
TEST(RunSequenceFaults, WhereTheFileSystemKeepsNoModesTheTargetIsWrittenAllTheSame) {
    const Bytes source = makeVocFile(211, makeTestTone(5000));
    for (const int error : {ENOSYS, EPERM, EOPNOTSUPP}) {
        for (const bool old : {false, true}) {
            SCOPED_TRACE(std::string(std::strerror(error)) + (old ? ", over a target" : ""));
            RunHarness fixture;
            writeBytes(fixture.path("SONG.VOC"), source);
            if (old) {
                writeBytes(fixture.path("OUT.VOC"), {4, 4});
            }
            fixture.calls().failCallsFrom(testing::SystemCall::Fchmod, 1, error);
            fixture.calls().failCallsFrom(testing::SystemCall::Fchown, 1, error);
            fixture.keys().character(Enter).character(Enter).text("11000").character(Enter);
            EXPECT_EQ(fixture.runIn("SONG.VOC OUT.VOC"), 0) << fixture.errors();
            EXPECT_EQ(fixture.errors(), "");
            EXPECT_GT(fixture.calls().callCount(testing::SystemCall::Fchmod), 0);
            EXPECT_EQ(readBytes(fixture.path("OUT.VOC")),
                      testing::referenceTarget(source, 11000.0f));
        }
    }
}

// The reasons that are easy to word wrongly, each with its exact line: the error path
// with status 255, nothing left behind and an old target as it was.
TEST(RunSequenceReasons, EachFailureIsWordedByItsOwnReason) {
    struct Reason {
        const char* what;
        testing::SystemCall kind;
        int nth;
        int error;
        const char* target;
        const char* report;
    };
    const Reason reasons[] = {
        {"no descriptor left for the source", testing::SystemCall::Open, 1, EMFILE, "OUT.VOC",
         "voxthin: open SONG.VOC: too many open files\n"},
        {"none left on the host", testing::SystemCall::Open, 1, ENFILE, "OUT.VOC",
         "voxthin: open SONG.VOC: too many open files\n"},
        {"memory that runs out in a read", testing::SystemCall::Read, 1, ENOMEM, "OUT.VOC",
         "voxthin: read SONG.VOC: out of memory\n"},
        {"the current directory refuses a new file", testing::SystemCall::Openat, 1, EACCES,
         "OUT.VOC", "voxthin: create in the current directory: Permission denied\n"},
        {"a directory refuses a new file", testing::SystemCall::Openat, 1, EPERM, "SUB/OUT.VOC",
         "voxthin: create in SUB: Operation not permitted\n"},
    };
    const Bytes source = makeVocFile(211, makeTestTone(5000));
    for (const Reason& reason : reasons) {
        SCOPED_TRACE(reason.what);
        RunHarness fixture;
        fs::create_directory(fixture.path("SUB"));
        writeBytes(fixture.path("SONG.VOC"), source);
        writeBytes(fixture.path(reason.target), {4, 4});
        fixture.calls().failCall(reason.kind, reason.nth, reason.error);
        fixture.keys().character(Enter).character(Enter).text("11000").character(Enter);
        EXPECT_EQ(fixture.runIn(std::string("SONG.VOC ") + reason.target), 255);
        EXPECT_EQ(fixture.errors(), reason.report);
        EXPECT_EQ(readBytes(fixture.path("SONG.VOC")), source);
        EXPECT_EQ(readBytes(fixture.path(reason.target)), (Bytes{4, 4}));
        EXPECT_EQ(testing::entryNames(fixture.path("SUB")).size(),
                  std::string(reason.target).rfind("SUB/", 0) == 0 ? 1u : 0u);
    }
}

// Faults of the host during a run: each ends on the error path with status 255, the
// report naming the operation, the file and the reason, no tone, the terminal given back,
// the old target as it was, nothing else left behind and the source unchanged.
TEST(RunSequenceFaults, EveryFailureTakesTheErrorPathAndLeavesNoTarget) {
    struct Fault {
        const char* what;
        testing::SystemCall kind;
        int nth;  // negative: counted back from the end of a run that converts
        int error;
        const char* report;
    };
    const Fault faults[] = {
        {"full disk while the samples are written", testing::SystemCall::Write, 2, ENOSPC,
         "voxthin: write OUT.VOC: No space left on device\n"},
        {"read error in the middle of the source", testing::SystemCall::Read, -4, EIO,
         "voxthin: read SONG.VOC: Input/output error\n"},
        {"length of the finished target", testing::SystemCall::Fstat, -1, EIO,
         "voxthin: size OUT.VOC: Input/output error\n"},
        {"positioned write in the finalisation", testing::SystemCall::Pwrite, 1, EIO,
         "voxthin: write OUT.VOC: Input/output error\n"},
        {"flushing the finished target", testing::SystemCall::Fsync, 1, EIO,
         "voxthin: sync OUT.VOC: Input/output error\n"},
        {"close of the finished target", testing::SystemCall::Close, 1, EIO,
         "voxthin: close OUT.VOC: Input/output error\n"},
        {"putting the target in place", testing::SystemCall::Renameat, 1, EIO,
         "voxthin: rename OUT.VOC: Input/output error\n"},
        {"target on a read-only file system", testing::SystemCall::Openat, 1, EROFS,
         "voxthin: create OUT.VOC: Read-only file system\n"},
    };
    // Over two pieces of the source's read-ahead, so that a read after the first fails.
    const Bytes source = makeVocFile(211, makeTestTone(2500000));
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        int nth = fault.nth;
        if (nth < 0) {
            RunHarness counting;
            writeBytes(counting.path("SONG.VOC"), source);
            counting.keys().character(Enter).character(Enter).text("11000").character(Enter);
            ASSERT_EQ(counting.runIn("SONG.VOC OUT.VOC"), 0);
            nth = counting.calls().callCount(fault.kind) + 1 + nth;
        }
        RunHarness fixture;
        writeBytes(fixture.path("SONG.VOC"), source);
        writeBytes(fixture.path("OUT.VOC"), {4, 4});
        fixture.calls().failCall(fault.kind, nth, fault.error);
        fixture.keys().character(Enter).character(Enter).text("11000").character(Enter);
        EXPECT_EQ(fixture.runIn("SONG.VOC OUT.VOC"), 255);
        EXPECT_EQ(fixture.errors(), fault.report);
        EXPECT_EQ(fixture.leftFullScreen(), 1);
        EXPECT_TRUE(fixture.speaker().divisors.empty());
        EXPECT_EQ(readBytes(fixture.path("SONG.VOC")), source);
        EXPECT_EQ(readBytes(fixture.path("OUT.VOC")), (Bytes{4, 4}));
        EXPECT_EQ(fixture.entries(), (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
    }
}

}  // namespace
}  // namespace voxthin

namespace voxthin {
namespace {

// Bad input for the full-screen program: each case converts as any source is converted,
// brings the form back (and ESC ends the run), or ends on the error path with 255; the
// source never changes and no stray file is left.
TEST(RunSequenceBadInput, ConvertsBringsTheFormBackOrReports) {
    enum class Outcome { Converts, FormBack, Fails };
    struct Case {
        const char* what;
        std::function<void(RunHarness&)> make;  // files in the harness's directory
        std::string commandTail;
        std::string typedSource;  // typed into the empty form instead, when not empty
        std::string typedTarget;
        Outcome outcome;
        const char* targetFile;  // the file a conversion writes
        const char* report;      // a part of the error report
    };
    const Bytes voice = makeVocFile(211, makeRamp(2000));
    auto file = [](const char* name, Bytes bytes) {
        return [name, bytes](RunHarness& h) { writeBytes(h.path(name), bytes); };
    };
    // What no way converts is refused before any target exists, as voxthin-batch refuses it.
    const Case cases[] = {
        {"empty file", file("E.VOC", {}), "E.VOC OUT.VOC", "", "", Outcome::Fails, "",
         "voxthin: E.VOC: is empty\n"},
        {"1 byte", file("S.VOC", {'C'}), "S.VOC OUT.VOC", "", "", Outcome::Fails, "",
         "voxthin: S.VOC: not a voice file, nor a sound file"},
        {"31 bytes", file("S.VOC", Bytes(voice.begin(), voice.begin() + 31)), "S.VOC OUT.VOC", "",
         "", Outcome::Fails, "", "voxthin: S.VOC: not a voice file of sound"},
        {"32 bytes", file("S.VOC", Bytes(voice.begin(), voice.begin() + 32)), "S.VOC OUT.VOC", "",
         "", Outcome::Converts, "OUT.VOC", ""},
        {"33 bytes", file("S.VOC", Bytes(voice.begin(), voice.begin() + 33)), "S.VOC OUT.VOC", "",
         "", Outcome::Converts, "OUT.VOC", ""},
        {"a text file", file("T.VOC", Bytes(300, 'x')), "T.VOC OUT.VOC", "", "", Outcome::Fails, "",
         "voxthin: T.VOC: not a voice file, nor a sound file"},
        {"a directory", [](RunHarness& h) { fs::create_directory(h.path("D.VOC")); },
         "D.VOC OUT.VOC", "", "", Outcome::FormBack, "", ""},
        {"a FIFO", [](RunHarness& h) { mkfifo(h.path("F.VOC").c_str(), 0600); }, "F.VOC OUT.VOC",
         "", "", Outcome::FormBack, "", ""},
        {"a device", [](RunHarness&) {}, "/dev/zero OUT.VOC", "", "", Outcome::FormBack, "", ""},
        {"a link to a missing file",
         [](RunHarness& h) { fs::create_symlink(h.path("NOWHERE.VOC"), h.path("L.VOC")); },
         "L.VOC OUT.VOC", "", "", Outcome::FormBack, "", ""},
        {"a source of 2 GiB",
         [&](RunHarness& h) {
             writeBytes(h.path("BIG.VOC"), voice);
             fs::resize_file(h.path("BIG.VOC"), 2147483648ULL);
         },
         "BIG.VOC OUT.VOC", "", "", Outcome::Fails, "",
         "voxthin: BIG.VOC: is 2 GiB or more; sizes below 2 GiB are converted\n"},
        {"a name of 63 characters, cut to 30 in the form",
         file("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA.VOC", voice),
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA.VOC OUT.VOC", "", "",
         Outcome::FormBack, "", ""},
        {"names with blanks, typed", file("MY SONG.VOC", voice), "", "MY SONG.VOC", "MY OUT.VOC",
         Outcome::Converts, "MY OUT.VOC", ""},
        {"names with a leading -", file("-SONG.VOC", voice), "-song.voc -out.voc", "", "",
         Outcome::Converts, "-OUT.VOC", ""},
        {"names with UTF-8 characters", file("chanson\xc3\xa9.voc", voice),
         "chanson\xc3\xa9.voc \xc3\xbc"
         "ber.voc",
         "", "", Outcome::Converts,
         "\xc3\xbc"
         "BER.VOC",
         ""},
        {"a target in a directory that does not exist", file("S.VOC", voice), "S.VOC NODIR/OUT.VOC",
         "", "", Outcome::Fails, "", "create NODIR/OUT.VOC: No such file or directory"},
        {"a target that is a FIFO",
         [&](RunHarness& h) {
             writeBytes(h.path("S.VOC"), voice);
             mkfifo(h.path("F.VOC").c_str(), 0600);
         },
         "S.VOC F.VOC", "", "", Outcome::FormBack, "", ""},
        {"a target that is the source under another name",
         [&](RunHarness& h) {
             writeBytes(h.path("S.VOC"), voice);
             fs::create_symlink("S.VOC", h.path("T.VOC"));
         },
         "S.VOC T.VOC", "", "", Outcome::FormBack, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunHarness harness;
        c.make(harness);
        std::vector<std::string> before;
        for (const auto& entry : fs::directory_iterator(harness.path("."))) {
            before.push_back(entry.path().filename().string());
        }
        std::map<std::string, Bytes> contents;
        for (const std::string& name : before) {
            if (fs::is_regular_file(harness.path(name)) &&
                fs::file_size(harness.path(name)) < 1000000) {
                contents[name] = readBytes(harness.path(name));
            }
        }

        ScriptedKeys& keys = harness.keys();
        if (!c.typedSource.empty()) {
            keys.text(c.typedSource).character(Enter).text(c.typedTarget).character(Enter);
        } else {
            keys.character(Enter).character(Enter);
        }
        harness.answerAfterTheForm(c.outcome == Outcome::FormBack);
        const int status = harness.runIn(c.commandTail);

        std::vector<std::string> after;
        for (const auto& entry : fs::directory_iterator(harness.path("."))) {
            after.push_back(entry.path().filename().string());
        }
        for (const auto& [name, bytes] : contents) {
            EXPECT_EQ(readBytes(harness.path(name)), bytes) << name;
        }
        switch (c.outcome) {
            case Outcome::Converts: {
                EXPECT_EQ(status, 0) << harness.errors();
                const Bytes target = readBytes(harness.path(c.targetFile));
                ASSERT_GE(target.size(), 33u);
                EXPECT_EQ(readLength24(&target[VocBlockLengthOffset]), target.size() - 31);
                EXPECT_EQ(target[VocTimeConstantOffset], 162);
                EXPECT_EQ(target.back(), 0);
                before.push_back(c.targetFile);
                break;
            }
            case Outcome::FormBack:
                EXPECT_EQ(status, 0);
                EXPECT_EQ(harness.errors(), "");
                break;
            case Outcome::Fails:
                EXPECT_EQ(status, 255);
                EXPECT_NE(harness.errors().find(c.report), std::string::npos) << harness.errors();
                break;
        }
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }
}

}  // namespace
}  // namespace voxthin

namespace voxthin {
namespace {

// Every kind of file a target's name can hold, for the full-screen program: a regular
// file is replaced by the complete target, keeping its mode and owner; a link to one is
// replaced itself, its destination unchanged; a file without write permission ends the
// run with 255; everything else brings the form back (ESC then ends the run). Afterwards
// the directory holds exactly what each case says, byte for byte, and nothing else.
TEST(RunSequenceTargets, EachKindOfTargetIsReplacedOrRefusedAndNothingElseChanges) {
    enum class Outcome { Converts, FormBack, Fails };
    using Snapshot = std::map<std::string, std::string>;
    const Bytes voice = makeVocFile(211, makeTestTone(9000));
    const std::string voiceText(voice.begin(), voice.end());
    const Bytes other = makeVocFile(180, makeRamp(700));
    const std::string otherText(other.begin(), other.end());
    const Bytes converted = testing::referenceTarget(voice, 11000.0f);
    const Bytes convertedOther = testing::referenceTarget(other, 11000.0f);
    auto file = [](const Bytes& bytes, mode_t mode, uid_t owner, gid_t group) {
        return "file owner " + std::to_string(owner) + ":" + std::to_string(group) + " mode " +
               std::to_string(mode) + " bytes " + std::string(bytes.begin(), bytes.end());
    };
    const uid_t me = geteuid();
    const gid_t myGroup = getegid();
    const mode_t fresh = testing::newFileMode();
    struct Case {
        const char* what;
        std::function<void()> make;  // in the current directory, besides SONG.VOC
        std::string commandTail;
        Outcome outcome;
        std::function<void(Snapshot&)> changes;  // on the directory as it was before
        const char* report = "";
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"a new target", [] {}, "SONG.VOC NEW.VOC", Outcome::Converts,
         [&](Snapshot& s) { s["NEW.VOC"] = file(converted, fresh, me, myGroup); }},
        {"a regular file of another owner, mode 0640",
         [&] {
             testing::makeFile("OUT.VOC", "old", 0640, testing::OtherOwner, testing::OtherGroup);
         },
         "SONG.VOC OUT.VOC", Outcome::Converts,
         [&](Snapshot& s) {
             s["OUT.VOC"] = file(converted, 0640, testing::OtherOwner, testing::OtherGroup);
         },
         "", true},
        // The set-user-ID, set-group-ID and sticky bits of a replaced file are its mode too.
        {"a file of mode 04755", [] { testing::makeFile("SUID.VOC", "old", 04755); },
         "SONG.VOC SUID.VOC", Outcome::Converts,
         [&](Snapshot& s) { s["SUID.VOC"] = file(converted, 04755, me, myGroup); }},
        {"a file of mode 02755", [] { testing::makeFile("SGID.VOC", "old", 02755); },
         "SONG.VOC SGID.VOC", Outcome::Converts,
         [&](Snapshot& s) { s["SGID.VOC"] = file(converted, 02755, me, myGroup); }},
        {"a file of mode 01777", [] { testing::makeFile("STICKY.VOC", "old", 01777); },
         "SONG.VOC STICKY.VOC", Outcome::Converts,
         [&](Snapshot& s) { s["STICKY.VOC"] = file(converted, 01777, me, myGroup); }},
        {"a file without write permission (0444)", [] { testing::makeFile("RO.VOC", "old", 0444); },
         "SONG.VOC RO.VOC", Outcome::Fails, [](Snapshot&) {},
         "voxthin: replace RO.VOC: Permission denied\n"},
        {"a link to a file",
         [] {
             testing::makeFile("DEST.VOC", "destination", 0600);
             fs::create_symlink("DEST.VOC", "L.VOC");
         },
         "SONG.VOC L.VOC", Outcome::Converts,
         [&](Snapshot& s) { s["L.VOC"] = file(converted, 0600, me, myGroup); }},
        {"a dangling link", [] { fs::create_symlink("NOWHERE.VOC", "DL.VOC"); }, "SONG.VOC DL.VOC",
         Outcome::FormBack, [](Snapshot&) {}},
        {"a link to a directory",
         [] {
             fs::create_directory("SUB");
             fs::create_symlink("SUB", "LD.VOC");
         },
         "SONG.VOC LD.VOC", Outcome::FormBack, [](Snapshot&) {}},
        {"a FIFO", [] { mkfifo("F.VOC", 0600); }, "SONG.VOC F.VOC", Outcome::FormBack,
         [](Snapshot&) {}},
        {"a socket", [] { testing::makeSocket("S.VOC"); }, "SONG.VOC S.VOC", Outcome::FormBack,
         [](Snapshot&) {}},
        {"a character device", [] { ASSERT_TRUE(testing::makeCharacterDevice("DEV.VOC")); },
         "SONG.VOC DEV.VOC", Outcome::FormBack, [](Snapshot&) {}, "", true},
        {"case twins: the first in byte order is the target, the other stays",
         [] {
             testing::makeFile("out.voc", "small letters", 0644);
             testing::makeFile("Out.voc", "one capital", 0644);
         },
         "SONG.VOC OUT.VOC", Outcome::Converts,
         [&](Snapshot& s) { s["Out.voc"] = file(converted, 0644, me, myGroup); }},
        {"a link from the source's name to the target",
         [] { fs::create_symlink("SONG.VOC", "b.voc"); }, "b SONG.VOC", Outcome::FormBack,
         [](Snapshot&) {}},
        {"a link from the source's name, and a case twin of its destination",
         [&] {
             testing::makeFile("a.voc", otherText, 0644);
             testing::makeFile("A.voc", "another file", 0644);
             fs::create_symlink("a.voc", "b.voc");
         },
         "b a.voc", Outcome::Converts,
         [&](Snapshot& s) { s["A.voc"] = file(convertedOther, 0644, me, myGroup); }},
    };
    testing::RootOnlyRows rootRows;
    for (const Case& c : cases) {
        if (c.needsRoot && !rootRows.runs(c.what)) {
            continue;
        }
        SCOPED_TRACE(c.what);
        RunHarness harness;
        testing::makeFile("SONG.VOC", voiceText, 0644);
        c.make();
        Snapshot expected = testing::entrySnapshot(".");
        c.changes(expected);

        ScriptedKeys& keys = harness.keys();
        keys.character(Enter).character(Enter);
        harness.answerAfterTheForm(c.outcome == Outcome::FormBack);
        const int status = harness.runIn(c.commandTail);
        EXPECT_EQ(status, c.outcome == Outcome::Fails ? 255 : 0) << harness.errors();
        EXPECT_EQ(harness.errors(), c.report);
        EXPECT_TRUE(harness.keys().empty());
        EXPECT_EQ(testing::entrySnapshot("."), expected);
    }
    if (rootRows.anyLeftOut()) {
        GTEST_SKIP() << rootRows.reason();
    }
}

}  // namespace
}  // namespace voxthin

namespace voxthin {
namespace {

// A stop (a signal, a lost terminal) at each place where the run waits: the run ends
// with what stoppedStatus gives, having removed what it wrote; the old target stays as it
// was and no tone plays.
TEST(RunSequenceStops, AStopAtEveryWaitRemovesWhatTheRunWroteAndKeepsTheOldTarget) {
    struct Case {
        const char* where;
        std::function<void(ScriptedKeys&)> keys;
    };
    const Case cases[] = {
        {"the form", [](ScriptedKeys&) {}},
        {"the rate prompt", [](ScriptedKeys& k) { k.character(Enter).character(Enter); }},
        {"the conversion",
         [](ScriptedKeys& k) {
             k.character(Enter).character(Enter).text("11000").character(Enter);
             k.push(InputEvent::stop());
         }},
        {"the question after ESC",
         [](ScriptedKeys& k) {
             k.character(Enter).character(Enter).text("11000").character(Enter).character(Escape);
         }},
    };
    const Bytes source = makeVocFile(211, makeTestTone(100000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        RunHarness harness;
        writeBytes(harness.path("SONG.VOC"), source);
        writeBytes(harness.path("OUT.VOC"), {3, 1, 4});
        c.keys(harness.keys());
        harness.keys().stopWhenEmpty();
        EXPECT_EQ(harness.runIn("SONG.VOC OUT.VOC"), StoppedStatus);
        EXPECT_TRUE(harness.keys().empty());
        EXPECT_EQ(harness.leftFullScreen(), 1);
        EXPECT_TRUE(harness.speaker().divisors.empty());
        EXPECT_EQ(harness.errors(), "");
        EXPECT_EQ(readBytes(harness.path("OUT.VOC")), (Bytes{3, 1, 4}));
        EXPECT_EQ(readBytes(harness.path("SONG.VOC")), source);
        EXPECT_EQ(harness.entries(), (std::vector<std::string>{"OUT.VOC", "SONG.VOC"}));
    }
}

}  // namespace
}  // namespace voxthin

namespace voxthin {
namespace {

TEST(PanelDisplay, ShowsTheConversionsFigures) {
    RunHarness harness;
    std::int16_t mode = 4;
    harness.kit_.initWindowKit(mode);
    ScreenLayout layout(harness.kit_);
    layout.openScreen();
    PanelDisplay display(layout);
    ConversionDisplay& shown = display;
    shown.showSourceRate(10638);
    shown.showFileSize(70000);
    shown.showCompleted(4128);
    EXPECT_EQ(harness.row(17).substr(17, 19), "Sample Rate:  10638");
    EXPECT_EQ(harness.row(19).substr(19, 17), "File Size:  70000");
    EXPECT_EQ(harness.row(20).substr(19, 16), "Completed:  4128");
}

}  // namespace
}  // namespace voxthin
