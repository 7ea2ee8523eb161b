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

// Every read buffer is filled with this before the read, so bytes a short source
// cannot supply read as silence.
constexpr std::uint8_t BufferFillByte = 128;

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

// Unsigned 24-bit little-endian field at `at` (3 bytes).
std::uint32_t readLength24(const std::uint8_t* at);
void writeLength24(std::uint8_t* at, std::uint32_t value);

}  // namespace voxthin
