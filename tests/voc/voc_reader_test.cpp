/*
 * Runs the block reader over files built in memory and compares what it gives with short strings
 * that describe the pieces. Each file goes through one helper that drains the reader, then
 * collects the pieces, the kinds of its notes, the final step and the fault flag. The tables go
 * from well-formed files to damaged ones, and then to odd files that should be read only where the
 * bytes around them agree. Many cases differ from a neighbour in a single byte or length, so that
 * the rule deciding between them is visible.
 */
#include "voc/voc_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using PieceKind = VocPiece::Kind;

// What one whole walk gave. The notes are kept as kinds in the order they were made, without their
// offsets, so the tables can compare them as plain lists.
struct Read {
    std::vector<VocPiece> pieces;
    std::vector<VocOddity> oddities;
    VocReader::Step end = VocReader::Step::Piece;
    bool faulty = false;
};

Read readAll(const Bytes& file) {
    MemoryByteSource source(file);
    VocReader reader(source);
    Read read;
    VocPiece piece;
    // Anything other than a piece ends the loop and is kept as the end. The notes are copied after
    // the loop, because some of them, such as a missing terminator or trailing bytes, are known
    // only when the walk is over.
    while ((read.end = reader.next(piece)) == VocReader::Step::Piece) {
        read.pieces.push_back(piece);
    }
    // Asking once more checks that the end repeats. It is an EXPECT because the ASSERT macros
    // return without a value and so cannot be used in a function that returns one.
    EXPECT_EQ(reader.next(piece), read.end) << "the end stays the end";
    for (const VocOddityNote& note : reader.oddities()) {
        read.oddities.push_back(note.kind);
    }
    read.faulty = reader.faulty();
    return read;
}

// Kind, block type, offset and the data's place of each piece, in a line for messages.
std::string shape(const Read& read) {
    std::string text;
    for (const VocPiece& piece : read.pieces) {
        // The kind is printed as its enum number, so reordering the enum changes the expected
        // strings in this file. For example \"0:1@26[32+10]\" is a sound piece from a block of
        // type 1 at offset 26, with 10 data bytes from offset 32.
        text += std::to_string(static_cast<int>(piece.kind)) + ":" +
                std::to_string(piece.block.type) + "@" + std::to_string(piece.block.offset);
        if (piece.kind == PieceKind::Sound) {
            text += "[" + std::to_string(piece.dataOffset) + "+" +
                    std::to_string(piece.dataLength) + "]";
        }
        text += " ";
    }
    return text;
}

// Changes the two size bytes, low byte first, in a copy of the file. No block is moved, so the
// caller inserts bytes itself if the new size is to lead to the first block.
Bytes withHeaderSize(Bytes file, std::uint16_t size) {
    file[VocHeaderSizeOffset] = static_cast<std::uint8_t>(size);
    file[VocHeaderSizeOffset + 1] = static_cast<std::uint8_t>(size >> 8);
    return file;
}

