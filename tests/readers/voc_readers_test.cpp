/*
 * Builds small voice files in memory, has known readers judged on them, and compares the verdicts
 * with frames, offsets and durations worked out by hand. A file goes through judge, which hands
 * every piece of the survey's walk to a ReaderCheck and closes it with the finished survey;
 * judgeOne does so for a single reader. Each test makes its own files, so none depends on
 * another's state or order. Apart from the verdicts, the tests cover the table and the reader
 * names, the agreement with judgeVocFile, and the form of file that each reader plays whole.
 */
#include "readers/voc_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_format.h"
#include "voc/voc_survey.h"

namespace voxthin {
namespace {

// The verdicts of `readers` on `file`, judged from the survey's own walk, as the inspector
// judges them.
std::vector<ReaderVerdict> judge(const std::vector<std::uint8_t>& file,
                                 const std::vector<KnownReader>& readers) {
    // The check is made before the walk, because the callback adds pieces to it by reference while
    // surveyVocFile runs. finish needs the completed survey, so it comes after the walk, and the
    // verdicts are taken last, in the order of `readers`.
    MemoryByteSource bytes(file);
    ReaderCheck check(readers);
    const VocSurvey survey =
        surveyVocFile(bytes, [&](const VocPiece& piece, std::uint64_t) { check.add(piece); });
    check.finish(survey);
    return check.verdicts();
}

// With one reader asked for, the list holds one verdict. It is returned by value, which copies it
// out before the temporary vector is gone.
ReaderVerdict judgeOne(const std::vector<std::uint8_t>& file, KnownReader reader) {
    return judge(file, {reader}).front();
}

// `more` must append whole blocks and no terminator, since the terminator is added after it. Its
// first block stands at 26 for the header + 4 for the block header + 2 for the time constant and
// pack type + 1000 samples = 1032, the offset the tests below expect.
std::vector<std::uint8_t> soundThen(const std::function<void(std::vector<std::uint8_t>&)>& more) {
    std::vector<std::uint8_t> file = makeVocHeader();
    appendSoundBlock(file, 156, makeRamp(1000));  // 10000 Hz, 0.1 s, ends at offset 1032
    more(file);
    appendTerminator(file);
    return file;
}

TEST(ReaderTable, HoldsEveryReaderAndFeatureOnceInOrderWithItsSource) {
    const std::vector<ReaderRow>& rows = readerTable();
    // Asserted rather than expected: with a row missing or too many, the index arithmetic in the
    // loop would report every later row as wrong.
    ASSERT_EQ(rows.size(), KnownReaderCount * VocFeatureCount);
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const ReaderRow& row = rows[n];
        SCOPED_TRACE(std::string(knownReaderName(row.reader)) + ", " +
                     vocFeatureWords(row.feature));
        // Rows are sorted by reader, then by feature, so the index alone tells both: if there were
        // 10 features, row 23 would be feature 3 of reader 2. A new reader or feature must
        // therefore be put into the table at the place its enumerator has.
        EXPECT_EQ(static_cast<std::size_t>(row.reader), n / VocFeatureCount);
        EXPECT_EQ(static_cast<std::size_t>(row.feature), n % VocFeatureCount);
        // Compares addresses, not contents: the lookup must give the table's own row, not an equal
        // copy.
        EXPECT_EQ(&readerRow(row.reader, row.feature), &row);
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(std::string(row.source).rfind("https://", 0), 0u);
        EXPECT_NE(std::string(row.words), "");
        EXPECT_NE(std::string(row.beforeSoundWords), "");
        EXPECT_NE(std::string(vocFeatureWords(row.feature)), "");
        EXPECT_LE(row.limit, LargestBlockLength);
        // A row is checked only against a reader installed here.
        if (row.checked) {
            EXPECT_NE(std::string(knownReaderInfo(row.reader).checkedWith), "");
        }
    }
}

TEST(KnownReaders, AreFoundByTheirExactNamesAndListedInOrder) {
    EXPECT_EQ(knownReaderList(), "libsndfile, sox, ffmpeg, sdl-mixer, sdl-sound, scummvm, allegro");
    for (KnownReader reader : allKnownReaders()) {
        // Starts as one of the valid readers, so for the others the comparison below holds only if
        // the call really sets it.
        KnownReader found = KnownReader::Allegro;
        EXPECT_TRUE(findKnownReader(knownReaderName(reader), found));
        EXPECT_EQ(found, reader);
        EXPECT_EQ(knownReaderInfo(reader).reader, reader);
    }
    KnownReader unused;
    // Near misses of real names: nothing, another case, a trailing space, an underscore for the
    // hyphen, a mere beginning. Only the result is tested; what `unused` holds is not looked at.
    for (const char* name : {"", "SoX", "sox ", "all", "sdl_mixer", "sdl"}) {
        EXPECT_FALSE(findKnownReader(name, unused)) << name;
    }
}

// The base case for the tests that follow: 1000 frames at 10000 Hz last 0.1 s, and no reader
// reports an event. A difference seen in a later test then comes from what that test adds or
// changes.
TEST(ReaderCheck, PlaysAPlainSoundBlockWholeInEveryReader) {
    const std::vector<ReaderVerdict> verdicts =
        judge(makeVocFile(156, makeRamp(1000)), allKnownReaders());
    ASSERT_EQ(verdicts.size(), KnownReaderCount);
    for (const ReaderVerdict& verdict : verdicts) {
        SCOPED_TRACE(knownReaderName(verdict.reader));
        EXPECT_EQ(verdict.outcome, ReaderVerdict::Outcome::PlaysWhole);
        EXPECT_EQ(verdict.frames, 1000u);
        EXPECT_EQ(verdict.fileFrames, 1000u);
        EXPECT_DOUBLE_EQ(verdict.seconds, 0.1);
        EXPECT_TRUE(verdict.events.empty());
        EXPECT_FALSE(verdict.stopped);
    }
}

// Silence blocks that a reader drops are one event, counted, at the first of them; one
// that it stops after plays, and nothing after it does.
TEST(ReaderCheck, CountsLikeBlocksOnceAndPlaysTheBlockItStopsAfter) {
    // Each round adds 500 frames of silence and 100 of sound, all at 10000 Hz, so the file holds
    // 1000 + 3 * (500 + 100) = 2800 frames, or 0.28 s.
    const std::vector<std::uint8_t> file = soundThen([](std::vector<std::uint8_t>& more) {
        for (int n = 0; n < 3; ++n) {
            appendSilenceBlock(more, 500, 156);  // at 1032, 1039 and 1046
            appendContinuationBlock(more, makeRamp(100));
        }
    });
    const ReaderVerdict ffmpeg = judgeOne(file, KnownReader::Ffmpeg);
    EXPECT_EQ(ffmpeg.outcome, ReaderVerdict::Outcome::PlaysPart);
    ASSERT_EQ(ffmpeg.events.size(), 1u);
    EXPECT_EQ(ffmpeg.events[0].feature, VocFeature::Silence);
    EXPECT_EQ(ffmpeg.events[0].action, ReaderAction::Drops);
    EXPECT_EQ(ffmpeg.events[0].offset, 1032u);
    EXPECT_EQ(ffmpeg.events[0].blockType, 3);
    EXPECT_EQ(ffmpeg.events[0].count, 3u);
    // Without the silences 1000 + 3 * 100 = 1300 frames are left, while fileFrames goes on
    // counting them.
    EXPECT_EQ(ffmpeg.frames, 1300u);
    EXPECT_EQ(ffmpeg.fileFrames, 2800u);
    EXPECT_DOUBLE_EQ(ffmpeg.fileSeconds, 0.28);

    const ReaderVerdict sox = judgeOne(file, KnownReader::Sox);
    EXPECT_TRUE(sox.stopped);
    EXPECT_EQ(sox.stop.action, ReaderAction::StopsAfter);
    EXPECT_EQ(sox.stop.offset, 1032u);
    // The block it stops after still counts: 1000 + 500 = 1500. The 100 frames that follow that
    // silence are already left out.
    EXPECT_EQ(sox.frames, 1500u);

    EXPECT_EQ(judgeOne(file, KnownReader::SdlMixer).outcome, ReaderVerdict::Outcome::PlaysWhole);
}

// A repeated part counts as often as its count says in the file, and once where the reader
// plays it once; one without end counts once in both.
TEST(ReaderCheck, CountsARepeatedPartAsOftenAsItPlays) {
    // The count in the file is of the further playings: 0 gives 1000 + 1000 frames, 2 gives 1000 +
    // 3 * 1000 = 4000. An endless repeat has no finite length, so its part is counted a single
    // time.
    const struct {
        std::uint16_t count;
        std::uint64_t fileFrames;
    } rows[] = {{0, 2000}, {2, 4000}, {EndlessRepeat, 2000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        const std::vector<std::uint8_t> file = soundThen([&](std::vector<std::uint8_t>& more) {
            appendRepeatStartBlock(more, row.count);
            appendContinuationBlock(more, makeRamp(1000));
            appendRepeatEndBlock(more);
        });
        const ReaderVerdict sdlSound = judgeOne(file, KnownReader::SdlSound);
        EXPECT_EQ(sdlSound.fileFrames, row.fileFrames);
        EXPECT_EQ(sdlSound.frames, 2000u);
        ASSERT_EQ(sdlSound.events.size(), 1u);
        EXPECT_EQ(sdlSound.events[0].action, ReaderAction::PlaysOnce);
        // Expected for a count of 0 and for the endless repeat too, where both frame counts are
        // 2000: equal counts alone do not make a file play whole, the PlaysOnce event still tells
        // against it.
        EXPECT_EQ(sdlSound.outcome, ReaderVerdict::Outcome::PlaysPart);
    }
}

// What comes before any sound is judged by the row's beforeSound: a text that libsndfile
// passes over there refuses the file after the sound.
TEST(ReaderCheck, JudgesABlockBeforeTheSoundByItsOwnAction) {
    std::vector<std::uint8_t> before = makeVocHeader();
    appendTextBlock(before, "title");
    appendSoundBlock(before, 156, makeRamp(1000));
    appendTerminator(before);
    EXPECT_EQ(judgeOne(before, KnownReader::Libsndfile).outcome,
              ReaderVerdict::Outcome::PlaysWhole);
    // Allegro is the reverse of libsndfile here: it refuses the text at offset 26, right after the
    // header, before a frame has played, yet plays the file whole when the same text follows the
    // sound.
    const ReaderVerdict allegro = judgeOne(before, KnownReader::Allegro);
    EXPECT_EQ(allegro.outcome, ReaderVerdict::Outcome::Refuses);
    EXPECT_TRUE(allegro.refusal.beforeSound);
    EXPECT_EQ(allegro.refusal.offset, 26u);
    EXPECT_EQ(allegro.frames, 0u);

    const std::vector<std::uint8_t> after =
        soundThen([](std::vector<std::uint8_t>& more) { appendTextBlock(more, "title"); });
    const ReaderVerdict libsndfile = judgeOne(after, KnownReader::Libsndfile);
    EXPECT_EQ(libsndfile.outcome, ReaderVerdict::Outcome::Refuses);
    EXPECT_EQ(libsndfile.refusal.feature, VocFeature::Text);
    EXPECT_FALSE(libsndfile.refusal.beforeSound);
    EXPECT_EQ(libsndfile.refusal.offset, 1032u);
    EXPECT_EQ(judgeOne(after, KnownReader::Allegro).outcome, ReaderVerdict::Outcome::PlaysWhole);
}

// A reader that keeps the first rate plays a later block's own frames at it; the file's
// duration counts each block at its own rate.
TEST(ReaderCheck, PlaysALaterRateAtTheFirstWhereTheReaderKeepsIt) {
    const std::vector<std::uint8_t> file = soundThen([](std::vector<std::uint8_t>& more) {
        appendSoundBlock(more, 206, makeRamp(1000));  // 20000 Hz: 0.05 s
    });
    const ReaderVerdict ffmpeg = judgeOne(file, KnownReader::Ffmpeg);
    ASSERT_EQ(ffmpeg.events.size(), 1u);
    EXPECT_EQ(ffmpeg.events[0].feature, VocFeature::RateChange);
    // All 2000 frames at the first rate, 10000 Hz, take 0.2 s, but the file means 0.1 + 0.05 =
    // 0.15 s. fileFrames is that duration at the first rate, 0.15 * 10000 = 1500, so a reader's
    // frames can exceed the file's.
    EXPECT_EQ(ffmpeg.frames, 2000u);
    EXPECT_DOUBLE_EQ(ffmpeg.seconds, 0.2);
    EXPECT_DOUBLE_EQ(ffmpeg.fileSeconds, 0.15);
    EXPECT_EQ(ffmpeg.fileFrames, 1500u);  // at the first rate

    const ReaderVerdict sdlMixer = judgeOne(file, KnownReader::SdlMixer);
    EXPECT_EQ(sdlMixer.outcome, ReaderVerdict::Outcome::Refuses);
    EXPECT_EQ(sdlMixer.refusal.feature, VocFeature::RateChange);
    EXPECT_EQ(sdlMixer.refusal.offset, 1032u);
    EXPECT_EQ(judgeOne(file, KnownReader::Sox).stop.feature, VocFeature::RateChange);
}

// The header, and what stands before it, is judged before any block: its features refuse
// with no block to name; a block type the format does not define ends the walk, and is
// judged where it stands.
std::vector<std::uint8_t> withVersion(std::uint16_t version) {
    std::vector<std::uint8_t> file = makeVocFile(156, makeRamp(1000));
    // The header keeps the version at offsets 22 and 23 and its check at 24 and 25, both low byte
    // first. The check is the complement plus 0x1234, cut to 16 bits: 0x0100 gives 0xFEFF + 0x1234
    // = 0x11133, kept as 0x1133. It is made anew here so that a refusal comes from the version and
    // not from a check that does not match it.
    const auto check = static_cast<std::uint16_t>(~version + 0x1234);
    file[22] = static_cast<std::uint8_t>(version & 0xFF);
    file[23] = static_cast<std::uint8_t>(version >> 8);
    file[24] = static_cast<std::uint8_t>(check & 0xFF);
    file[25] = static_cast<std::uint8_t>(check >> 8);
    return file;
}

// `tag` and a 32-bit big-endian `size` before `file`, then `filler` bytes.
std::vector<std::uint8_t> prefixed(const char* tag, std::uint32_t size, std::size_t filler,
                                   std::vector<std::uint8_t> file) {
    // Takes exactly four bytes of `tag`, so it must have that many. `size` is written as given and
    // not worked out from `file` or `filler`; the caller has to make them agree.
    std::vector<std::uint8_t> out(tag, tag + 4);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(size >> shift));
    }
    out.insert(out.end(), filler, 0);
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

TEST(ReaderCheck, JudgesTheHeaderAndWhatStandsBeforeIt) {
    const std::vector<std::uint8_t> plain = makeVocFile(156, makeRamp(1000));
    std::vector<std::uint8_t> otherText = plain;
    // Replaces only the first 8 bytes of the signature; version, check and blocks stay valid,
    // which leaves the text as the one ground for refusing.
    std::copy_n("BullShit", 8, otherText.begin());
    // Both sizes include the 8 bytes of tag and size themselves: the container states 1033 + 8 =
    // 1041, the VCTL block 8 + 4 bytes of filler = 12. The VCTL block stands before the whole
    // container and does not enclose it.
    const auto vtlk = prefixed("VTLK", static_cast<std::uint32_t>(plain.size() + 8), 0, plain);
    const auto vctl = prefixed("VCTL", 12, 4, vtlk);
    using O = ReaderVerdict::Outcome;
    // `refusal` is compared only in rows that expect Refuses; in the PlaysWhole rows SoundData
    // merely fills the column.
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        KnownReader reader;
        O outcome;
        VocFeature refusal;
    } cases[] = {
        {"1.00, which ScummVM takes", withVersion(0x0100), KnownReader::Scummvm, O::PlaysWhole,
         VocFeature::SoundData},
        {"1.00, which Allegro refuses", withVersion(0x0100), KnownReader::Allegro, O::Refuses,
         VocFeature::Version100},
        {"1.00, which SoX does not look at", withVersion(0x0100), KnownReader::Sox, O::PlaysWhole,
         VocFeature::SoundData},
        {"another version", withVersion(0x0101), KnownReader::Scummvm, O::Refuses,
         VocFeature::OtherVersion},
        {"a VTLK container, which ScummVM opens", vtlk, KnownReader::Scummvm, O::PlaysWhole,
         VocFeature::SoundData},
        {"a VTLK container", vtlk, KnownReader::Ffmpeg, O::Refuses, VocFeature::ContainerPrefix},
        {"a VCTL block before it", vctl, KnownReader::Scummvm, O::Refuses, VocFeature::SyncPrefix},
        {"another text", otherText, KnownReader::SdlSound, O::Refuses, VocFeature::OtherSignature},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const ReaderVerdict verdict = judgeOne(each.file, each.reader);
        EXPECT_EQ(verdict.outcome, each.outcome);
        if (each.outcome == O::Refuses) {
            EXPECT_EQ(verdict.refusal.feature, each.refusal);
            EXPECT_EQ(verdict.refusal.blockType, -1);
        } else {
            EXPECT_EQ(verdict.frames, 1000u);
        }
    }
}

