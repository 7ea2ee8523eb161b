// WAV, AIFF and FLAC targets as libsndfile reads them back: every sample as given, for
// lengths and pieces of every kind, around the mebibyte at which the writer hints the
// host to write back, 8 and 16 bits, mono and stereo.
#include "sound/sndfile_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "temp_dir.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The samples as libsndfile reads them, as the target took them: unsigned 8-bit, or
// signed 16-bit little-endian.
Bytes readBack(const std::string& path, const SoundTargetFormat& format) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file == nullptr) {
        return {};
    }
    EXPECT_EQ(info.samplerate, static_cast<int>(format.rate));
    EXPECT_EQ(info.channels, static_cast<int>(format.channels));
    // A FLAC stream of no samples does not say how many it holds.
    std::vector<short> samples;
    std::vector<short> piece(4096 * static_cast<std::size_t>(info.channels));
    for (sf_count_t got = 0; (got = sf_readf_short(file, piece.data(), 4096)) > 0;) {
        samples.insert(samples.end(), piece.begin(), piece.begin() + got * info.channels);
    }
    if (info.frames != SF_COUNT_MAX) {
        EXPECT_EQ(static_cast<sf_count_t>(samples.size()) / info.channels, info.frames);
    }
    sf_close(file);
    Bytes bytes;
    for (const short value : samples) {
        if (format.bits == 8) {
            bytes.push_back(static_cast<std::uint8_t>((value >> 8) + 128));
        } else {
            bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
        }
    }
    return bytes;
}

TEST(SndfileTarget, HoldsEverySampleGivenWhateverThePieces) {
    testing::TempDir dir;
    std::mt19937 random(2026);
    constexpr std::size_t Mebibyte = 1 << 20;
    for (const SoundFileFormat type :
         {SoundFileFormat::Wav, SoundFileFormat::Aiff, SoundFileFormat::Flac}) {
        for (const unsigned bits : {8u, 16u}) {
            for (const unsigned channels : {1u, 2u}) {
                const std::size_t frameBytes = bits / 8 * channels;
                // Around the writeback hint's mebibyte, and seeded random lengths.
                std::vector<std::size_t> frames = {0, 1, Mebibyte / frameBytes - 1,
                                                   Mebibyte / frameBytes,
                                                   Mebibyte / frameBytes + 1};
                for (int n = 0; n < 3; ++n) {
                    frames.push_back(std::uniform_int_distribution<std::size_t>(2, 300000)(random));
                }
                for (const std::size_t count : frames) {
                    SCOPED_TRACE(::testing::Message()
                                 << static_cast<int>(type) << ", " << bits << " bits, "
                                 << channels << " channels, " << count << " frames");
                    Bytes samples(count * frameBytes);
                    for (std::uint8_t& byte : samples) {
                        byte = static_cast<std::uint8_t>(random());
                    }
                    const std::string path = dir.file("target");
                    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
                    ASSERT_GE(fd, 0);
                    const SoundTargetFormat format{type, 22050, bits, channels};
                    {
                        SndfileTarget target(posixSystemCalls(), fd, "target");
                        ASSERT_TRUE(target.open(format)) << target.failure().detail;
                        // Pieces of whole frames, of random sizes up to a little over a
                        // mebibyte.
                        for (std::size_t at = 0; at < samples.size();) {
                            const std::size_t piece =
                                frameBytes * std::uniform_int_distribution<std::size_t>(
                                                 1, (Mebibyte + 4096) / frameBytes)(random);
                            const std::size_t length = std::min(piece, samples.size() - at);
                            ASSERT_TRUE(target.write(samples.data() + at, length));
                            at += length;
                        }
                        ASSERT_TRUE(target.close());
                    }
                    ASSERT_EQ(::close(fd), 0);
                    EXPECT_EQ(readBack(path, format), samples);
                }
            }
        }
    }
}

}  // namespace
}  // namespace voxthin
