// The odd headers and blocks that old games' voice files carry, one fixture each, made
// here: what the reader gives of it (its pieces and oddities), the inspector's line and
// JSON for it and whether that is a fault, and what voxthin-batch makes of it. Keeping
// the source's rate, a file it converts gives a target whose samples FFmpeg decodes to
// the fixture's own, byte for byte; one it does not is refused in words that name the
// block, its offset and the type or coding at fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "info/voc_info.h"
#include "temp_dir.h"
#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"
#include "voc/voc_format.h"
#include "voc/voc_reader.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 1000 samples, every byte telling where it came from.
const Bytes& sound() {
    // Built once and shared by reference, so the fixtures and the final comparison with FFmpeg's
    // output use the same 1000 bytes.
    static const Bytes samples = makeRamp(1000);
    return samples;
}

// A header of `version`, with the check word it calls for (or that of 1.10), and `text`
// in place of "Creative Voice File".
Bytes header(std::uint16_t version, const std::string& text = "Creative Voice File",
             bool matchingCheckWord = true) {
    // The standard header supplies everything that is not overwritten below, such as the offset of
    // the first block.
    Bytes bytes = makeVocHeader();
    // The copy takes the length of `text` and has no bound of its own, so `text` must be no longer
    // than the signature or it would run into the fields behind it. The texts used here all have
    // the 19 characters of the usual one.
    std::copy(text.begin(), text.end(), bytes.begin() + VocSignatureOffset);
    // The check word is the complement of the version plus 0x1234, cut to 16 bits. For 0x0100 that
    // is 0xFEFF + 0x1234 = 0x11133, kept as 0x1133; for 1.10 (0x010A) it is 0x1129. With
    // `matchingCheckWord` false the version field still says `version`, and only the check word is
    // that of 1.10.
    const auto check =
        static_cast<std::uint16_t>(~(matchingCheckWord ? version : VocVersion110) + 0x1234u);
    // Both words are stored low byte first, unlike the big-endian size in `contained`.
    bytes[VocVersionOffset] = static_cast<std::uint8_t>(version & 0xFFu);
    bytes[VocVersionOffset + 1] = static_cast<std::uint8_t>(version >> 8);
    bytes[VocCheckWordOffset] = static_cast<std::uint8_t>(check & 0xFFu);
    bytes[VocCheckWordOffset + 1] = static_cast<std::uint8_t>(check >> 8);
    return bytes;
}

// `bytes` after a container's tag and its 32-bit big-endian size.
Bytes contained(const char* tag, std::uint32_t size, const Bytes& bytes) {
    // Exactly four characters are taken, without the closing zero, so `tag` must have at least
    // four.
    Bytes file(tag, tag + 4);
    // The highest byte goes first: a size of 1041 (0x0411) becomes 00 00 04 11. The size is
    // written as given and not checked against `bytes`, so the caller must count the 8 bytes of
    // tag and size itself.
    for (const int shift : {24, 16, 8, 0}) {
        file.push_back(static_cast<std::uint8_t>(size >> shift));
    }
    file.insert(file.end(), bytes.begin(), bytes.end());
    return file;
}

// The new-format block's settings: 11025 frames per second, 8 bits, mono, `codec`.
Bytes newSoundSettings(std::uint16_t codec) {
    // The rate is a little-endian 32-bit number: 0x2B11 is 11025. With the four zero bytes at the
    // end the settings take 12 bytes, so the samples of a block at offset 26 begin at 26 + 4 + 12
    // = 42.
    return {0x11,
            0x2B,
            0,
            0,
            8,
            1,
            static_cast<std::uint8_t>(codec & 0xFFu),
            static_cast<std::uint8_t>(codec >> 8),
            0,
            0,
            0,
            0};
}