// What old games' blocks hold: a sound block of length 0, a repeat end without its
// length, a pack type of no definition; each judged as a feature of its block.
TEST(ReaderCheck, JudgesTheOddBlocksOfOldGamesFiles) {
    std::vector<std::uint8_t> lengthZero = makeVocHeader();
    appendSoundBlock(lengthZero, 156, makeRamp(1000));
    // Offsets 27 to 29 are the block's length, behind its type at 26. Only the stated length
    // becomes 0; the time constant, the pack type and the 1000 samples stay in the file.
    lengthZero[27] = lengthZero[28] = lengthZero[29] = 0;
    appendTerminator(lengthZero);
    std::vector<std::uint8_t> lengthless = makeVocHeader();
    appendSoundBlock(lengthless, 156, makeRamp(1000));
    appendRepeatStartBlock(lengthless, 1);
    appendContinuationBlock(lengthless, makeRamp(1000));
    // A bare type byte, with the next block's type directly after it. A reader that expects a
    // length here takes the bytes 02 E8 03, the start of a continuation of 1000 bytes, for
    // 0x03E802 = 256002 and is thrown off the block boundaries.
    lengthless.push_back(7);  // at offset 2042
    appendContinuationBlock(lengthless, makeRamp(1000));
    appendTerminator(lengthless);
    std::vector<std::uint8_t> packFive = makeVocFile(156, makeRamp(1000));
    // The pack type follows the type at 26, the length at 27 to 29 and the time constant at 30.
    packFive[31] = 5;
    const struct {
        const char* name;
        const std::vector<std::uint8_t>& file;
        KnownReader reader;
        VocFeature feature;
        ReaderAction action;
        std::uint64_t offset;
    } cases[] = {
        {"length 0", lengthZero, KnownReader::Allegro, VocFeature::LengthZero,
         ReaderAction::Refuses, 26},
        {"a repeat end without its length", lengthless, KnownReader::SdlSound,
         VocFeature::RepeatEndWithoutLength, ReaderAction::LosesPlace, 2042},
        {"pack type 5", packFive, KnownReader::Libsndfile, VocFeature::UnknownPackType,
         ReaderAction::AsSamples, 26},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const ReaderVerdict verdict = judgeOne(each.file, each.reader);
        // Depending on the action, the odd block is reported as the refusal, as the stop or as an
        // ordinary event, so the place to look is chosen by the verdict. at() throws on an empty
        // list, which fails the test instead of reading past its end.
        const ReaderEvent& event = verdict.outcome == ReaderVerdict::Outcome::Refuses
                                       ? verdict.refusal
                                   : verdict.stopped ? verdict.stop
                                                     : verdict.events.at(0);
        EXPECT_EQ(event.feature, each.feature);
        EXPECT_EQ(event.action, each.action);
        EXPECT_EQ(event.offset, each.offset);
    }
    // Where the reader reads it, a sound block of length 0 plays whole, to the terminator.
    const ReaderVerdict ffmpeg = judgeOne(lengthZero, KnownReader::Ffmpeg);
    // The 1000 frames do not include the terminator, although the block's own length says nothing
    // of where its samples end.
    EXPECT_EQ(ffmpeg.outcome, ReaderVerdict::Outcome::PlaysWhole);
    EXPECT_EQ(ffmpeg.frames, 1000u);
}

