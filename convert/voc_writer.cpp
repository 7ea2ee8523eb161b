/*
 * Builds voice files in memory and makes samples to put in them. makeVocFile fills a zeroed
 * 32-byte prefix at the offsets of voc_format.h, then appends the samples and a terminator.
 * makeRamp and makeTestTone return bare samples, which become a file only when passed to it.
 */
#include "convert/voc_writer.h"

#include <cstring>

namespace voxthin {

namespace {

constexpr char VocSignature[] = "Creative Voice File";  // 19 bytes without the zero
constexpr std::uint8_t VocEndOfFileMark = 0x1A;
constexpr std::uint16_t VocVersion = 0x010A;
constexpr std::uint8_t SoundDataBlock = 1;
constexpr std::uint8_t UnpackedSamples = 0;
constexpr std::uint8_t TerminatorBlock = 0;

// Shifts, not a memory copy, so the low byte comes first on any host.
void putUint16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFFu);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// The format's check on the version: its complement plus 0x1234, modulo 65536.
std::uint16_t checkWordFor(std::uint16_t version) {
    // The inner cast drops the high bits that ~ sets after promotion to int; the outer one wraps
    // the sum. For 0x010A: 0xFEF5 + 0x1234 = 0x11129, kept as 0x1129.
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(~version) + 0x1234u);
}

}  // namespace

std::vector<std::uint8_t> makeVocFile(TimeConstant tc, const std::vector<std::uint8_t>& samples) {
    // An empty result can only mean this refusal: even without samples a file has 33 bytes.
    if (samples.size() > MaxSamplesInOneBlock) {
        return {};
    }
    std::vector<std::uint8_t> file(VocPrefixSize, 0);
    std::memcpy(file.data() + VocSignatureOffset, VocSignature, sizeof VocSignature - 1);
    file[VocEndOfFileMarkOffset] = VocEndOfFileMark;
    putUint16(file.data() + VocHeaderSizeOffset, static_cast<std::uint16_t>(VocHeaderSize));
    putUint16(file.data() + VocVersionOffset, VocVersion);
    putUint16(file.data() + VocCheckWordOffset, checkWordFor(VocVersion));
    file[VocBlockTypeOffset] = SoundDataBlock;
    // Three samples give length 5; the largest count allowed gives exactly 0xFFFFFF.
    writeLength24(file.data() + VocBlockLengthOffset,
                  static_cast<std::uint32_t>(samples.size() + 2));
    file[VocTimeConstantOffset] = tc;
    file[VocPackTypeOffset] = UnpackedSamples;
    file.insert(file.end(), samples.begin(), samples.end());
    file.push_back(TerminatorBlock);
    return file;
}

std::vector<std::uint8_t> makeRamp(std::size_t count) {
    std::vector<std::uint8_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::uint8_t>(i & 0xFFu);
    }
    return samples;
}

std::vector<std::uint8_t> makeTestTone(std::size_t count, std::size_t period,
                                       std::uint8_t amplitude) {
    // Keeps the remainder and the division by half below from dividing by zero.
    const std::size_t usedPeriod = period < 4 ? 4 : period;
    // At most 127, so 128 + level stays within 1 to 255.
    const std::int32_t swing = amplitude > 127 ? 127 : amplitude;
    const std::int32_t half = static_cast<std::int32_t>(usedPeriod / 2);
    std::vector<std::uint8_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Distance from the middle of the period, 0 .. half: a triangle from -swing
        // to +swing and back.
        const std::int32_t phase = static_cast<std::int32_t>(i % usedPeriod);
        // An odd period works too: 5 gives half 2 and the distances 0, 1, 2, 1, 0.
        const std::int32_t fromMiddle = phase < half ? phase : 2 * half - phase;
        // Multiplied before dividing, to keep the fraction. With period 40 and amplitude 100,
        // phases 0, 10 and 20 give -100, 0 and 100, stored as 28, 128 and 228.
        const std::int32_t level = -swing + (2 * swing * fromMiddle) / half;
        samples[i] = static_cast<std::uint8_t>(128 + level);
    }
    return samples;
}

}  // namespace voxthin