// The file `head` + the one sound block of the fixture's samples + the terminator.
Bytes oneBlock(Bytes head) {
    // The block begins right after the 26-byte header. Its type and length take 4 bytes and its
    // rate and pack type 2, so the samples begin at 32, which is where the "1@26[32+1000]" of many
    // rows comes from.
    appendSoundBlock(head, 165, sound());
    appendTerminator(head);
    return head;
}

// The block types and offsets of the pieces, and the data of each sound: "1@26[32+1000]".
std::string pieces(const Bytes& file, std::vector<VocOddity>& oddities, std::uint64_t& start) {
    MemoryByteSource bytes(file);
    VocReader reader(bytes);
    std::string shape;
    VocPiece piece;
    // The loop ends at any step that is not a piece, so a walk that stops early shows as a shorter
    // string. The terminator is not given as a piece and never appears in the result.
    while (reader.next(piece) == VocReader::Step::Piece) {
        shape += (shape.empty() ? "" : " ") + std::to_string(piece.block.type) + "@" +
                 std::to_string(piece.block.offset);
        if (piece.kind == VocPiece::Kind::Sound) {
            shape += "[" + std::to_string(piece.dataOffset) + "+" +
                     std::to_string(piece.dataLength) + "]";
        }
    }
    // The notes are complete only once the walk is over, so they are collected after the loop.
    // They are added to `oddities` without clearing it: the caller passes an empty vector.
    for (const VocOddityNote& note : reader.oddities()) {
        oddities.push_back(note.kind);
    }
    start = reader.header().start;
    return shape;
}

// The unsigned 8-bit samples that FFmpeg decodes from `path`.
Bytes ffmpegSamples(const std::string& path) {
    // The path stands between single quotes in a shell command, so it must not contain one. FFmpeg
    // writes bare samples to its standard output, with no header to skip.
    const std::string command = "ffmpeg -v quiet -i '" + path + "' -ac 1 -f u8 - 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    Bytes samples;
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run ffmpeg";
        return samples;
    }
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        samples.insert(samples.end(), buffer, buffer + got);
    }
    // Closing waits for FFmpeg and gives its status, after the pipe has been read to its end. The
    // check does not stop the test, so whatever was decoded still goes back to be compared.
    EXPECT_EQ(pclose(pipe), 0) << "ffmpeg could not decode " << path;
    return samples;
}

// One row of the table: a file and all that the reader, the inspector and the batch run are
// expected to make of it. The rows are filled by position, so a new field must be added to each of
// them in the same place.
struct OddFile {
    const char* what;  // and who writes it
    Bytes file;
    // In the notation of the function `pieces`.
    std::string pieces;
    // In the order the reader notes them; the comparison is of whole vectors, so order and repeats
    // count.
    std::vector<VocOddity> oddities;
    // Where the voice file's own header begins: 0 unless a container comes before it.
    std::uint64_t headerStart;
    // The inspector's line of the oddity that the file is here for, and its JSON kind;
    // none for a file that is read without one.
    std::string line;
    // Looked at only when `line` is not empty.
    const char* kind;
    bool fault;
    // What voxthin-batch says when it refuses the file; empty where it converts it.
    std::string refusal;
};