TEST(ReaderCheck, JudgesABlockTypeOfNoMeaningWhereItStands) {
    // The block states its length of 4 like any other, so a reader that skips what it does not
    // know still finds the terminator behind it.
    const std::vector<std::uint8_t> unknown = soundThen([](std::vector<std::uint8_t>& more) {
        appendBlock(more, 99, {1, 2, 3, 4});
    });
    const std::vector<ReaderVerdict> verdicts =
        judge(unknown, {KnownReader::Libsndfile, KnownReader::Ffmpeg});
    EXPECT_EQ(verdicts[0].outcome, ReaderVerdict::Outcome::Refuses);
    EXPECT_EQ(verdicts[0].refusal.feature, VocFeature::UnknownBlock);
    EXPECT_EQ(verdicts[0].refusal.offset, 1032u);
    EXPECT_EQ(verdicts[0].refusal.blockType, 99);
    EXPECT_EQ(verdicts[1].outcome, ReaderVerdict::Outcome::PlaysWhole);
}

// libsndfile takes every byte after a type 9 block's settings for its samples (the last
// but one): a block after it plays as its bytes, header and all.
TEST(ReaderCheck, PlaysTheBlocksAfterANewSoundBlockAsSamplesWhereTheReaderDoes) {
    std::vector<std::uint8_t> file = makeVocHeader();
    appendNewSoundBlock(file, 10000, 8, 1, 0, makeRamp(1000));
    appendTextBlock(file, "1234567");  // 4 + 8 bytes
    appendTerminator(file);
    const ReaderVerdict libsndfile = judgeOne(file, KnownReader::Libsndfile);
    // The text block's 4-byte header and its 7 characters with their closing zero are 12 bytes, or
    // 12 frames of 8-bit mono: 1000 + 12 = 1012. The terminator, as the file's last byte, is left
    // out.
    EXPECT_EQ(libsndfile.frames, 1012u);
    ASSERT_EQ(libsndfile.events.size(), 1u);
    EXPECT_EQ(libsndfile.events[0].feature, VocFeature::AfterNewSound);
    EXPECT_EQ(libsndfile.events[0].action, ReaderAction::AsSamples);
    EXPECT_EQ(judgeOne(file, KnownReader::Ffmpeg).outcome, ReaderVerdict::Outcome::PlaysWhole);
}