TEST(VocReader, GivesOnePieceForEveryBlockWithItsValues) {
    // The offset beside each call is where its block starts, and the next one follows from the
    // size: the first sound block takes 4 + 2 + 10 bytes, so the text starts at 42. Inserting or
    // resizing a block moves the offsets after it in the expected string.
    Bytes file = makeVocHeader();
    appendSoundBlock(file, 165, makeRamp(10));                // 26, data at 32
    appendTextBlock(file, "made by a test");                  // 42
    appendSilenceBlock(file, 300, 131);                       // 61
    appendContinuationBlock(file, makeRamp(5));               // 68, data at 72
    appendMarkerBlock(file, 4321);                            // 77
    appendRepeatStartBlock(file, 0xFFFF);                     // 83
    appendRepeatEndBlock(file);                               // 89
    appendExtendedBlock(file, 22050.0, 2);                    // 93
    // Time constant 0 would mean 3906.25 Hz in mono. The checks further down expect about 22050 Hz
    // in stereo, which shows that the extended block decides.
    appendSoundBlock(file, 0, Bytes(8, 128));                 // 101, data at 107
    appendNewSoundBlock(file, 44100, 16, 2, 4, Bytes(8, 0));  // 115, data at 131
    appendTerminator(file);                                   // 139
    const Read read = readAll(file);
    EXPECT_EQ(shape(read),
              "0:1@26[32+10] 3:5@42 1:3@61 0:2@68[72+5] 2:4@77 4:6@83 5:7@89 6:8@93 "
              "0:1@101[107+8] 0:9@115[131+8] ");
    EXPECT_EQ(read.end, VocReader::Step::End);
    EXPECT_FALSE(read.faulty);
    ASSERT_EQ(read.pieces.size(), 10u);
    const VocSoundFormat& first = read.pieces[0].format;
    EXPECT_EQ(first.encoding, VocEncoding::UnsignedEightBit);
    EXPECT_TRUE(first.hasTimeConstant);
    EXPECT_EQ(first.timeConstant, 165);
    // 256 - 165 is 91, and the rate is a million divided by that. The reader keeps it in double
    // precision.
    EXPECT_DOUBLE_EQ(first.rate, 1000000.0 / 91.0);
    EXPECT_EQ(read.pieces[1].text, "made by a test");
    EXPECT_EQ(read.pieces[2].silenceSamples, 300u);
    EXPECT_EQ(read.pieces[2].silenceTimeConstant, 131);
    EXPECT_DOUBLE_EQ(read.pieces[2].silenceRate(), 8000.0);
    EXPECT_TRUE(read.pieces[3].continuation);
    // The silence block in between has time constant 131, but the continuation takes its format
    // from the last sound block.
    EXPECT_EQ(read.pieces[3].format.timeConstant, 165);
    EXPECT_EQ(read.pieces[4].value, 4321);
    EXPECT_EQ(read.pieces[5].value, 0xFFFF);
    // The extended block sets the sound block after it, whose own settings count for
    // nothing.
    for (const std::size_t at : {std::size_t{7}, std::size_t{8}}) {
        // Piece 7 is the extended block itself and piece 8 the sound block that it sets; both must
        // carry the same format.
        const VocSoundFormat& format = read.pieces[at].format;
        EXPECT_EQ(format.channels, 2u);
        EXPECT_TRUE(format.hasWideTimeConstant);
        EXPECT_FALSE(format.hasTimeConstant);
        // The rate comes back from a rounded time constant, so it is near 22050 and not equal to
        // it. The new-format block below states its rate as a number and is compared exactly.
        EXPECT_NEAR(format.rate, 22050.0, 1.0);
    }
    const VocSoundFormat& wide = read.pieces[9].format;
    EXPECT_EQ(wide.encoding, VocEncoding::SignedSixteenBit);
    EXPECT_EQ(wide.channels, 2u);
    EXPECT_EQ(wide.bits, 16u);
    EXPECT_EQ(wide.rate, 44100.0);
    EXPECT_EQ(wide.pcmFrameBytes(), 4u);
}