std::vector<OddFile> oddFiles() {
    using O = VocOddity;
    std::vector<OddFile> rows;
    rows.push_back(
        {"version 1.00 (German Day of the Tentacle, French Simon the Sorcerer 2, "
         "SimCity Classic)",
         oneBlock(header(0x0100)),
         "1@26[32+1000]",
         {O::UnknownVersion},
         0,
         "version 1.00 (0x0100) is none that the format's documents define (1.10 "
         "and 1.20); its check word matches it, and the file is read as any other",
         "unknown_version",
         false,
         ""});
    // The version is the same as in the row before, but the wrong check word is now the only
    // oddity expected: 0x1129 is stored where 0x1133 belongs.
    rows.push_back({"version 1.00 with the check word of 1.10",
                    oneBlock(header(0x0100, "Creative Voice File", false)),
                    "1@26[32+1000]",
                    {O::CheckWordWrong},
                    0,
                    "check word 0x1129 does not match the version (0x1133)",
                    "check_word_wrong",
                    false,
                    ""});
    for (const std::string& text : std::vector<std::string>{
             "BullShit Voice File", "CREATIVE VOICE FILE", "\x01reative Voice File"}) {
        // The report is expected to spell the control character as the four characters \x01, so
        // the expected line is built the same way.
        std::string shown;
        for (const char c : text) {
            shown += c == '\x01' ? std::string("\\x01") : std::string(1, c);
        }
        rows.push_back({"another header text (Might and Magic: Xeen; upper case; LBA's voices)",
                        oneBlock(header(VocVersion110, text)),
                        "1@26[32+1000]",
                        {O::OtherSignature},
                        0,
                        "the header's text is \"" + shown +
                            "\", not \"Creative Voice File\"; its size, version, check word and "
                            "first block hold, so it is read as a voice file",
                        "other_signature",
                        false,
                        ""});
    }
    const Bytes plain = makeVocFile(165, sound());
    // All offsets move by the container's 8 bytes: the block from 26 to 34, its samples from 32 to
    // 40.
    rows.push_back({"a VTLK container (SCUMM's talkie files)",
                    contained("VTLK", static_cast<std::uint32_t>(8 + plain.size()), plain),
                    "1@34[40+1000]",
                    {O::ContainerPrefix},
                    8,
                    "a VTLK container's 8 bytes at offset 0 come before the voice file, which is "
                    "read from offset 8",
                    "container_prefix",
                    false,
                    ""});
    // Four bytes of content, which with tag and size make the 12 that the VCTL container states.
    Bytes syncs = {0, 10, 0, 20};
    const Bytes talkie = contained("VTLK", static_cast<std::uint32_t>(8 + plain.size()), plain);
    syncs.insert(syncs.end(), talkie.begin(), talkie.end());
    // The voice file begins after both containers, at 12 + 8 = 20, so its block is at 46. The
    // expected line is that of the first container alone, and therefore names offset 12, where the
    // second one begins.
    rows.push_back({"a VCTL block of lip-sync times, then a VTLK container (MONSTER.SOU)",
                    contained("VCTL", 12, syncs),
                    "1@46[52+1000]",
                    {O::ContainerPrefix, O::ContainerPrefix},
                    20,
                    "a VCTL container's 12 bytes at offset 0 come before the voice file, which "
                    "is read from offset 12",
                    "container_prefix",
                    false,
                    ""});
    Bytes lengthZero = makeVocFile(165, sound());
    // Only the length field changes. The file has 1033 bytes and the body begins at 30, which
    // leaves 1003; without the terminator that is 1002, or 2 bytes of settings and 1000 samples.
    writeLength24(&lengthZero[VocBlockLengthOffset], 0);
    rows.push_back({"a sound block of length 0, to the end and its terminator",
                    lengthZero,
                    "1@26[32+1000]",
                    {O::LengthZero},
                    0,
                    "block type 1 (sound data) at offset 26: its length is 0, read as running to "
                    "the end of the file: 1002 bytes, up to the terminator that ends the file",
                    "length_zero",
                    false,
                    ""});
    Bytes newLengthZero = header(VocVersion120);
    appendBlock(newLengthZero, NewSoundDataBlockType, newSoundSettings(0));
    newLengthZero.insert(newLengthZero.end(), sound().begin(), sound().end());
    // `appendBlock` was given only the settings, and the samples were added behind it, so the
    // length field is overwritten here in any case. With no terminator to leave out, the body is
    // all 12 + 1000 = 1012 bytes, and two oddities are expected.
    writeLength24(&newLengthZero[VocBlockLengthOffset], 0);
    rows.push_back({"a new-format block of length 0 and no terminator",
                    newLengthZero,
                    "9@26[42+1000]",
                    {O::LengthZero, O::NoTerminator},
                    0,
                    "block type 9 (new sound data) at offset 26: its length is 0, read as "
                    "running to the end of the file: 1012 bytes",
                    "length_zero",
                    false,
                    ""});
    Bytes lengthless = makeVocHeader();
    appendRepeatStartBlock(lengthless, 2);
    appendSoundBlock(lengthless, 165, sound());
    // The type byte alone, with the terminator directly after it: the repeat end is at 1038 and
    // the next block at 1039.
    lengthless.push_back(RepeatEndBlockType);
    appendTerminator(lengthless);
    rows.push_back({"a repeat end without its length field",
                    lengthless,
                    "6@26 1@32[38+1000] 7@1038",
                    {O::RepeatEndWithoutLength},
                    0,
                    "block type 7 (repeat end) at offset 1038: no length field follows its type "
                    "byte; the next block begins at offset 1039",
                    "repeat_end_without_length",
                    false,
                    ""});
    Bytes extendedFirst = makeVocHeader();
    appendExtendedBlock(extendedFirst, 11025.0, 1);
    // The sound block's own rate byte is 0, since the extended block before it carries the rate
    // that counts. That block takes 8 bytes, which puts the sound block at 34.
    appendSoundBlock(extendedFirst, 0, sound());
    appendTerminator(extendedFirst);
    rows.push_back({"an extended block before the sound block (Lands of Lore's demo)",
                    extendedFirst,
                    "8@26 1@34[40+1000]",
                    {},
                    0,
                    "",
                    "",
                    false,
                    ""});
    Bytes silenceFirst = makeVocHeader();
    // The rate byte 131 means 1000000 / (256 - 131) = 8000 per second, while the sound's 165 means
    // about 10989. The converted file is still expected to decode to the 1000 sound samples alone,
    // with nothing for the silence.
    appendSilenceBlock(silenceFirst, 500, 131);
    appendSoundBlock(silenceFirst, 165, sound());
    appendTerminator(silenceFirst);
    rows.push_back({"a silence block at another rate before the sound (Igor)",
                    silenceFirst,
                    "3@26 1@33[39+1000]",
                    {},
                    0,
                    "",
                    "",
                    false,
                    ""});
    Bytes packType = makeVocHeader();
    // An unknown pack type does not stop the walk: the piece and its data range are still
    // expected, while the report calls it a fault and the batch run refuses the file.
    appendSoundBlock(packType, 165, sound(), 13);
    appendTerminator(packType);
    rows.push_back({"pack type 13 (Dark Forces mods)",
                    packType,
                    "1@26[32+1000]",
                    {O::UnknownCoding},
                    0,
                    "block type 1 (sound data) at offset 26: pack type 13 is none that voice "
                    "files define",
                    "unknown_coding",
                    true,
                    "block type 1 (sound data) at offset 26: pack type 13 is not converted"});
    Bytes codec = header(VocVersion120);
    appendBlock(codec, NewSoundDataBlockType, newSoundSettings(13));
    codec.insert(codec.end(), sound().begin(), sound().end());
    // The length must cover the settings and the samples added behind them, 1012 bytes, so that
    // the walk finds the terminator at 26 + 4 + 1012 = 1042 and not sample bytes where a block
    // should begin.
    writeLength24(&codec[VocBlockLengthOffset], 12 + 1000);
    appendTerminator(codec);
    rows.push_back({"codec 13 in a new-format block",
                    codec,
                    "9@26[42+1000]",
                    {O::UnknownCoding},
                    0,
                    "block type 9 (new sound data) at offset 26: codec 0x000D with 8 bits is none "
                    "that voice files define",
                    "unknown_coding",
                    true,
                    "block type 9 (new sound data) at offset 26: codec 0x000D with 8 bits is not "
                    "converted"});
    Bytes blockType = makeVocHeader();
    appendTextBlock(blockType, "hi");
    appendSoundBlock(blockType, 165, sound());
    // The walk is expected to end here: block 170 appears among the oddities but not among the
    // pieces. Its offset is 26 + 7 for the text block + 1006 for the sound block = 1039.
    appendBlock(blockType, 170, {1, 2, 3});
    appendTerminator(blockType);
    rows.push_back({"block type 170 (Dark Forces)",
                    blockType,
                    "5@26 1@33[39+1000]",
                    {O::UnknownBlockType},
                    0,
                    "block type 170 at offset 1039: not a block type of voice files",
                    "unknown_block_type",
                    true,
                    "block type 170 at offset 1039: not a block type of voice files"});
    return rows;
}

