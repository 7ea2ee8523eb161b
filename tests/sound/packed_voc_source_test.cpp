// Packed voice files read as FFmpeg reads them: for every pack type and codec, in one
// block and across continuation and later sound blocks, the samples that the voice-file
// source gives are FFmpeg's decode of the same file. Any bytes are a valid packed stream,
// so the streams are random.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "read_whole_source.h"
#include "sound/voc_sound_source.h"
#include "temp_dir.h"
#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"
#include "words/source_words.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::readAll;
using testing::readBytes;
using testing::SurveyedSound;
using testing::TempDir;
using testing::writeBytes;

// FFmpeg's decodes of the voice files at `paths`, in one run of it (most of a run is its
// start): each file's samples as signed 16-bit values, all channels interleaved. Fails
// the test when FFmpeg does not decode them all.
std::vector<std::vector<int>> decodedByFfmpeg(const TempDir& dir,
                                              const std::vector<std::string>& paths) {
    std::string command = "ffmpeg -nostdin -loglevel error -y";
    for (const std::string& path : paths) {
        command += " -i '" + path + "'";
    }
    std::vector<std::string> raws;
    for (std::size_t n = 0; n < paths.size(); ++n) {
        raws.push_back(dir.file("ffmpeg" + std::to_string(n) + ".raw"));
        command += " -map " + std::to_string(n) + ":a -f s16le -c:a pcm_s16le '" + raws[n] + "'";
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::vector<int>> decoded;
    for (const std::string& raw : raws) {
        const Bytes bytes = readBytes(raw);
        std::vector<int>& samples = decoded.emplace_back();
        for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
            samples.push_back(static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8));
        }
    }
    return decoded;
}

struct PackedKind {
    const char* what;
    bool newFormat;  // in type 9 blocks, else in type 1 (after a type 8 for stereo)
    unsigned code;   // the pack type or the codec
    unsigned channels;
};

// A file of `kind` whose sound, `stream`, is cut into blocks at `cuts`: the first block a
// sound block, each later one a continuation, except the last, which is a sound block
// of its own when `laterSoundBlock`.
Bytes packedFile(const PackedKind& kind, const Bytes& stream, const std::vector<std::size_t>& cuts,
                 bool laterSoundBlock) {
    Bytes file = makeVocHeader();
    std::size_t from = 0;
    for (std::size_t n = 0; n <= cuts.size(); ++n) {
        const std::size_t to = n < cuts.size() ? cuts[n] : stream.size();
        const Bytes part(stream.begin() + static_cast<std::ptrdiff_t>(from),
                         stream.begin() + static_cast<std::ptrdiff_t>(to));
        const bool soundBlock = n == 0 || (laterSoundBlock && n == cuts.size());
        if (!soundBlock) {
            appendContinuationBlock(file, part);
        } else if (kind.newFormat) {
            appendNewSoundBlock(file, 11025, kind.code == 6 || kind.code == 7 ? 8 : 4,
                                static_cast<std::uint8_t>(kind.channels),
                                static_cast<std::uint16_t>(kind.code), part);
        } else {
            if (kind.channels == 2) {
                appendExtendedBlock(file, 11000.0, 2, static_cast<std::uint8_t>(kind.code));
            }
            appendSoundBlock(file, 165, part, static_cast<std::uint8_t>(kind.code));
        }
        from = to;
    }
    appendTerminator(file);
    return file;
}

