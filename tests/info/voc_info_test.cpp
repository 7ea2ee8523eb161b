/*
 * Checks the report on voice and sound files at two levels: by calling the reporting code on bytes
 * held in memory, and by running the whole program in a child process. The in-memory tests build a
 * file block by block, hand it over as a byte source, collect the text pieces passed to a
 * callback, and compare them as lines or parse them as JSON. The child-process tests judge exit
 * status, standard output and standard error. Offsets, counts and durations are exact, so a change
 * to a fixture's block sizes or to the report's wording must be carried through to the expected
 * texts.
 */
#include "info/voc_info.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "info/info_run.h"
#include "info_child.h"
#include "looped_wav.h"
#include "temp_dir.h"
#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_format.h"

namespace voxthin {
namespace {

// Rounding has to happen on the whole duration before it is split into fields. 59.9995 s becomes
// 60000 ms and so 0:01:00.000, where rounding the seconds field alone would give 60. The pairs
// around half a millisecond fix the direction: 0.0004 falls to .000 and 0.0005 rises to .001.
// Hours are neither padded nor wrapped at 24, as 100:00:00.250 shows.
TEST(FormatDuration, GivesHoursMinutesSecondsAndMillisecondsRounded) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0:00:00.000"},      {0.0004, "0:00:00.000"},      {0.0005, "0:00:00.001"},
        {59.9995, "0:01:00.000"},  {3723.5, "1:02:03.500"},      {3599.9994, "0:59:59.999"},
        {36000.0, "10:00:00.000"}, {360000.25, "100:00:00.250"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatDuration(c.seconds), c.text);
    }
}

// Runs the report on bytes in memory and joins the pieces that the callback receives, so tests
// don't depend on how the text is cut up. The result of reportSourceFile goes to `faulty`,
// overwriting whatever the caller put there. The fixed name has a line feed in it, so each report
// made through here also shows how a control character in a name is escaped.
std::string report(const std::vector<std::uint8_t>& file, bool json, bool& faulty) {
    MemoryByteSource bytes(file);
    std::string text;
    InfoOptions options;
    options.json = json;
    faulty = reportSourceFile(bytes, "a\nb.voc", options,
                              [&](const std::string& piece) { text += piece; });
    return text;
}

TEST(ReportVocFile, NamesTheFileWithoutItsControlCharactersAndCountsTheDuration) {
    std::vector<std::uint8_t> file = makeVocHeader();
    // A time constant stands for a rate of 1000000 / (256 - constant): 156 gives 1000000 / 100 =
    // 10000 per second.
    appendSoundBlock(file, 156, makeRamp(5000));  // 10000 per second: 0.5 s
    appendSilenceBlock(file, 2500, 156);          // 0.25 s
    appendMarkerBlock(file, 65535);
    appendTerminator(file);
    // Starts as the opposite of the expected result, so the check below can only pass if report()
    // has set it.
    bool faulty = true;
    const std::string lines = report(file, false, faulty);
    EXPECT_FALSE(faulty);
    // The offsets follow from the block sizes. A block has a 4-byte head, and a sound block has 2
    // more bytes before its samples: 26 + 4 + 5002 = 5032, then 4 + 3 for the silence gives 5039,
    // and 4 + 2 for the marker gives 5045. The sample total of 5000 leaves out the 2500 of
    // silence, while the duration counts them.
    EXPECT_EQ(lines,
              "a\\x0ab.voc: voice file version 1.10, header 26 bytes, check word 0x1129 (matches "
              "the version)\n"
              "  offset 26: type 1 (sound data), length 5002: 8-bit unsigned PCM, mono, "
              "10000.000 Hz (time constant 156), 5000 samples, 0.500 s\n"
              "  offset 5032: type 3 (silence), length 3: silence at 10000.000 Hz (time "
              "constant 156), 2500 samples, 0.250 s\n"
              "  offset 5039: type 4 (marker), length 2: marker 65535\n"
              "  offset 5045: type 0 (terminator)\n"
              "  total: 5000 samples of 8-bit unsigned PCM, mono, 8 bits, 10000.000 Hz\n"
              "  total duration 0:00:00.750\n");
    const std::string json = report(file, true, faulty);
    // rfind with position 0 can only match at the very start, which makes it a prefix test. The
    // line feed in the name must be a JSON escape here, not the \x form used in the lines.
    EXPECT_EQ(json.rfind("{\"file\":\"a\\u000ab.voc\",\"voice_file\":true,", 0), 0u) << json;
    EXPECT_NE(json.find("\"duration_text\":\"0:00:00.750\"}\n"), std::string::npos) << json;
    // The first line feed is also the last character, so the whole document is one line.
    EXPECT_EQ(json.find('\n'), json.size() - 1);

    // Byte 1000 lies inside the first sound block, which claims 5002 bytes.
    file.resize(1000);  // cut short: a fault
    report(file, false, faulty);
    EXPECT_TRUE(faulty);
}