// Files as SoX and FFmpeg write them, and cut off before the terminator: SoX's 16-bit
// type 9 block states a length 8 bytes short of its data; FFmpeg's goes on in type 2
// blocks. Frames as each reader takes the bytes: the stated length, all but the file's
// last byte, or none.
TEST(ReaderCheck, JudgesFilesAsTheWritersWriteThemAndCutOff) {
    using O = ReaderVerdict::Outcome;
    // Builds 16-bit mono, so `frames` needs twice as many bytes. The continuation carries the same
    // amount again: 100 frames make a file of 200.
    const auto newSound16 = [](std::uint32_t frames, bool shortLength, bool continuation,
                               bool terminator) {
        std::vector<std::uint8_t> file = makeVocHeader();
        appendNewSoundBlock(file, 22050, 16, 1, 4, makeRamp(frames * 2));
        if (shortLength) {
            // Lowers only the stated length; the data stays. For 1000 frames it goes from 12 bytes
            // of settings + 2000 to 2004, which leaves 1992 bytes or 996 frames to a reader that
            // goes by it. The offset is right only because the block stands directly after the
            // header.
            writeLength24(&file[VocHeaderSize + 1], readLength24(&file[VocHeaderSize + 1]) - 8);
        }
        if (continuation) {
            appendContinuationBlock(file, makeRamp(frames * 2));
        }
        if (terminator) {
            appendTerminator(file);
        }
        return file;
    };
    std::vector<std::uint8_t> cutType1 = makeVocFile(156, makeRamp(1000));
    cutType1.pop_back();
    const std::vector<std::uint8_t> sox16 = newSound16(1000, true, false, true);
    const std::vector<std::uint8_t> sox16Cut = newSound16(1000, true, false, false);
    const std::vector<std::uint8_t> ffmpeg16 = newSound16(100, false, true, true);
    const std::vector<std::uint8_t> ffmpeg16Cut = newSound16(100, false, true, false);
    // The expected frames are byte counts halved in whole numbers, so an odd byte is dropped: 1999
    // / 2 = 999 and 403 / 2 = 201. The rows hold references, so the files above must stay in named
    // variables that outlive the table.
    const struct {
        const char* name;
        const std::vector<std::uint8_t>& file;
        KnownReader reader;
        O outcome;
        std::uint64_t frames;
    } cases[] = {
        {"SoX's 16-bit, SoX", sox16, KnownReader::Sox, O::PlaysPart, (2000 - 8) / 2},
        {"SoX's 16-bit, SDL_sound", sox16, KnownReader::SdlSound, O::PlaysPart, (2000 - 8) / 2},
        {"SoX's 16-bit, libsndfile", sox16, KnownReader::Libsndfile, O::PlaysWhole, 1000},
        {"SoX's 16-bit, SDL2_mixer", sox16, KnownReader::SdlMixer, O::Refuses, 0},
        {"SoX's 16-bit, Allegro", sox16, KnownReader::Allegro, O::PlaysPart, 0},
        {"SoX's 16-bit cut, FFmpeg", sox16Cut, KnownReader::Ffmpeg, O::PlaysPart, (2000 - 8) / 2},
        {"SoX's 16-bit cut, libsndfile", sox16Cut, KnownReader::Libsndfile, O::PlaysWhole,
         (2000 - 1) / 2},
        // The continuation's 4-byte header and its data, as 16-bit samples.
        {"FFmpeg's 16-bit, libsndfile", ffmpeg16, KnownReader::Libsndfile, O::PlaysPart,
         (200 + 4 + 200) / 2},
        {"FFmpeg's 16-bit cut, libsndfile", ffmpeg16Cut, KnownReader::Libsndfile, O::PlaysPart,
         (200 + 4 + 200 - 1) / 2},
        {"FFmpeg's 16-bit, Allegro", ffmpeg16, KnownReader::Allegro, O::PlaysPart, 0},
        {"FFmpeg's 16-bit, SoX", ffmpeg16, KnownReader::Sox, O::PlaysWhole, 200},
        {"type 1 cut, libsndfile", cutType1, KnownReader::Libsndfile, O::Refuses, 0},
        {"type 1 cut, Allegro", cutType1, KnownReader::Allegro, O::Refuses, 0},
        {"type 1 cut, SDL2_mixer", cutType1, KnownReader::SdlMixer, O::PlaysWhole, 1000},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const ReaderVerdict verdict = judgeOne(each.file, each.reader);
        EXPECT_EQ(verdict.outcome, each.outcome);
        EXPECT_EQ(verdict.frames, each.frames);
        // SDL2_mixer refuses SoX's file as well, but that one has its terminator, so the feature
        // is checked for cutType1 alone. Comparing addresses works because the rows refer to the
        // files and do not copy them. The offset is the end of the file, 1032, where the
        // terminator would have stood.
        if (each.outcome == O::Refuses && &each.file == &cutType1) {
            EXPECT_EQ(verdict.refusal.feature, VocFeature::NoTerminator);
            EXPECT_EQ(verdict.refusal.offset, cutType1.size());
        }
    }
}