TEST(OddVoiceFiles, AreReadNamedAndConvertedOrRefusedByTheirBlockAndOffset) {
    testing::TempDir dir;
    int number = 0;
    for (const OddFile& row : oddFiles()) {
        SCOPED_TRACE(row.what);
        // New for each row, because `pieces` only adds to it.
        std::vector<VocOddity> oddities;
        std::uint64_t start = 0;
        EXPECT_EQ(pieces(row.file, oddities, start), row.pieces);
        EXPECT_EQ(oddities, row.oddities);
        EXPECT_EQ(start, row.headerStart);

        std::string lines;
        std::string json;
        InfoOptions options;
        MemoryByteSource bytes(row.file);
        const bool faulty = reportSourceFile(bytes, "ODD.VOC", options,
                                             [&](const std::string& text) { lines += text; });
        EXPECT_EQ(faulty, row.fault) << lines;
        options.json = true;
        // The second report gets a source of its own, so it does not depend on where the first
        // left its reading.
        MemoryByteSource again(row.file);
        EXPECT_EQ(reportSourceFile(again, "ODD.VOC", options,
                                   [&](const std::string& text) { json += text; }),
                  row.fault);
        // Text that is not valid JSON makes `parse` throw, which fails the test.
        const nlohmann::json document = nlohmann::json::parse(json);
        EXPECT_EQ(document["voice_file"], true);
        EXPECT_EQ(document["header"]["offset"], row.headerStart);
        EXPECT_EQ(document["fault"], row.fault);
        EXPECT_EQ(document["oddity_count"], row.oddities.size());
        if (!row.line.empty()) {
            // The line breaks on both sides make the match cover a whole line, so extra words
            // before or after the message would fail it.
            const std::string prefix = row.fault ? "  fault: " : "  oddity: ";
            EXPECT_NE(lines.find("\n" + prefix + row.line + "\n"), std::string::npos) << lines;
            // Kind and message must agree in the same entry. Other oddities of the file may stand
            // beside it, as the missing terminator does in the new-format row.
            bool found = false;
            for (const nlohmann::json& oddity : document["oddities"]) {
                if (oddity["kind"] == row.kind && oddity["message"] == row.line) {
                    found = true;
                    EXPECT_EQ(oddity["fault"], row.fault);
                }
            }
            EXPECT_TRUE(found) << json;
        }

        const std::string source = dir.file("odd" + std::to_string(number) + ".voc");
        // The number goes up here, after both names have used it, so each row has its own pair of
        // files.
        const std::string target = dir.file("out" + std::to_string(number++) + ".voc");
        testing::writeBytes(source, row.file);
        BatchOptions batch;
        batch.sources = {source};
        batch.target = target;
        BatchEnvironment environment;
        environment.messages = std::tmpfile();
        const int status = runBatch(batch, environment);
        const std::string messages = testing::takeText(environment.messages);
        if (row.refusal.empty()) {
            EXPECT_EQ(status, 0) << messages;
            // The target may differ from the source in its blocks and header; only the decoded
            // samples must be equal, so a single changed, lost or added one fails the row.
            EXPECT_EQ(ffmpegSamples(target), sound());
        } else {
            // A refusal needs both a failing status and the row's words; the words may stand
            // anywhere in the messages, as the run may print more around them.
            EXPECT_NE(status, 0);
            EXPECT_NE(messages.find(row.refusal), std::string::npos) << messages;
        }
    }
}

}  // namespace
}  // namespace voxthin