// Parses the JSON form of the report, after checking that it is a single line. The fault result is
// dropped, so callers that care about it read it from the document or call report() themselves.
// Text that is not valid JSON makes parse throw, which fails the calling test.
nlohmann::json document(const std::vector<std::uint8_t>& file) {
    bool faulty = false;
    const std::string json = report(file, true, faulty);
    EXPECT_EQ(json.find('\n'), json.size() - 1);
    return nlohmann::json::parse(json);
}

TEST(ReportVocFile, GivesTotalsRatesToFullPrecisionAndRepeatsAsTheyPlay) {
    std::vector<std::uint8_t> file = makeVocHeader();
    // Constant 165 gives 1000000 / 91, a rate with no exact decimal form, so a rate rounded in the
    // JSON would show up in the comparisons below.
    appendSoundBlock(file, 165, makeRamp(10989));  // a second at 10989.010989...
    appendRepeatStartBlock(file, 2);               // plays 3 times
    appendContinuationBlock(file, makeRamp(10989));
    appendRepeatEndBlock(file);
    // The second repeat has no count of plays, so it can add only one pass to a finite duration.
    appendRepeatStartBlock(file, EndlessRepeat);
    appendSoundBlock(file, 165, makeRamp(5494));  // half a second, without end
    appendRepeatEndBlock(file);
    appendTerminator(file);
    const nlohmann::json json = document(file);
    const double rate = 1000000.0 / 91.0;
    // Compared for equality, not nearness: the JSON must carry enough digits for the double to
    // come back unchanged, unlike the lines, which stop at three decimals.
    EXPECT_EQ(json["blocks"][0]["rate"].get<double>(), rate);
    EXPECT_EQ(json["blocks"][0]["time_constant"], 165);
    EXPECT_EQ(json["blocks"][1]["plays"], 3);
    EXPECT_EQ(json["blocks"][1]["endless"], false);
    EXPECT_EQ(json["blocks"][4]["endless"], true);
    // An endless repeat leaves the key out altogether, so a consumer has to look at "endless"
    // before it reads "plays".
    EXPECT_FALSE(json["blocks"][4].contains("plays"));
    const nlohmann::json& totals = json["totals"];
    // Samples are counted as stored, each block once whatever its repeats: 10989 * 2 + 5494 =
    // 27472. Only the duration follows the playing order.
    EXPECT_EQ(totals["samples"], 10989 * 2 + 5494);
    EXPECT_EQ(totals["rate"].get<double>(), rate);
    EXPECT_EQ(totals["channels"], 1);
    EXPECT_EQ(totals["bits"], 8);
    EXPECT_EQ(totals["endless"], true);
    EXPECT_NEAR(totals["endless_duration"].get<double>(), 5494 / rate, 1e-12);
    // The first second once, the repeated one three times, the endless half once.
    EXPECT_NEAR(json["duration"].get<double>(), (10989 * 4 + 5494) / rate, 1e-9);
    EXPECT_EQ(json["fault"], false);

    bool faulty = true;
    const std::string lines = report(file, false, faulty);
    EXPECT_NE(lines.find("repeat count 2 (plays 3 times)"), std::string::npos) << lines;
    // The exact sum is 4 * 0.999999 + 0.499954 = 4.49995 s, which rounds to 4.500. The endless
    // part of 0.499954 s rounds to 0.500.
    EXPECT_NE(lines.find("  total duration 0:00:04.500, of which 0.500 s repeat without end\n"),
              std::string::npos)
        << lines;
}

