/*
 * Builds voice files as byte vectors, front to back: the header, then blocks, then a terminator.
 * The typed append functions lay out a block's body and hand it to appendBlock, which alone writes
 * the type and the 24-bit length; the terminator bypasses it, having no length. The two whole-file
 * makers combine these pieces, and the ramp and tone makers supply samples for them. Nothing is
 * kept between calls except the caller's vector, so the order of the calls is the order in the
 * file: header first, terminator last. The append functions do not check that order.
 */
#include "tools/voc_fixture_writer.h"

#include <array>
#include <cmath>
#include <cstring>

namespace voxthin {

namespace {

// Low byte first, as the format stores its numbers: 0x1234 becomes 0x34, 0x12.
void putUint16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFFu);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::vector<std::uint8_t> makeVocHeader() {
    const std::array<std::uint8_t, VocHeaderSize> header = vocFileHeader();
    return std::vector<std::uint8_t>(header.begin(), header.end());
}

void appendBlock(std::vector<std::uint8_t>& file, std::uint8_t type,
                 const std::vector<std::uint8_t>& body) {
    // One clipped length serves both the header and the copy, so the length field always matches
    // the bytes that follow it, even when the body is cut.
    const std::size_t length = body.size() < LargestBlockLength ? body.size() : LargestBlockLength;
    std::uint8_t header[BlockHeaderSize] = {type, 0, 0, 0};
    // Starts behind the type byte and fills the three bytes set to zero above.
    writeLength24(header + 1, static_cast<std::uint32_t>(length));
    file.insert(file.end(), header, header + sizeof header);
    file.insert(file.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(length));
}

// The time constant and pack type belong to the body, so 100 samples give a block length of 102.
// They also take two bytes from what a block can hold; samples beyond that are cut by appendBlock.
void appendSoundBlock(std::vector<std::uint8_t>& file, TimeConstant tc,
                      const std::vector<std::uint8_t>& samples, std::uint8_t packType) {
    std::vector<std::uint8_t> body;
    body.reserve(samples.size() + 2);
    body.push_back(tc);
    body.push_back(packType);
    body.insert(body.end(), samples.begin(), samples.end());
    appendBlock(file, SoundDataBlockType, body);
}

// Carries samples alone: rate and packing carry over from the sound block before it, so one must
// already be in the file.
void appendContinuationBlock(std::vector<std::uint8_t>& file,
                             const std::vector<std::uint8_t>& samples) {
    appendBlock(file, SoundContinuationBlockType, samples);
}

void appendExtendedBlock(std::vector<std::uint8_t>& file, double frameRate, unsigned channels,
                         std::uint8_t packType) {
    // The time constant counts the frames of all channels together.
    const std::uint16_t tc = extendedTimeConstantFor(frameRate, channels);
    // Channels are stored less one, 0 for mono and 1 for stereo, so the caller must pass at least
    // 1.
    appendBlock(file, ExtendedBlockType,
                {static_cast<std::uint8_t>(tc & 0xFF), static_cast<std::uint8_t>(tc >> 8), packType,
                 static_cast<std::uint8_t>(channels - 1)});
}

void appendNewSoundBlock(std::vector<std::uint8_t>& file, std::uint32_t rate, std::uint8_t bits,
                         std::uint8_t channels, std::uint16_t codec,
                         const std::vector<std::uint8_t>& data) {
    // Twelve bytes stand before the data, numbers low byte first; a rate of 44100 (0xAC44) is
    // stored as 0x44, 0xAC, 0, 0. The last four are the format's reserved bytes, left at zero.
    std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(rate),
                                      static_cast<std::uint8_t>(rate >> 8),
                                      static_cast<std::uint8_t>(rate >> 16),
                                      static_cast<std::uint8_t>(rate >> 24),
                                      bits,
                                      channels,
                                      static_cast<std::uint8_t>(codec),
                                      static_cast<std::uint8_t>(codec >> 8),
                                      0,
                                      0,
                                      0,
                                      0};
    body.insert(body.end(), data.begin(), data.end());
    appendBlock(file, NewSoundDataBlockType, body);
}