TEST(ReaderCheck, IsThePureJudgementOverThePiecesInOrder) {
    const std::vector<std::uint8_t> file = soundThen([](std::vector<std::uint8_t>& more) {
        appendMarkerBlock(more, 3);
        appendContinuationBlock(more, makeRamp(10));
    });
    // The pieces of a single walk are kept and judged for each reader in turn, while judgeOne
    // walks the file again and goes through ReaderCheck. Both ways must agree, whether the reader
    // plays on past the marker or stops at it.
    MemoryByteSource bytes(file);
    std::vector<VocPiece> pieces;
    const VocSurvey survey = surveyVocFile(
        bytes, [&](const VocPiece& piece, std::uint64_t) { pieces.push_back(piece); });
    for (KnownReader reader : allKnownReaders()) {
        SCOPED_TRACE(knownReaderName(reader));
        const ReaderVerdict pure = judgeVocFile(reader, pieces, survey);
        const ReaderVerdict walked = judgeOne(file, reader);
        EXPECT_EQ(pure.outcome, walked.outcome);
        EXPECT_EQ(pure.frames, walked.frames);
        EXPECT_EQ(pure.stopped, walked.stopped);
    }
    // The marker is the first block after the sound, hence 1032.
    EXPECT_EQ(judgeVocFile(KnownReader::SdlSound, pieces, survey).stop.offset, 1032u);
}