// The same 100 bytes of coded data go into both kinds of sound block, and the report must agree on
// them. The type 9 style of block states its own bits per sample, 8 here, yet 2.6 is what must
// come out, so the figure has to be taken from the coding.
TEST(ReportVocFile, GivesTheBitsOfTheCodingWhicheverBlockStoresIt) {
    for (const int blockType : {SoundDataBlockType, NewSoundDataBlockType}) {
        SCOPED_TRACE(blockType);
        std::vector<std::uint8_t> file = makeVocHeader();
        if (blockType == SoundDataBlockType) {
            appendSoundBlock(file, 165, std::vector<std::uint8_t>(100, 0x55), 2);
        } else {
            appendNewSoundBlock(file, 10989, 8, 1, 2, std::vector<std::uint8_t>(100, 0x55));
        }
        appendTerminator(file);
        const nlohmann::json json = document(file);
        EXPECT_EQ(json["blocks"][0]["encoding"], "2.6-bit ADPCM");
        EXPECT_EQ(json["blocks"][0]["bits"].get<double>(), 2.6);
        EXPECT_EQ(json["totals"]["bits"].get<double>(), 2.6);
        // The reference byte, then 3 samples of each of the other 99.
        EXPECT_EQ(json["totals"]["samples"], 1 + 99 * 3);
    }
}

TEST(ReportVocFile, SummarisesRunsOfAlikeBlocksUnlessEveryBlockIsAsked) {
    // 24000 samples in parts of 2048 make 11 full blocks and a last one of 1472. The first takes 4
    // + 2 + 2048 bytes, from 26 to 2080, and the next ten take 2052 each, so the last starts at
    // 22600 and ends at 22600 + 4 + 1472 = 24076, where the terminator is.
    const std::vector<std::uint8_t> file = makeMultiBlockVocFile(131, makeRamp(24000), 2048);
    MemoryByteSource bytes(file);
    std::string text;
    InfoOptions options;
    reportSourceFile(bytes, "FF.VOC", options, [&](const std::string& piece) { text += piece; });
    EXPECT_EQ(text,
              "FF.VOC: voice file version 1.10, header 26 bytes, check word 0x1129 (matches the "
              "version)\n"
              "  offset 26 to 22600: 12 sound blocks (1 of type 1 and 11 of type 2): 8-bit "
              "unsigned PCM, mono, 8000.000 Hz (time constant 131), 24000 samples, 3.000 s\n"
              "  offset 24076: type 0 (terminator)\n"
              "  total: 24000 samples of 8-bit unsigned PCM, mono, 8 bits, 8000.000 Hz\n"
              "  total duration 0:00:03.000\n");
    // The same source is reported a second time, so a report must not depend on where an earlier
    // one stopped reading.
    options.everyBlock = true;
    text.clear();
    reportSourceFile(bytes, "FF.VOC", options, [&](const std::string& piece) { text += piece; });
    // One line for the header, one for each of the 12 sound blocks, one for the terminator and two
    // for the totals, 16 in all.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 12 + 1 + 2);
}

// A sound file goes through the same entry point as a voice file, and the document says by
// "voice_file" and "sound_file" which of the two was found. The WAV is written to disk first and
// then read back, since the report takes bytes.
TEST(ReportSourceFile, ReadsAWavFileWithItsCuePointsAndLoops) {
    testing::TempDir dir;
    testing::LoopedWav wav;
    wav.coding = SF_FORMAT_PCM_24;
    wav.cueFrame = 1000;
    wav.loopStart = 2000;
    wav.loopEnd = 8000;
    wav.baseNote = 60;
    ASSERT_TRUE(testing::writeLoopedWav(dir.file("loop.wav"), wav));

    const std::vector<std::uint8_t> file = testing::readBytes(dir.file("loop.wav"));
    const nlohmann::json json = document(file);
    EXPECT_EQ(json["voice_file"], false);
    EXPECT_EQ(json["sound_file"], true);
    EXPECT_EQ(json["rate"], 44100);
    EXPECT_EQ(json["channels"], 2);
    EXPECT_EQ(json["bits"], 24);
    EXPECT_EQ(json["frames"], 44100);
    // The loop runs without end but adds nothing here: 44100 frames at 44100 Hz are one second,
    // unlike a voice file's repeats, which do lengthen the duration.
    EXPECT_EQ(json["duration"], 1);
    ASSERT_EQ(json["cues"].size(), 1u);
    EXPECT_EQ(json["cues"][0]["id"], 7);
    EXPECT_EQ(json["cues"][0]["frame"], 1000);
    ASSERT_EQ(json["loops"].size(), 1u);
    EXPECT_EQ(json["loops"][0]["mode"], "forward");
    EXPECT_EQ(json["loops"][0]["start"], 2000);
    EXPECT_EQ(json["loops"][0]["end"], 8000);
    EXPECT_EQ(json["fault"], false);

    bool faulty = true;
    const std::string lines = report(file, false, faulty);
    EXPECT_FALSE(faulty);
    EXPECT_EQ(lines,
              "a\\x0ab.voc: a WAV file of Signed 24 bit PCM, stereo, 24 bits, 44100.000 Hz, "
              "44100 frames, 1.000 s\n"
              "  cue 7 at frame 1000\n"
              "  loop forward from frame 2000 to 8000, without end\n"
              "  total duration 0:00:01.000\n");
}