TEST(PackedVocSource, GivesFfmpegsSamplesForEveryPackingInOneBlockAndAcrossBlocks) {
    const PackedKind kinds[] = {
        {"4-bit ADPCM", false, 1, 1},
        {"2.6-bit ADPCM", false, 2, 1},
        {"2-bit ADPCM", false, 3, 1},
        {"4-bit ADPCM in stereo", false, 1, 2},
        {"2-bit ADPCM in stereo", false, 3, 2},
        {"4-bit ADPCM of 16-bit sound", true, 0x200, 1},
        {"4-bit ADPCM of 16-bit sound in stereo", true, 0x200, 2},
        {"A-law", true, 6, 1},
        {"A-law in stereo", true, 6, 2},
        {"mu-law", true, 7, 1},
        {"mu-law in stereo", true, 7, 2},
        {"4-bit ADPCM in a new-format block", true, 1, 1},
    };
    TempDir dir;
    std::mt19937 random(2026);
    struct Packed {
        std::string what;
        unsigned channels;
        std::string path;
    };
    std::vector<Packed> files;
    for (const PackedKind& kind : kinds) {
        // More bytes than the source unpacks at a time, so that its pieces meet inside a
        // block; every byte value, so that A-law and mu-law are checked whole.
        Bytes stream(40000 + random() % 1000);
        for (std::size_t n = 0; n < stream.size(); ++n) {
            stream[n] = static_cast<std::uint8_t>(n < 512 ? n : random());
        }
        // Cuts between frames: FFmpeg drops the part of a frame that ends a block.
        const std::size_t a = kind.channels * (1 + random() % 2500);
        const std::size_t b = a + kind.channels * (1 + random() % 2500);
        const struct {
            const char* layout;
            std::vector<std::size_t> cuts;
            bool laterSoundBlock;
        } layouts[] = {
            {"one block", {}, false},
            {"continuation blocks", {a, b}, false},
            // The first block holds no more than the reference bytes. (FFmpeg drops a
            // first block of stereo sound that holds less than both of them.)
            {"continuations and a later sound block", {kind.channels, a, b}, true},
        };
        for (const auto& layout : layouts) {
            const std::string path = dir.file("packed" + std::to_string(files.size()) + ".voc");
            writeBytes(path, packedFile(kind, stream, layout.cuts, layout.laterSoundBlock));
            files.push_back({std::string(kind.what) + ", " + layout.layout, kind.channels, path});
        }
    }

    std::vector<std::string> paths;
    for (const Packed& packed : files) {
        paths.push_back(packed.path);
    }
    const std::vector<std::vector<int>> decoded = decodedByFfmpeg(dir, paths);
    ASSERT_EQ(decoded.size(), files.size());
    for (std::size_t at = 0; at < files.size(); ++at) {
        const Packed& packed = files[at];
        SCOPED_TRACE(packed.what);
        const std::vector<int>& reference = decoded[at];
        ASSERT_FALSE(reference.empty());
        ASSERT_EQ(reference.size() % packed.channels, 0u);
        std::vector<float> expected;
        for (std::size_t n = 0; n < reference.size(); n += packed.channels) {
            const float first = static_cast<float>(reference[n]) / 32768.0f;
            expected.push_back(packed.channels == 1
                                   ? first
                                   : 0.5f *
                                         (first + static_cast<float>(reference[n + 1]) / 32768.0f));
        }

        const Bytes file = readBytes(packed.path);
        MemoryByteSource bytes(file);
        const SurveyedSound sound(bytes);
        ASSERT_NE(sound.sound, nullptr) << soundProblemWords(sound.failure);
        EXPECT_EQ(sound.sound->sampleCount(), expected.size());
        // Pieces of 3 samples end inside a byte's samples; those of 4096 take many.
        for (const std::size_t piece : {std::size_t{3}, std::size_t{4096}}) {
            SurveyedSound again(bytes);
            ASSERT_NE(again.sound, nullptr);
            const std::vector<float> samples = readAll(*again.sound, piece);
            ASSERT_EQ(samples.size(), expected.size()) << piece;
            for (std::size_t n = 0; n < expected.size(); ++n) {
                ASSERT_EQ(samples[n], expected[n]) << "sample " << n << ", pieces of " << piece;
            }
        }
    }
}

TEST(PackedVocSource, RefusesPackingsItDoesNotDecodeAndAChangeOfPacking) {
    struct Case {
        const char* what;
        Bytes file;
        const char* refusal;
    };
    auto file = [](const std::function<void(Bytes&)>& blocks) {
        Bytes bytes = makeVocHeader();
        blocks(bytes);
        appendTerminator(bytes);
        return bytes;
    };
    const Case cases[] = {
        {"pack type 4", file([](Bytes& f) { appendSoundBlock(f, 165, Bytes(100, 7), 4); }),
         "block type 1 (sound data) at offset 26: pack type 4 is not converted; PCM, ADPCM, "
         "A-law and mu-law are"},
        {"codec 0x201", file([](Bytes& f) { appendNewSoundBlock(f, 8000, 4, 1, 0x201, Bytes(9)); }),
         "block type 9 (new sound data) at offset 26: codec 0x0201 with 4 bits is not converted"},
        {"2.6-bit stereo", file([](Bytes& f) {
             appendExtendedBlock(f, 11000.0, 2, 2);
             appendSoundBlock(f, 165, Bytes(100, 7), 2);
         }),
         "block type 8 (extended) at offset 26: 2.6-bit ADPCM in stereo is not converted; in mono "
         "it is"},
        {"ADPCM, then unpacked", file([](Bytes& f) {
             appendSoundBlock(f, 165, Bytes(100, 7), 1);
             appendSoundBlock(f, 165, Bytes(100, 7), 0);
         }),
         "block type 1 (sound data) at offset 132: changes the packing (8-bit unsigned PCM, 1 "
         "channel; the first sound block has 4-bit ADPCM, 1 channel)"},
        {"A-law, then mu-law", file([](Bytes& f) {
             appendNewSoundBlock(f, 8000, 8, 1, 6, Bytes(9));
             appendNewSoundBlock(f, 8000, 8, 1, 7, Bytes(9));
         }),
         "block type 9 (new sound data) at offset 51: changes the packing (mu-law, 1 channel;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryByteSource bytes(c.file);
        const SurveyedSound sound(bytes);
        EXPECT_EQ(sound.sound, nullptr);
        const std::string words = soundProblemWords(sound.failure);
        EXPECT_EQ(words.rfind(c.refusal, 0), 0u) << words;
    }
}

}  // namespace
}  // namespace voxthin