TEST(VocReader, TellsEachPackedEncodingApart) {
    // The frame counts follow from the 10 data bytes. Four-bit ADPCM gives 1 + 9 * 2 = 19, the
    // 2.6-bit kind 1 + 9 * 3 = 28 and the 2-bit kind 1 + 9 * 4 = 37, while code 0x0200 has no
    // reference byte and gives 10 * 2 = 20. An unknown code gives 0 frames, since nothing tells
    // how many samples a byte holds.
    const struct {
        int blockType;
        std::uint16_t code;
        VocEncoding encoding;
        std::uint64_t framesOf10Bytes;  // the first block: a reference byte, then 9
        double codingBits;              // whichever block states the coding
    } cases[] = {
        {1, 0, VocEncoding::UnsignedEightBit, 10, 8},
        {1, 1, VocEncoding::CreativeAdpcm4, 19, 4},
        {1, 2, VocEncoding::CreativeAdpcm3, 28, 2.6},
        {1, 3, VocEncoding::CreativeAdpcm2, 37, 2},
        {1, 5, VocEncoding::Unknown, 0, 8},
        {9, 0x0006, VocEncoding::ALaw, 10, 8},
        {9, 0x0007, VocEncoding::MuLaw, 10, 8},
        {9, 0x0200, VocEncoding::CreativeAdpcm16, 20, 4},
        {9, 0x0001, VocEncoding::CreativeAdpcm4, 19, 4},  // a block that states 8 bits
        {9, 0x0009, VocEncoding::Unknown, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Bytes file = makeVocHeader();
        // A block of type 1 has one byte for its pack type, so the cast loses nothing for the
        // codes listed with it. The code 0x0200 needs the wider field of type 9.
        if (c.blockType == 1) {
            appendSoundBlock(file, 165, Bytes(10, 0x55), static_cast<std::uint8_t>(c.code));
        } else {
            // Bits are stated as 4 for 0x0200 and as 8 for the rest. For code 0x0001 that is wrong
            // on purpose: codingBits() must still give 4, from the encoding and not from the
            // block.
            appendNewSoundBlock(file, 8000, c.code == 0x0200 ? 4 : 8, 1, c.code, Bytes(10, 0x55));
        }
        appendContinuationBlock(file, Bytes(4, 0x55));
        appendTerminator(file);
        const Read read = readAll(file);
        ASSERT_EQ(read.pieces.size(), 2u);
        const VocSoundFormat& format = read.pieces[0].format;
        EXPECT_EQ(format.encoding, c.encoding);
        EXPECT_EQ(format.code, c.code);
        EXPECT_EQ(read.pieces[1].format.encoding, c.encoding) << "the continuation goes on";
        // The last argument tells whether the data starts with a reference byte, which here goes
        // with the codes up to 3. Plain samples of code 0 count 10 either way.
        EXPECT_EQ(vocFramesIn(format, read.pieces[0].dataLength, format.code <= 3),
                  c.framesOf10Bytes);
        EXPECT_EQ(format.codingBits(), c.codingBits);
    }
}

// One file and all that reading it must give. `faulty` stands apart from the notes because a note
// need not be a fault: a missing terminator, trailing bytes or a wrong check word are noted and
// leave it false.
struct OddCase {
    std::string what;
    Bytes file;
    std::string shape;
    std::vector<VocOddity> oddities;
    bool faulty;
};

// Most cases start from one valid file of 43 bytes or from the same file without its terminator,
// to which further blocks can be appended. Keep a terminator at the end of a new case unless its
// absence is the point, or NoTerminator joins the expected notes.
std::vector<OddCase> oddCases() {
    std::vector<OddCase> cases;
    const Bytes one = makeVocFile(165, makeRamp(10));  // sound at 26, terminator at 42
    cases.push_back({"well formed", one, "0:1@26[32+10] ", {}, false});

    Bytes unterminated = one;
    unterminated.pop_back();
    cases.push_back(
        {"no terminator", unterminated, "0:1@26[32+10] ", {VocOddity::NoTerminator}, false});

    Bytes cut = one;
    // Five bytes off the end take the terminator and four samples, so 6 of the 10 samples are
    // given. The length now passes the end of the file, which is a fault, while the missing
    // terminator is merely noted.
    cut.resize(cut.size() - 5);
    cases.push_back({"a length past the end",
                     cut,
                     "0:1@26[32+6] ",
                     {VocOddity::LengthPastEnd, VocOddity::NoTerminator},
                     true});

    Bytes headerCut = unterminated;
    // A block header has four bytes, a type and three of length, and here two of them exist. The
    // cut is noted alone, without NoTerminator.
    headerCut.insert(headerCut.end(), {2, 9});
    cases.push_back(
        {"a header cut off", headerCut, "0:1@26[32+10] ", {VocOddity::HeaderCutOff}, true});

    Bytes trailing = one;
    // The first byte after the terminator is 1, the type of a sound block. It must not be read as
    // one, because the terminator ends the walk.
    trailing.insert(trailing.end(), {1, 2, 3});
    cases.push_back({"bytes after the terminator",
                     trailing,
                     "0:1@26[32+10] ",
                     {VocOddity::TrailingBytes},
                     false});

    Bytes unknown = unterminated;
    // The block has a sensible length and a good sound block after it, yet the walk ends here: the
    // length of a type that is not known is not used to go on.
    appendBlock(unknown, 98, {1, 2, 3});
    appendSoundBlock(unknown, 165, makeRamp(10));
    cases.push_back(
        {"an unknown block type", unknown, "0:1@26[32+10] ", {VocOddity::UnknownBlockType}, true});

    Bytes largest = makeVocHeader();
    // A length of 16777215 with three bytes behind it. No sound block came before, so the
    // continuation has no format to take and gives no piece, and the length is noted as well.
    largest.insert(largest.end(), {2, 0xFF, 0xFF, 0xFF, 1, 2, 3});
    cases.push_back(
        {"the largest length, not trusted",
         largest,
         "",
         {VocOddity::ContinuationFirst, VocOddity::LengthPastEnd, VocOddity::NoTerminator},
         true});

    Bytes wide = one;
    // The four added bytes are no block type, so a walk that began at 26 and ignored the stated
    // size would fail at once. With size 30 the data starts at 30 + 6 = 36.
    wide.insert(wide.begin() + VocHeaderSize, {0xEE, 0xEE, 0xEE, 0xEE});
    cases.push_back(
        {"a header of 30 bytes", withHeaderSize(wide, 30), "0:1@30[36+10] ", {}, false});

    cases.push_back({"a header size below 26",
                     withHeaderSize(one, 20),
                     "0:1@26[32+10] ",
                     {VocOddity::HeaderSizeTooSmall},
                     false});

    // 65535 in a file of 43 bytes: the walk would begin far past the end.
    cases.push_back({"a header size past the end of the file",
                     withHeaderSize(one, 65535),
                     "",
                     {VocOddity::HeaderSizePastEnd},
                     true});

    Bytes check = one;
    // One bit of the check word is flipped while the signature stays whole, so the file is still
    // read as usual.
    check[VocCheckWordOffset] ^= 1;
    cases.push_back(
        {"a wrong check word", check, "0:1@26[32+10] ", {VocOddity::CheckWordWrong}, false});

    Bytes rates = unterminated;
    // Time constant 131 is 8000 Hz, the rate of the 16-bit block that follows. The second block
    // therefore changes the rate alone and the third the layout alone, one note each.
    appendSoundBlock(rates, 131, makeRamp(4));
    appendNewSoundBlock(rates, 8000, 16, 1, 4, Bytes(4, 0));
    appendTerminator(rates);
    cases.push_back({"a change of rate, then of layout",
                     rates,
                     "0:1@26[32+10] 0:1@42[48+4] 0:9@52[68+4] ",
                     {VocOddity::RateChange, VocOddity::LayoutChange},
                     false});

    Bytes tooShort = unterminated;
    // Silence needs three bytes, two for its length and one for the time constant. With two it
    // gives no piece, but its length still leads to the marker at 42 + 4 + 2 = 48.
    appendBlock(tooShort, SilenceBlockType, {1, 2});
    appendMarkerBlock(tooShort, 7);
    appendTerminator(tooShort);
    cases.push_back({"a block too short for its settings",
                     tooShort,
                     "0:1@26[32+10] 2:4@48 ",
                     {VocOddity::BlockTooShort},
                     true});

    Bytes channels = makeVocHeader();
    appendNewSoundBlock(channels, 8000, 8, 0, 0, Bytes(4, 0));
    appendExtendedBlock(channels, 8000.0, 1);
    // The mode is the last byte of the extended block, so this must come before the terminator is
    // appended.
    channels.back() = 5;  // mode 5: six channels
    appendTerminator(channels);
    cases.push_back({"no channels, and six",
                     channels,
                     "",
                     {VocOddity::BadChannelCount, VocOddity::BadChannelCount},
                     true});

    cases.push_back({"not a voice file", Bytes(40, 'x'), "", {VocOddity::NotVoiceFile}, true});
    // A voice file with no blocks is not faulty; the end of the file simply comes where a
    // terminator could stand.
    cases.push_back({"the header alone", makeVocHeader(), "", {VocOddity::NoTerminator}, false});
    return cases;
}

TEST(VocReader, NotesWhatIsOddAndReadsAsFarAsTheDataGoes) {
    for (const OddCase& c : oddCases()) {
        SCOPED_TRACE(c.what);
        const Read read = readAll(c.file);
        EXPECT_EQ(shape(read), c.shape);
        EXPECT_EQ(read.oddities, c.oddities);
        EXPECT_EQ(read.faulty, c.faulty);
        // A damaged file, or one that is no voice file at all, still finishes with End. Failed is
        // for a source that cannot be read.
        EXPECT_EQ(read.end, VocReader::Step::End);
    }
}

// A new-format block of 16-bit samples whose length its writer put 8 bytes short, as the
// widespread writer does: `frames` frames of `channels`, then the terminator.
Bytes shortNewSound(std::uint32_t frames, std::uint8_t channels) {
    Bytes data(frames * 2u * channels);
    for (std::size_t n = 0; n < data.size(); ++n) {
        // The pattern makes the hidden tail look like no block. With 100 mono frames the stated
        // end falls on data byte 192, whose value is 192 * 7 + 3 = 1347, or 67 in a byte, which is
        // no block type.
        data[n] = static_cast<std::uint8_t>(n * 7 + 3);
    }
    Bytes file = makeVocHeader();
    appendNewSoundBlock(file, 22050, 16, channels, 4, data);
    appendTerminator(file);
    // The length follows the type byte, hence the + 1. It counts 12 settings bytes besides the
    // data, so even with no frames 12 - 8 = 4 stays above zero.
    const std::uint32_t length = readLength24(&file[VocHeaderSize + 1]);
    writeLength24(&file[VocHeaderSize + 1], length - 8);
    return file;
}

TEST(VocReader, ReadsTheNewSoundBlockWrittenEightBytesShortAndNoGarbage) {
    // The longer reading is expected where 8 more bytes end at the file's last terminator, or at
    // the end of the file, and leave whole frames. The other cases each break one of these
    // conditions, or have real blocks at the stated end, and must keep the stated length.
    const struct {
        std::string what;
        Bytes file;
        std::string shape;
        std::vector<VocOddity> oddities;
    } cases[] = {
        {"mono", shortNewSound(100, 1), "0:9@26[42+200] ", {VocOddity::NewSoundLengthShort}},
        {"stereo", shortNewSound(101, 2), "0:9@26[42+404] ", {VocOddity::NewSoundLengthShort}},
        // A block of one frame, or none, states a length shorter than its own settings.
        {"one frame", shortNewSound(1, 1), "0:9@26[42+2] ", {VocOddity::NewSoundLengthShort}},
        {"no frame", shortNewSound(0, 1), "0:9@26[42+0] ", {VocOddity::NewSoundLengthShort}},
        // The file cut off before its terminator: the 8 bytes end at the end of the file.
        {"without its terminator",
         [] {
             Bytes file = shortNewSound(100, 1);
             file.pop_back();
             return file;
         }(),
         "0:9@26[42+200] ",
         {VocOddity::NewSoundLengthShort, VocOddity::NoTerminator}},
        {"too short, and not 8 short",
         [] {
             Bytes file = shortNewSound(1, 1);
             // The extra zero means that the terminator is no longer the last byte, so the length
             // of 6 stands and is too short. The walk resumes at 30 + 6 = 36, inside the settings,
             // where the codec value 4 reads as a marker of length 0. That is too short again, and
             // the zero at 40 then ends the walk with bytes left over.
             file.push_back(0);
             return file;
         }(),
         "",
         {VocOddity::BlockTooShort, VocOddity::BlockTooShort, VocOddity::TrailingBytes}},
        // Whole blocks between the stated end and the terminator are blocks: a text.
        {"a text block after it",
         [] {
             Bytes file = makeVocHeader();
             appendNewSoundBlock(file, 22050, 16, 1, 4, Bytes(200, 1));
             // The text block takes 4 + 3 + 1 = 8 bytes, so 8 more bytes of sound would also end
             // exactly at the terminator. The valid block must win, or the text would be played as
             // samples.
             appendTextBlock(file, "abc");
             appendTerminator(file);
             return file;
         }(),
         "0:9@26[42+200] 3:5@242 ",
         {}},
        // Bytes that are no block, where the 8 more bytes do not end at the terminator.
        {"garbage after the block",
         [] {
             Bytes file = shortNewSound(100, 1);
             // Inserted before the terminator, these two bytes stand where the 8 more bytes would
             // end. The piece keeps its stated 192 bytes, and the byte after it is an unknown
             // type.
             file.insert(file.end() - 1, {0xEE, 0xEE});
             return file;
         }(),
         "0:9@26[42+192] ",
         {VocOddity::UnknownBlockType}},
        // 8 more bytes would leave half a stereo frame.
        {"not whole frames",
         [] {
             Bytes file = shortNewSound(100, 2);
             // Two data bytes go and the length drops by two, so it is still exactly 8 short. The
             // full data would be 398 bytes, which is not a multiple of the 4 bytes in a stereo
             // frame, so the stated 390 stay.
             file.erase(file.end() - 3, file.end() - 1);
             writeLength24(&file[VocHeaderSize + 1], readLength24(&file[VocHeaderSize + 1]) - 2);
             return file;
         }(),
         "0:9@26[42+390] ",
         {VocOddity::UnknownBlockType}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = readAll(c.file);
        EXPECT_EQ(shape(read), c.shape);
        EXPECT_EQ(read.oddities, c.oddities);
    }
}

// A header with `text` in place of "Creative Voice File" and `version` with its check word.
Bytes withText(Bytes file, const std::string& text, std::uint16_t version = 0x010A) {
    // The text must have 19 characters, like the one it replaces. A longer one would overwrite the
    // 0x1A after it, and a shorter one would leave old letters behind.
    std::copy(text.begin(), text.end(), file.begin());
    // For version 0x010A the complement 0xFEF5 plus 0x1234 is 0x11129, and the cast drops the
    // carry to leave 0x1129.
    const auto check = static_cast<std::uint16_t>(~version + 0x1234u);
    file[VocVersionOffset] = static_cast<std::uint8_t>(version & 0xFFu);
    file[VocVersionOffset + 1] = static_cast<std::uint8_t>(version >> 8);
    file[VocCheckWordOffset] = static_cast<std::uint8_t>(check & 0xFFu);
    file[VocCheckWordOffset + 1] = static_cast<std::uint8_t>(check >> 8);
    return file;
}

// Where an odd header or block is read, and where what looks like one is not: only a
// header whose 0x1A, check word and first block hold takes another text; only a prefix
// that a header follows is one; a repeat end goes without its length only where a repeat
// is open and its length leads to no block; of length 0, only the blocks that cannot be
// empty run to the end.
TEST(VocReader, ReadsTheOddHeadersAndBlocksOfOldGamesOnlyWhereTheRestHolds) {
    const Bytes one = makeVocFile(165, makeRamp(10));  // sound at 26, terminator at 42
    Bytes unterminated = one;
    unterminated.pop_back();
    Bytes garbage(200);
    for (std::size_t n = 0; n < garbage.size(); ++n) {
        garbage[n] = static_cast<std::uint8_t>(n * 37 + 11);
    }
    // The mark is the one thing that this noise shares with a voice file.
    garbage[VocEndOfFileMarkOffset] = 0x1A;
    Bytes noBlock = withText(one, "BullShit Voice File");
    // Text, mark and check word agree here, but the header size leads to type 98. An unfamiliar
    // signature needs a known block there too.
    noBlock[VocHeaderSize] = 98;
    Bytes emptyContinuation = unterminated;
    // The length 0 is taken as it stands, because the marker after it is found where an empty
    // continuation ends.
    appendContinuationBlock(emptyContinuation, {});
    appendMarkerBlock(emptyContinuation, 3);
    appendTerminator(emptyContinuation);
    Bytes emptyLengthZero = makeVocHeader();
    appendBlock(emptyLengthZero, SoundDataBlockType, {});
    appendTerminator(emptyLengthZero);
    Bytes repeatOfBytes = makeVocHeader();
    appendRepeatStartBlock(repeatOfBytes, 1);
    // The repeat is open, so an end block without its length would be possible here. Its length of
    // 2 leads to the marker at 32 + 4 + 2 = 38, though, and is therefore used.
    appendBlock(repeatOfBytes, RepeatEndBlockType, {9, 9});
    appendMarkerBlock(repeatOfBytes, 3);
    appendTerminator(repeatOfBytes);
    Bytes endWithoutStart = unterminated;
    // A bare type byte with no length. No repeat is open, so the reader takes the next three
    // bytes, 4, 2 and 0, as a length of 516, which passes the end of the file.
    endWithoutStart.push_back(RepeatEndBlockType);
    appendMarkerBlock(endWithoutStart, 3);
    appendTerminator(endWithoutStart);
    // Four letters and a size with its high byte first: 51 is these 8 bytes plus the 43 of the
    // file behind them. The offsets in the expected shape count from the start of the whole file,
    // so the first block is at 8 + 26 = 34.
    const Bytes tag = {'V', 'T', 'L', 'K', 0, 0, 0, 51};
    Bytes containedOther = tag;
    const Bytes other = withText(one, "CREATIVE VOICE FILE", 0x0114);
    containedOther.insert(containedOther.end(), other.begin(), other.end());
    Bytes containedNothing = tag;
    containedNothing.insert(containedNothing.end(), garbage.begin(), garbage.end());
    // The size 4 is less than the 8 bytes of the prefix itself. The valid voice file behind it
    // does not help, because the prefix is refused first.
    Bytes shortSyncs = {'V', 'C', 'T', 'L', 0, 0, 0, 4};
    shortSyncs.insert(shortSyncs.end(), one.begin(), one.end());
    const struct {
        std::string what;
        Bytes file;
        std::string shape;
        std::vector<VocOddity> oddities;
    } cases[] = {
        {"0x1A at offset 19 and no more", garbage, "", {VocOddity::NotVoiceFile}},
        {"another text whose header size leads to no block",
         noBlock,
         "",
         {VocOddity::NotVoiceFile}},
        {"another text whose header size is below 26",
         withHeaderSize(withText(one, "BullShit Voice File"), 20),
         "",
         {VocOddity::NotVoiceFile}},
        {"another text whose check word does not match",
         [&] {
             Bytes file = withText(one, "BullShit Voice File");
             // withText() has just written a matching check word, so this flipped bit is the
             // single thing wrong with the header.
             file[VocCheckWordOffset] ^= 1;
             return file;
         }(),
         "",
         {VocOddity::NotVoiceFile}},
        {"another text behind a prefix, of version 1.20",
         containedOther,
         "0:1@34[40+10] ",
         {VocOddity::ContainerPrefix, VocOddity::OtherSignature}},
        {"a prefix that no header follows", containedNothing, "", {VocOddity::NotVoiceFile}},
        {"a VCTL block shorter than its own header", shortSyncs, "", {VocOddity::NotVoiceFile}},
        {"Creative's text whatever the rest holds",
         withHeaderSize(one, 65535),
         "",
         {VocOddity::HeaderSizePastEnd}},
        {"a continuation of length 0: empty",
         emptyContinuation,
         "0:1@26[32+10] 0:2@42[46+0] 2:4@46 ",
         {}},
        {"a sound block of length 0 with nothing after it",
         emptyLengthZero,
         "",
         {VocOddity::BlockTooShort}},
        {"a repeat end of some bytes before a block", repeatOfBytes, "4:6@26 5:7@32 2:4@38 ", {}},
        {"a repeat end with no repeat open",
         endWithoutStart,
         "0:1@26[32+10] 5:7@42 ",
         {VocOddity::LengthPastEnd, VocOddity::NoTerminator}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = readAll(c.file);
        EXPECT_EQ(shape(read), c.shape);
        EXPECT_EQ(read.oddities, c.oddities);
    }
}

TEST(VocReader, StopsAtAFailedRead) {
    class Unreadable final : public ByteSource {
      public:
        // The size is large enough for a header, so the reader has to try a read and meet the
        // failure instead of judging the file by its size.
        std::uint64_t size() const override { return 100; }
        bool readAt(std::uint64_t, std::uint8_t*, std::size_t) override { return false; }
    } unreadable;
    VocReader reader(unreadable);
    VocPiece piece;
    EXPECT_EQ(reader.next(piece), VocReader::Step::Failed);
    // A failure must repeat like a normal end, so that a caller who asks again does not start a
    // new walk.
    EXPECT_EQ(reader.next(piece), VocReader::Step::Failed);
    EXPECT_TRUE(reader.faulty());
    EXPECT_EQ(reader.firstFault().kind, VocOddity::ReadFailed);
}

TEST(VocReader, KeepsTheFirstNotesAndCountsTheRest) {
    Bytes file = makeVocHeader();
    for (int n = 0; n < 100; ++n) {
        // The time constants alternate between 100 and 150, so each block after the first changes
        // the rate: 100 blocks make 99 notes.
        appendSoundBlock(file, static_cast<TimeConstant>(100 + n % 2 * 50), makeRamp(2));
    }
    appendTerminator(file);
    MemoryByteSource source(file);
    VocReader reader(source);
    VocPiece piece;
    // The body is empty because the walk itself is the point: the counts are complete once the
    // last block has been read.
    while (reader.next(piece) == VocReader::Step::Piece) {
    }
    // The list stops growing at its limit while the count goes on, so a file with many oddities
    // cannot grow the list without bound.
    EXPECT_EQ(reader.oddities().size(), VocReader::MostNotes);
    EXPECT_EQ(reader.oddityCount(), 99u);
    EXPECT_EQ(reader.blocksRead(), 100u);
}

}  // namespace
}  // namespace voxthin