// Both cases count as faults and still yield a line that names the file. The second check is on
// the start of the text only, which leaves the rest of that message free to change.
TEST(ReportSourceFile, NamesAnEmptyFileAndOneOfNoFormat) {
    bool faulty = false;
    EXPECT_EQ(report({}, false, faulty), "a\\x0ab.voc: is empty\n");
    EXPECT_TRUE(faulty);
    const std::string text = report(std::vector<std::uint8_t>(300, 'x'), false, faulty);
    EXPECT_EQ(text.rfind("a\\x0ab.voc: not a voice file, nor a sound file", 0), 0u) << text;
    EXPECT_TRUE(faulty);
}

// Texts of any bytes, in every form of the report: in the lines (of a run of sound blocks
// and of every block) control characters (C0, DEL, C1) and bytes that are no UTF-8 as
// \xNN, in JSON as escapes; valid UTF-8 as it is.
TEST(ReportVocFile, EscapesWhatOfATextIsNoPrintableUtf8InEveryForm) {
    // The literal is cut after \x28 because a hex escape takes in every hex digit that follows,
    // and "cd" would become part of it. The bytes cover each case: C3 without a continuation byte,
    // FFwhich never occurs in UTF-8, the control 01, C2 9B which is valid UTF-8 for the C1 control
    // U+009B, and C3 A9, a printable letter that must stay.
    const std::string text =
        "ab\xC3\x28"
        "cd\xFF\x01 \xC2\x9B[2J caf\xC3\xA9";
    std::vector<std::uint8_t> file = makeVocHeader();
    appendSoundBlock(file, 165, makeRamp(100));
    appendTextBlock(file, text);
    appendContinuationBlock(file, makeRamp(100));
    appendTerminator(file);
    const std::string line = "text \"ab\\xc3(cd\\xff\\x01 \\xc2\\x9b[2J caf\xC3\xA9\"\n";
    const struct {
        const char* what;
        bool json;
        bool everyBlock;
        std::string shown;
    } rows[] = {
        {"lines", false, false, line},
        {"every block", false, true, line},
        {"JSON", true, false, "\"text\":\"ab\\u00c3(cd\\u00ff\\u0001 \\u009b[2J caf\xC3\xA9\""},
        {"JSON of every block", true, true,
         "\"text\":\"ab\\u00c3(cd\\u00ff\\u0001 \\u009b[2J caf\xC3\xA9\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MemoryByteSource bytes(file);
        InfoOptions options;
        options.json = row.json;
        options.everyBlock = row.everyBlock;
        std::string shown;
        EXPECT_FALSE(reportSourceFile(bytes, "T.VOC", options,
                                      [&](const std::string& piece) { shown += piece; }));
        EXPECT_NE(shown.find(row.shown), std::string::npos) << shown;
        // Nothing else of the text gets out: the one valid sequence aside, every byte is
        // printable ASCII or a line's end.
        std::string rest = shown;
        // Takes out the two-byte letter as a pair, so a stray C3 or A9 left on its own would still
        // be caught by the loop below.
        for (std::size_t at; (at = rest.find("\xC3\xA9")) != std::string::npos;) {
            rest.erase(at, 2);
        }
        for (const char c : rest) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte < 0x7F)) << static_cast<int>(byte);
        }
        if (row.json) {
            const nlohmann::json document = nlohmann::json::parse(shown);
            // A byte that is not UTF-8 comes back as the code point of the same number, C3 as
            // U+00C3, so a parsed document can't tell it from a real U+00C3.
            EXPECT_EQ(document["blocks"][1]["text"], "ab\u00C3(cd\u00FF\u0001 \u009B[2J caf\u00E9");
        }
    }
}

