#include "sound/declared_rate.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace voxthin {
namespace {

// The chunks looked at before giving up: a header holds its format chunk near the start.
constexpr int ChunksAtMost = 64;

std::uint32_t big32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | at[3];
}

std::uint32_t little32(const std::uint8_t* at) {
    return (std::uint32_t{at[3]} << 24) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[1]} << 8) | at[0];
}

bool readBytes(ByteSource& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t length) {
    return offset <= file.size() && length <= file.size() - offset &&
           file.readAt(offset, buffer, length);
}

// Walks the chunks of a RIFF or IFF file from `offset` to the chunk `wanted`; gives the
// offset of its data, or 0.
std::uint64_t findChunk(ByteSource& file, std::uint64_t offset, const char* wanted,
                        bool bigEndian) {
    for (int chunk = 0; chunk < ChunksAtMost; ++chunk) {
        std::uint8_t header[8];
        if (!readBytes(file, offset, header, sizeof header)) {
            return 0;
        }
        if (std::memcmp(header, wanted, 4) == 0) {
            return offset + 8;
        }
        const std::uint32_t length = bigEndian ? big32(header + 4) : little32(header + 4);
        offset += 8 + std::uint64_t{length} + (length & 1);  // chunks are padded to even
    }
    return 0;
}

DeclaredRate wavRate(ByteSource& file, bool bigEndian) {
    const std::uint64_t format = findChunk(file, 12, "fmt ", bigEndian);
    std::uint8_t fields[8];
    if (format == 0 || !readBytes(file, format, fields, sizeof fields)) {
        return {};
    }
    // Format tag and channels, then the frames per second.
    return {true, static_cast<double>(bigEndian ? big32(fields + 4) : little32(fields + 4)),
            SoundFileFormat::Wav};
}

DeclaredRate aiffRate(ByteSource& file) {
    const std::uint64_t common = findChunk(file, 12, "COMM", true);
    std::uint8_t fields[18];
    if (common == 0 || !readBytes(file, common, fields, sizeof fields)) {
        return {};
    }
    // Channels, frames and sample size, then the rate as an 80-bit extended number.
    return {true, extendedToDouble(fields + 8), SoundFileFormat::Aiff};
}

DeclaredRate flacRate(ByteSource& file) {
    // The first metadata block is STREAMINFO: block sizes and frame sizes, then the rate
    // in 20 bits.
    std::uint8_t block[4 + 18];
    if (!readBytes(file, 4, block, sizeof block) || (block[0] & 0x7F) != 0) {
        return {};
    }
    const std::uint8_t* info = block + 4;
    const std::uint32_t rate = (std::uint32_t{info[10]} << 12) | (std::uint32_t{info[11]} << 4) |
                               (std::uint32_t{info[12]} >> 4);
    // Then the channels, the bits and the total of samples in 36 bits, 0 where unknown.
    const std::uint64_t total = (std::uint64_t{info[13] & 0x0Fu} << 32) |
                                (std::uint64_t{info[14]} << 24) | (std::uint64_t{info[15]} << 16) |
                                (std::uint64_t{info[16]} << 8) | info[17];
    return {true, static_cast<double>(rate), SoundFileFormat::Flac, total == 0};
}

}  // namespace

double extendedToDouble(const std::uint8_t bytes[10]) {
    const bool negative = (bytes[0] & 0x80) != 0;
    const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    std::uint64_t mantissa = 0;
    for (int n = 2; n < 10; ++n) {
        mantissa = (mantissa << 8) | bytes[n];
    }
    double value = 0.0;
    if (exponent == 0x7FFF) {
        // The integer bit aside, a mantissa of 0 is an infinity, any other a NaN.
        value = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
    } else {
        value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    }
    return negative ? -value : value;
}

namespace {

// Whether the size of a RIFF or IFF file's outer chunk is one its writer put there before
// it knew the length.
bool placeholderSize(std::uint32_t size, std::uint64_t fileSize) {
    // SoX writes a size of 0x7F000000 and more (less what it has written) into a pipe.
    constexpr std::uint32_t SoxUnknownSize = 0x7F000000;
    return size == 0 || size == 0xFFFFFFFFu || (size >= SoxUnknownSize && fileSize < size / 2);
}

}  // namespace

DeclaredRate declaredRate(ByteSource& file) {
    std::uint8_t start[12];
    if (!readBytes(file, 0, start, sizeof start)) {
        return {};
    }
    auto withSize = [&](DeclaredRate declared, std::uint32_t size) {
        declared.lengthUnknown = declared.found && placeholderSize(size, file.size());
        return declared;
    };
    const bool riff = std::memcmp(start, "RIFF", 4) == 0 || std::memcmp(start, "RF64", 4) == 0;
    if ((riff || std::memcmp(start, "RIFX", 4) == 0) && std::memcmp(start + 8, "WAVE", 4) == 0) {
        return withSize(wavRate(file, !riff), riff ? little32(start + 4) : big32(start + 4));
    }
    if (std::memcmp(start, "FORM", 4) == 0 &&
        (std::memcmp(start + 8, "AIFF", 4) == 0 || std::memcmp(start + 8, "AIFC", 4) == 0)) {
        return withSize(aiffRate(file), big32(start + 4));
    }
    if (std::memcmp(start, "fLaC", 4) == 0) {
        return flacRate(file);
    }
    return {};
}

}  // namespace voxthin