void appendSilenceBlock(std::vector<std::uint8_t>& file, std::uint32_t count, TimeConstant tc) {
    // The field holds the count less one.
    const std::uint32_t stored = count == 0 ? 0 : (count - 1) & 0xFFFFu;
    appendBlock(
        file, SilenceBlockType,
        {static_cast<std::uint8_t>(stored & 0xFFu), static_cast<std::uint8_t>(stored >> 8), tc});
}

void appendMarkerBlock(std::vector<std::uint8_t>& file, std::uint16_t marker) {
    std::uint8_t body[2];
    putUint16(body, marker);
    appendBlock(file, MarkerBlockType, {body[0], body[1]});
}

void appendTextBlock(std::vector<std::uint8_t>& file, const std::string& text) {
    std::vector<std::uint8_t> body(text.begin(), text.end());
    body.push_back(0);
    appendBlock(file, TextBlockType, body);
}

void appendRepeatStartBlock(std::vector<std::uint8_t>& file, std::uint16_t count) {
    std::uint8_t body[2];
    putUint16(body, count);
    appendBlock(file, RepeatStartBlockType, {body[0], body[1]});
}

void appendRepeatEndBlock(std::vector<std::uint8_t>& file) {
    // The type says it all, so the block is a bare header with length 0.
    appendBlock(file, RepeatEndBlockType, {});
}

void appendTerminator(std::vector<std::uint8_t>& file) {
    // A single byte without a length field, which is why appendBlock is not used.
    file.push_back(TerminatorBlockType);
}

std::vector<std::uint8_t> makeVocFile(TimeConstant tc, const std::vector<std::uint8_t>& samples) {
    // Refused here because appendBlock would cut the samples without telling the caller.
    if (samples.size() > MaxSamplesInOneBlock) {
        return {};
    }
    std::vector<std::uint8_t> file = makeVocHeader();
    file.reserve(VocPrefixSize + samples.size() + 1);
    appendSoundBlock(file, tc, samples);
    appendTerminator(file);
    return file;
}

std::vector<std::uint8_t> makeMultiBlockVocFile(TimeConstant tc,
                                                const std::vector<std::uint8_t>& samples,
                                                std::size_t blockSamples) {
    // At 0 the loop below would not advance and would go on appending empty blocks forever.
    std::size_t perBlock = blockSamples == 0 ? 1 : blockSamples;
    if (perBlock > MaxSamplesInOneBlock) {
        perBlock = MaxSamplesInOneBlock;
    }
    // Copies one block's samples, the last piece being shorter if need be. `from` must not exceed
    // the sample count, or the unsigned subtraction wraps.
    auto piece = [&](std::size_t from) {
        const std::size_t to = samples.size() - from < perBlock ? samples.size() : from + perBlock;
        return std::vector<std::uint8_t>(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                         samples.begin() + static_cast<std::ptrdiff_t>(to));
    };
    std::vector<std::uint8_t> file = makeVocHeader();
    // Written even when there are no samples, so the file still has its sound block. Ten samples
    // at 4 per block give a sound block with 0 to 3, then continuation blocks with 4 to 7 and 8 to
    // 9.
    appendSoundBlock(file, tc, piece(0));
    for (std::size_t from = perBlock; from < samples.size(); from += perBlock) {
        appendContinuationBlock(file, piece(from));
    }
    appendTerminator(file);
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
    // Keeps half at 2 or more, so the division below cannot be by zero.
    const std::size_t usedPeriod = period < 4 ? 4 : period;
    // With at most 127 either side of 128 the samples stay within 1 to 255.
    const std::int32_t swing = amplitude > 127 ? 127 : amplitude;
    const std::int32_t half = static_cast<std::int32_t>(usedPeriod / 2);
    std::vector<std::uint8_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Distance from the middle of the period, 0 .. half: a triangle from -swing
        // to +swing and back.
        const std::int32_t phase = static_cast<std::int32_t>(i % usedPeriod);
        const std::int32_t fromMiddle = phase < half ? phase : 2 * half - phase;
        // Multiplied before dividing, since fromMiddle / half alone would be 0 in whole numbers
        // until the peak. With period 40 and amplitude 100, phases 0, 10, 20 and 30 give samples
        // 28, 128, 228 and 128.
        const std::int32_t level = -swing + (2 * swing * fromMiddle) / half;
        samples[i] = static_cast<std::uint8_t>(128 + level);
    }
    return samples;
}

}  // namespace voxthin