// A header whose size points past the end of the file: the end is the file's, and the
// words say why no block and no terminator are there.
TEST(ReportVocFile, NamesTheFilesEndWhereItsHeaderSizePointsPastIt) {
    // 26 of header, 4 + 2 + 4999 for the sound block and 1 for the terminator give 5032 bytes. The
    // size is asserted because the expected texts name it as the offset of the fault.
    std::vector<std::uint8_t> file = makeVocFile(165, makeRamp(4999));
    ASSERT_EQ(file.size(), 5032u);
    // Both bytes of the 16-bit size are set to FF, giving 65535. The check word still matches,
    // because it is compared with the version and not with the size.
    file[VocHeaderSizeOffset] = 0xFF;
    file[VocHeaderSizeOffset + 1] = 0xFF;
    bool faulty = false;
    const std::string lines = report(file, false, faulty);
    EXPECT_TRUE(faulty);
    EXPECT_EQ(lines,
              "a\\x0ab.voc: voice file version 1.10, header 65535 bytes, check word 0x1129 "
              "(matches the version)\n"
              "  fault: header size 65535 points past the end of the file at offset 5032; it "
              "holds no block and no terminator\n"
              "  total: no sound\n"
              "  total duration 0:00:00.000\n");
    // The oddity is placed at the file's end, 5032, not at the 65535 the header claims, and the
    // terminator is present as null rather than left out.
    const nlohmann::json json = document(file);
    ASSERT_EQ(json["oddities"].size(), 1u);
    EXPECT_EQ(json["oddities"][0]["offset"], 5032);
    EXPECT_EQ(json["oddities"][0]["fault"], true);
    EXPECT_EQ(json["terminator"], nullptr);
}

// A socket bound at `path`, left there when its descriptor closes.
void bindSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, since the terminating null is copied along with the path and needs a byte of
    // its own.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    EXPECT_EQ(close(fd), 0);
}

// Only a plain file is read: a FIFO without a writer, a device, a directory or a socket is
// refused at once, without waiting for anything, in the words the other programs use.
TEST(RunVocInfo, RefusesWhatIsNoPlainFileAtOnce) {
    testing::TempDir dir;
    const struct {
        const char* what;
        // Run inside the loop, not while the table is built, so each file comes into being just
        // before its own row is tried. The lambdas hold `dir` by reference and so must not outlive
        // it.
        std::function<std::string()> make;  // gives the name to report
        int status;
        std::string err;  // after "voxthin-info: NAME: "
    } rows[] = {
        {"a FIFO with no writer",
         [&] {
             // EXPECT rather than ASSERT, because a lambda that returns a string can't leave with
             // the plain return that ASSERT uses.
             EXPECT_EQ(mkfifo(dir.file("fifo.voc").c_str(), 0600), 0) << std::strerror(errno);
             return dir.file("fifo.voc");
         },
         1, "is not a plain file\n"},
        {"a character device", [] { return std::string("/dev/null"); }, 1, "is not a plain file\n"},
        {"a directory", [&] { return dir.path().string(); }, 1,
         "is a directory, not a voice file\n"},
        {"a socket",
         [&] {
             bindSocket(dir.file("socket.voc"));
             return dir.file("socket.voc");
         },
         1, std::string(std::strerror(ENXIO)) + "\n"},
        {"a missing file", [&] { return dir.file("missing.voc"); }, 1,
         std::string(std::strerror(ENOENT)) + "\n"},
        {"a voice file",
         [&] {
             testing::writeBytes(dir.file("song.voc"), makeVocFile(165, makeRamp(100)));
             return dir.file("song.voc");
         },
         0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = row.make();
        // The program runs in a child because opening a FIFO for reading can block until a writer
        // comes. A hang is then reported as a child that did not exit, instead of stopping the
        // whole test run.
        const InfoRun run = runInfoInChild({name});
        ASSERT_TRUE(run.exited) << "still waiting after " << HangSeconds << " s";
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.err, row.err.empty() ? "" : "voxthin-info: " + name + ": " + row.err);
        // A refused file gives nothing on standard output, and a file that was read gives
        // something.
        EXPECT_EQ(run.out.empty(), row.status != 0) << run.out;
    }
}

