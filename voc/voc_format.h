#pragma once
// The first 32 bytes of a voice file and the one-byte time constant of its rate.
#include <array>
#include <cstddef>
#include <cstdint>

namespace voxthin {

constexpr std::size_t VocPrefixSize = 32;
using VocPrefix = std::array<std::uint8_t, VocPrefixSize>;
using TimeConstant = std::uint8_t;

// Offsets into the prefix, counted from the first byte of the file.
constexpr std::size_t VocSignatureOffset = 0;       // "Creative Voice File", 19 bytes
constexpr std::size_t VocEndOfFileMarkOffset = 19;  // 0x1A
constexpr std::size_t VocHeaderSizeOffset = 20;     // 16-bit LE, 26 in a well-formed file
constexpr std::size_t VocVersionOffset = 22;        // 16-bit LE, minor byte first
constexpr std::size_t VocCheckWordOffset = 24;      // 16-bit LE, ~version + 0x1234
constexpr std::size_t VocBlockTypeOffset = 26;      // 1 = sound data
constexpr std::size_t VocBlockLengthOffset = 27;    // 24-bit LE: time constant, pack, samples
constexpr std::size_t VocTimeConstantOffset = 30;
constexpr std::size_t VocPackTypeOffset = 31;  // 0 = 8-bit unsigned samples
constexpr std::size_t VocHeaderSize = 26;
// The signature's text, 19 bytes without the zero, and the end-of-file mark after it.
constexpr char VocSignatureText[] = "Creative Voice File";
constexpr std::size_t VocSignatureTextSize = sizeof VocSignatureText - 1;
constexpr std::uint8_t VocEndOfFileMark = 0x1A;
// The versions that the format's documents define: 1.10, and 1.20 of the new-format
// block; this program writes 1.10.
constexpr std::uint16_t VocVersion110 = 0x010A;
constexpr std::uint16_t VocVersion120 = 0x0114;

// Block types. Every block but the terminator starts with its type byte and a 24-bit
// little-endian length of the bytes that follow those four.
constexpr std::uint8_t TerminatorBlockType = 0;
constexpr std::uint8_t SoundDataBlockType = 1;          // time constant, pack type, samples
constexpr std::uint8_t SoundContinuationBlockType = 2;  // more samples of the block before
constexpr std::uint8_t SilenceBlockType = 3;            // 16-bit count - 1, time constant
constexpr std::uint8_t MarkerBlockType = 4;             // 16-bit marker number
constexpr std::uint8_t TextBlockType = 5;               // zero-terminated text
constexpr std::uint8_t RepeatStartBlockType = 6;        // 16-bit count
constexpr std::uint8_t RepeatEndBlockType = 7;          // no body
constexpr std::uint8_t ExtendedBlockType = 8;           // 16-bit time constant, pack, mode
constexpr std::uint8_t NewSoundDataBlockType = 9;       // rate, bits, channels, codec, samples
constexpr std::size_t BlockHeaderSize = 4;
// A repeat start's count that repeats its part without end; any other plays the part
// that many times and once more.
constexpr std::uint16_t EndlessRepeat = 0xFFFF;
// The times a part of `count` plays, 0 without end; and the count for `plays` (0, or more
// than a count holds, repeats without end).
constexpr std::uint32_t playsOfRepeat(std::uint16_t count) {
    return count == EndlessRepeat ? 0 : static_cast<std::uint32_t>(count) + 1;
}
constexpr std::uint16_t repeatOfPlays(std::uint32_t plays) {
    return plays == 0 || plays > EndlessRepeat ? EndlessRepeat
                                               : static_cast<std::uint16_t>(plays - 1);
}
// A sound block's body begins with its time constant and pack type, 0 for unpacked 8-bit
// samples; the samples follow.
constexpr std::uint32_t SoundBlockSettingsSize = 2;
constexpr std::uint8_t UnpackedPackType = 0;
// A new-format sound block's body begins with its 32-bit rate, bits, channels, 16-bit
// codec and four reserved bytes; the data follows.
constexpr std::uint32_t NewSoundSettingsSize = 12;
// The codecs of new-format blocks that the format defines.
constexpr std::uint16_t UnsignedEightBitCodec = 0x0000;
constexpr std::uint16_t SignedSixteenBitCodec = 0x0004;
constexpr std::uint16_t ALawCodec = 0x0006;
constexpr std::uint16_t MuLawCodec = 0x0007;
constexpr std::uint16_t CreativeAdpcm16Codec = 0x0200;
// A silence block's body: the 16-bit count of its samples less one, then a time constant.
constexpr std::uint32_t SilenceBlockBodySize = 3;

// The largest value of a block's 24-bit length field.
constexpr std::uint32_t LargestBlockLength = 0xFFFFFF;
// The most samples one sound block holds: its length also counts the time constant and
// the pack-type byte.
constexpr std::size_t MaxSamplesInOneBlock = LargestBlockLength - 2;
// The most samples one sound-continuation block holds: its length counts samples only.
constexpr std::size_t MaxSamplesInContinuationBlock = LargestBlockLength;

// Every read buffer is filled with this before the read, so bytes a short source
// cannot supply read as silence.
constexpr std::uint8_t BufferFillByte = 128;
// Silence in unsigned 8-bit samples.
constexpr std::uint8_t SilentEightBitSample = 128;

// The rate, in samples per second, that a time constant stands for:
// 1,000,000 / (256 - tc), rounded once to the nearest float.
float rateFromTimeConstant(TimeConstant tc);
// The time constant the target gets for a requested rate of 4000 to 23000:
// 252 - 1,000,000 div round(requested). Always gives a rate below the request.
TimeConstant timeConstantForRate(float requestedRate);
// Distance between two kept source positions: sourceRate / newRate as a float.
float stepRatioFor(float sourceRate, float newRate);
// The whole number under which a rate is shown: rounded down.
std::int32_t shownRate(float rate);

// 1,000,000 / (256 - tc) in double precision, for the filter and for reading other
// programs' files: rates of time constants stand in ratios of small whole numbers, which
// the filter converts in segments.
double exactRateOfTimeConstant(TimeConstant tc);
// The time constant whose rate, 1,000,000 / (256 - tc), lies nearest to `rate` (3906.25
// to 1,000,000 Hz; the nearer end beyond them).
TimeConstant nearestTimeConstant(double rate);
// The frame rate of an extended block's 16-bit time constant, which counts the samples
// of all channels together: 256,000,000 / ((65536 - tc) * channels).
double extendedBlockRate(std::uint16_t wideTimeConstant, std::uint32_t channels);
// The 16-bit time constant of a frame rate, rounded: the inverse of extendedBlockRate.
std::uint16_t extendedTimeConstantFor(double frameRate, std::uint32_t channels);

// The samples a silence block stands for, from the first bytes of its body: 1 to 65536.
std::uint32_t silenceSampleCount(const std::uint8_t* body);

// The 26 bytes before the first block of every file this program writes: "Creative Voice
// File", 0x1A, header size 26, version 0x010A and its check word.
std::array<std::uint8_t, VocHeaderSize> vocFileHeader();
// A target's first 32 bytes: that header, then the header of one 8-bit sound block with
// `tc`, whose length the finalisation patches (2, for no samples, until then).
VocPrefix soundBlockPrefix(TimeConstant tc);

// Unsigned 16-bit little-endian field at `at` (2 bytes).
std::uint32_t readLittle16(const std::uint8_t* at);
// Unsigned 24-bit little-endian field at `at` (3 bytes).
std::uint32_t readLength24(const std::uint8_t* at);
void writeLength24(std::uint8_t* at, std::uint32_t value);

}  // namespace voxthin
