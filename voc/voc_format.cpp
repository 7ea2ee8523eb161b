#include "voc/voc_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voxthin {

namespace {

// The time constant counts microseconds per sample below 256.
constexpr std::int32_t MicrosecondsPerSecond = 1000000;
// The target's time constant is taken 4 lower than 256 - q, so that the rate it gets
// always lies below the one asked for.
constexpr std::int32_t TimeConstantBase = 252;

void putLittle16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFFu);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFFu);
}

}  // namespace

std::array<std::uint8_t, VocHeaderSize> vocFileHeader() {
    std::array<std::uint8_t, VocHeaderSize> header{};
    std::memcpy(header.data() + VocSignatureOffset, VocSignatureText, VocSignatureTextSize);
    header[VocEndOfFileMarkOffset] = VocEndOfFileMark;
    putLittle16(header.data() + VocHeaderSizeOffset, VocHeaderSize);
    putLittle16(header.data() + VocVersionOffset, VocVersion110);
    // The format's check on the version: its complement plus 0x1234, modulo 65536.
    putLittle16(header.data() + VocCheckWordOffset,
                static_cast<std::uint16_t>(~VocVersion110 + 0x1234u));
    return header;
}

VocPrefix soundBlockPrefix(TimeConstant tc) {
    // Until the finalisation patches it: the time constant and pack type, no samples.
    constexpr std::uint32_t EmptySoundBlockLength = SoundBlockSettingsSize;
    const std::array<std::uint8_t, VocHeaderSize> header = vocFileHeader();
    VocPrefix prefix{};
    std::copy(header.begin(), header.end(), prefix.begin());
    prefix[VocBlockTypeOffset] = SoundDataBlockType;
    writeLength24(prefix.data() + VocBlockLengthOffset, EmptySoundBlockLength);
    prefix[VocTimeConstantOffset] = tc;
    prefix[VocPackTypeOffset] = UnpackedPackType;
    return prefix;
}

float rateFromTimeConstant(TimeConstant tc) {
    const std::int32_t belowBase = static_cast<std::int32_t>(tc) - 256;  // -256 .. -1
    // Both operands are exact in double; the quotient is rounded once, to float.
    const double quotient =
        static_cast<double>(MicrosecondsPerSecond) / static_cast<double>(belowBase);
    const float rate = static_cast<float>(quotient);
    return std::fabs(rate);
}

TimeConstant timeConstantForRate(float requestedRate) {
    // The prompt only ever delivers whole numbers from 4000 to 23000. The clamp only
    // keeps the conversion and the division defined for anything else.
    float clamped = requestedRate;
    if (!(clamped >= 1.0f)) {
        clamped = 1.0f;
    } else if (clamped > 1.0e6f) {
        clamped = 1.0e6f;
    }
    // Round to nearest, ties to even (the default rounding mode).
    const std::int32_t wholeRate = static_cast<std::int32_t>(std::nearbyint(clamped));
    const std::int32_t quotient = MicrosecondsPerSecond / wholeRate;
    return static_cast<TimeConstant>(TimeConstantBase - quotient);
}

float stepRatioFor(float sourceRate, float newRate) {
    const float step = sourceRate / newRate;
    return step;
}

std::int32_t shownRate(float rate) {
    const float wholePart = std::floor(rate);
    return static_cast<std::int32_t>(wholePart);
}

double exactRateOfTimeConstant(TimeConstant tc) {
    return static_cast<double>(MicrosecondsPerSecond) / (256.0 - static_cast<double>(tc));
}

TimeConstant nearestTimeConstant(double rate) {
    // The two time constants whose periods, whole microseconds, lie on either side of the
    // rate's; of them, the one whose rate is nearer (the lower one where both are as near).
    const double period = static_cast<double>(MicrosecondsPerSecond) / rate;
    const long below = std::clamp(256 - static_cast<long>(std::ceil(period)), 0L, 255L);
    const long above = std::clamp(256 - static_cast<long>(std::floor(period)), 0L, 255L);
    const double lowRate = exactRateOfTimeConstant(static_cast<TimeConstant>(below));
    const double highRate = exactRateOfTimeConstant(static_cast<TimeConstant>(above));
    return static_cast<TimeConstant>(
        std::fabs(highRate - rate) < std::fabs(rate - lowRate) ? above : below);
}

namespace {

// An extended block's time constant: 65536 - 256,000,000 / (frames per second x channels).
constexpr double WideTimeConstantBase = 65536.0;
constexpr double WideTimeConstantNumerator = 256000000.0;

}  // namespace

double extendedBlockRate(std::uint16_t wideTimeConstant, std::uint32_t channels) {
    return WideTimeConstantNumerator /
           ((WideTimeConstantBase - wideTimeConstant) * static_cast<double>(channels));
}

std::uint16_t extendedTimeConstantFor(double frameRate, std::uint32_t channels) {
    const long tc =
        std::lround(WideTimeConstantBase -
                    WideTimeConstantNumerator / (static_cast<double>(channels) * frameRate));
    return static_cast<std::uint16_t>(tc < 0 ? 0 : (tc > 65535 ? 65535 : tc));
}

std::uint32_t readLittle16(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8);
}

std::uint32_t readLength24(const std::uint8_t* at) {
    return readLittle16(at) | (static_cast<std::uint32_t>(at[2]) << 16);
}

void writeLength24(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFFu);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFFu);
    at[2] = static_cast<std::uint8_t>((value >> 16) & 0xFFu);
}

std::uint32_t silenceSampleCount(const std::uint8_t* body) {
    // The field holds the count less one: 0 stands for one sample.
    return readLittle16(body) + 1;
}

}  // namespace voxthin