// --check: one line a reader after the totals, in the order named, each reader once; the
// status 1 when one of them would not play a file whole; an unknown reader, or none, a
// usage error that lists the known ones.
TEST(RunVocInfo, ChecksTheReadersNamedAndSaysWhichWouldNotPlayAFileWhole) {
    testing::TempDir dir;
    std::vector<std::uint8_t> withSilence = makeVocHeader();
    appendSoundBlock(withSilence, 156, makeRamp(1000));  // 10000 per second
    // 26 + 4 + 2 + 1000 = 1032. The parts last 0.1, 0.05 and 0.1 s, so a reader that skips the
    // silence plays 0.200 of 0.250 s.
    appendSilenceBlock(withSilence, 500, 156);           // at offset 1032
    appendContinuationBlock(withSilence, makeRamp(1000));
    appendTerminator(withSilence);
    testing::writeBytes(dir.file("silence.voc"), withSilence);
    testing::writeBytes(dir.file("plain.voc"), makeVocFile(156, makeRamp(1000)));
    const std::string silence = dir.file("silence.voc");
    const std::string plain = dir.file("plain.voc");

    // Picks out the readers' lines by their shape: indented by two spaces, with a colon and space
    // in them, and not one of the block or total lines, which can look the same. A new kind of
    // indented line in the report may need to be excluded here too.
    auto readerLines = [](const std::string& out) {
        std::vector<std::string> lines;
        std::istringstream text(out);
        for (std::string line; std::getline(text, line);) {
            if (line.rfind("  ", 0) == 0 && line.find(": ") != std::string::npos &&
                line.rfind("  offset", 0) != 0 && line.rfind("  total", 0) != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    };

    // sdl-mixer is named twice but gets one line, at its first place. ffmpeg's verdict alone is
    // enough to make the status 1.
    InfoRun run = runInfoInChild({"--check=sdl-mixer,ffmpeg,sdl-mixer", silence});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readerLines(run.out),
              (std::vector<std::string>{
                  "  sdl-mixer: plays whole",
                  "  ffmpeg: plays 0:00:00.200 of 0:00:00.250: block type 3 (silence) at offset "
                  "1032: skips silence blocks: the silence is not played"}));

    // One reader and two files give two lines, so the checks are made for each file.
    run = runInfoInChild({"--check=sdl-mixer", silence, plain});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(readerLines(run.out).size(), 2u);

    // "all" stands for every known reader, in the same order as the list in the usage error:
    // libsndfile first, allegro last.
    run = runInfoInChild({"--check=all", plain});
    EXPECT_EQ(run.status, 0) << run.out;
    ASSERT_EQ(readerLines(run.out).size(), KnownReaderCount);
    EXPECT_EQ(readerLines(run.out).front(), "  libsndfile: plays whole");
    EXPECT_EQ(readerLines(run.out).back(), "  allegro: plays whole");

    const std::string usage = "Try 'voxthin-info --help' for more information.\n";
    // Names are matched by case, so SoX is unknown although sox is not. The other two hold an
    // empty name, one as the whole list and one after the trailing comma, and the message quotes
    // it as ''. A valid name earlier in the list doesn't help: nothing is reported and the status
    // is 2.
    for (const char* wrong : {"--check=sox,SoX", "--check=", "--check=sox,"}) {
        SCOPED_TRACE(wrong);
        run = runInfoInChild({wrong, plain});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        const std::string named = std::string(wrong).find("SoX") != std::string::npos ? "SoX" : "";
        EXPECT_EQ(run.err, "voxthin-info: unknown reader '" + named +
                               "' for --check (known: libsndfile, sox, ffmpeg, sdl-mixer, "
                               "sdl-sound, scummvm, allegro, all)\n" +
                               usage);
    }
    // The option comes last so that no argument follows it for the parser to take as its value.
    run = runInfoInChild({plain, "--check"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "voxthin-info: option '--check' requires an argument\n" + usage);
}

TEST(ReportSourceFile, GivesEachReadersVerdictInTheJsonDocument) {
    std::vector<std::uint8_t> file = makeVocHeader();
    appendSoundBlock(file, 156, makeRamp(1000));
    appendRepeatStartBlock(file, 2);  // at offset 1032: the part plays 3 times
    appendContinuationBlock(file, makeRamp(1000));
    appendRepeatEndBlock(file);
    appendTerminator(file);
    MemoryByteSource bytes(file);
    InfoOptions options;
    options.json = true;
    // Named in the reverse of the known order, to show that the document keeps the order asked
    // for.
    options.readers = {KnownReader::Sox, KnownReader::Libsndfile};
    std::string text;
    // The file itself is sound, so the true result comes from the readers: one plays only part of
    // it and the other refuses it.
    EXPECT_TRUE(reportSourceFile(bytes, "loop.voc", options,
                                 [&](const std::string& piece) { text += piece; }));
    const nlohmann::json document = nlohmann::json::parse(text);
    const nlohmann::json& readers = document.at("readers");
    ASSERT_EQ(readers.size(), 2u);

    const nlohmann::json& sox = readers[0];
    EXPECT_EQ(sox.at("reader"), "sox");
    EXPECT_EQ(sox.at("outcome"), "plays part");
    EXPECT_EQ(sox.at("plays_whole"), false);
    // This reader ignores the repeat and plays each stored part once, 1000 + 1000 frames, or 0.2 s
    // at 10000 per second against the file's 0.4 s.
    EXPECT_EQ(sox.at("frames"), 2000);
    EXPECT_EQ(sox.at("file_frames"), 4000);  // 1000 and the part of 1000 three times
    EXPECT_DOUBLE_EQ(sox.at("duration").get<double>(), 0.2);
    EXPECT_DOUBLE_EQ(document.at("duration").get<double>(), 0.4);
    // Refusal and stop are present as null when they don't apply. at() throws on a key that is
    // absent, so leaving one out would fail the test.
    EXPECT_TRUE(sox.at("refusal").is_null());
    EXPECT_TRUE(sox.at("stop").is_null());
    ASSERT_EQ(sox.at("events").size(), 1u);
    EXPECT_EQ(sox.at("events")[0].at("feature"), "block type 6");
    EXPECT_EQ(sox.at("events")[0].at("action"), "plays once");
    EXPECT_EQ(sox.at("events")[0].at("offset"), 1032);
    EXPECT_EQ(sox.at("events")[0].at("type"), 6);

    const nlohmann::json& libsndfile = readers[1];
    EXPECT_EQ(libsndfile.at("outcome"), "refuses");
    EXPECT_EQ(libsndfile.at("frames"), 0);
    // A refusal counts no frames at all, even though 1000 good ones come before the block that
    // causes it.
    EXPECT_EQ(libsndfile.at("refusal").at("offset"), 1032);
    EXPECT_EQ(libsndfile.at("refusal").at("action"), "refuses");
    EXPECT_EQ(libsndfile.at("message").get<std::string>().rfind(
                  "refuses it: block type 6 (repeat start) at offset 1032: ", 0),
              0u);

    // A file that is no voice file is no voice file to them.
    const std::vector<std::uint8_t> noise(100, 7);
    MemoryByteSource other(noise);
    text.clear();
    // `options` is used again unchanged, so both readers are still asked, and each must have an
    // entry even though there are no blocks to judge.
    EXPECT_TRUE(reportSourceFile(other, "noise.bin", options,
                                 [&](const std::string& piece) { text += piece; }));
    const nlohmann::json refused = nlohmann::json::parse(text);
    ASSERT_EQ(refused.at("readers").size(), 2u);
    EXPECT_EQ(refused.at("readers")[1].at("outcome"), "refuses");
    EXPECT_EQ(refused.at("readers")[1].at("message"), "refuses it: is no voice file");
}

}  // namespace
}  // namespace voxthin