// What each reader plays whole, as the measured rows give it.
TEST(ReaderTargetForm, GivesWhatEachReaderPlaysWhole) {
    // The rows are filled by position, so the order of these members and of the values must change
    // together. What is the same for every reader, such as soundData and repeats, has no column
    // and is checked directly in the loop.
    const struct {
        KnownReader reader;
        bool continuation, newSound, sixteenBit, extendedStereo;
        std::uint32_t channels;
        bool severalSounds, silence, markers;
    } rows[] = {
        {KnownReader::Libsndfile, false, true, true, true, 255, false, false, false},
        {KnownReader::Sox, true, true, true, true, 255, true, false, false},
        {KnownReader::Ffmpeg, true, true, true, true, 255, true, false, true},
        {KnownReader::SdlMixer, true, true, true, true, 255, true, true, false},
        {KnownReader::SdlSound, true, true, true, false, 255, true, false, false},
        {KnownReader::Scummvm, false, true, false, false, 1, true, false, false},
        {KnownReader::Allegro, true, false, false, false, 1, false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(knownReaderName(row.reader));
        const ReaderTargetForm form = readerTargetForm(row.reader);
        EXPECT_TRUE(form.soundData);
        EXPECT_EQ(form.continuation, row.continuation);
        EXPECT_EQ(form.newSound, row.newSound);
        // Tied to newSound because a type 9 block states its rate in hertz, while a type 1 block
        // has only a time constant, which rounds: 11025 Hz becomes 165, which is 1000000 / 91,
        // about 10989 Hz.
        EXPECT_EQ(form.exactRate, row.newSound);
        EXPECT_EQ(form.sixteenBit, row.sixteenBit);
        EXPECT_EQ(form.extendedStereo, row.extendedStereo);
        EXPECT_EQ(form.channels, row.channels);
        EXPECT_EQ(form.severalSounds, row.severalSounds);
        EXPECT_EQ(form.silence, row.silence);
        EXPECT_FALSE(form.repeats);  // none plays a repeated part as often as it says
        EXPECT_EQ(form.markers, row.markers);
        EXPECT_EQ(form.longestBlock, LargestBlockLength);
    }
}

}  // namespace
}  // namespace voxthin
