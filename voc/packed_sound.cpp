/*
 * Turns packed voice-file sound into signed 16-bit samples and tells how many samples a run of
 * bytes gives without decoding it. A decoder first passes on the plain bytes that open a stream,
 * then splits each later byte into codes and expands them, the ADPCM ones against a predictor and
 * step kept for each channel. That state and the number of plain bytes still due live in the
 * decoder, so bytes must arrive in stream order. Sizes and counts rest on one table of samples per
 * byte, which must match what the decoding writes for each encoding.
 */
#include "voc/packed_sound.h"

#include <algorithm>

namespace voxthin {

namespace {

// The sound block's ADPCM keeps its predictor within these, in 16-bit units.
constexpr int LowestCreativePrediction = -16384;
// The limits are 128 * (0 - 128) and 128 * (255 - 128), the same range that a plain reference byte
// spans.
constexpr int HighestCreativePrediction = 16256;
// The 16-bit sound's ADPCM: the step's factor, in 1/256, for each magnitude of a nibble,
// and the step's limits.
constexpr int SixteenBitStepFactors[8] = {230, 230, 230, 230, 307, 409, 512, 614};
constexpr int LowestSixteenBitStep = 511;
constexpr int HighestSixteenBitStep = 32767;
// G.711: the sign bit, the segment (exponent) bits and the mantissa bits of a byte.
constexpr unsigned G711Sign = 0x80;
constexpr unsigned G711SegmentMask = 0x70;
constexpr unsigned G711SegmentShift = 4;
constexpr unsigned G711MantissaMask = 0x0F;
constexpr unsigned ALawInversion = 0x55;  // every other bit is stored inverted
constexpr int MuLawBias = 0x84;

// The stream's first byte, one for each channel, is a plain sample.
bool takesReferenceByte(VocEncoding encoding) {
    return encoding == VocEncoding::CreativeAdpcm4 || encoding == VocEncoding::CreativeAdpcm3 ||
           encoding == VocEncoding::CreativeAdpcm2;
}

// Samples of one byte after the reference bytes, all channels together.
unsigned samplesPerByte(VocEncoding encoding) {
    switch (encoding) {
        case VocEncoding::CreativeAdpcm4:
        case VocEncoding::CreativeAdpcm16:
            return 2;
        case VocEncoding::CreativeAdpcm3:
            return 3;
        case VocEncoding::CreativeAdpcm2:
            return 4;
        // A-law and mu-law come here, with one sample in each byte.
        default:
            return 1;
    }
}

}  // namespace

bool decodesPacked(VocEncoding encoding, unsigned channels) {
    switch (encoding) {
        case VocEncoding::CreativeAdpcm3:
            return channels == 1;
        case VocEncoding::CreativeAdpcm4:
        case VocEncoding::CreativeAdpcm2:
        case VocEncoding::CreativeAdpcm16:
        case VocEncoding::ALaw:
        case VocEncoding::MuLaw:
            return channels == 1 || channels == 2;
        default:
            return false;
    }
}

std::uint64_t streamReferenceBytes(VocEncoding encoding, unsigned channels) {
    return takesReferenceByte(encoding) ? channels : 0;
}

std::uint64_t packedFramesIn(VocEncoding encoding, unsigned channels, std::uint64_t bytes,
                             std::uint64_t referenceBytes) {
    // A piece shorter than its reference bytes would otherwise make the subtraction below wrap
    // round.
    const std::uint64_t reference = std::min(bytes, referenceBytes);
    // Stereo 4-bit ADPCM, 10 bytes with 2 reference bytes: 2 + 8 * 2 = 18 values, so 9 frames.
    const std::uint64_t values = reference + (bytes - reference) * samplesPerByte(encoding);
    return values / (channels == 0 ? 1 : channels);
}

std::int16_t expandALaw(std::uint8_t byte) {
    const unsigned value = byte ^ ALawInversion;
    const int mantissa = static_cast<int>(value & G711MantissaMask);
    const unsigned segment = (value & G711SegmentMask) >> G711SegmentShift;
    // The 1 puts the value in the middle of its interval. Segments above 0 add a leading 32, so
    // segment 0 ends at 31 * 8 = 248 and segment 1 goes on at 33 * 8 = 264.
    const int magnitude =
        segment == 0 ? (2 * mantissa + 1) << 3 : (2 * mantissa + 1 + 32) << (segment + 2);
    // A set sign bit means positive here: 0xD5 inverts to 0x80 and gives 8, while 0x55 gives -8.
    return static_cast<std::int16_t>((value & G711Sign) != 0 ? magnitude : -magnitude);
}

std::int16_t expandMuLaw(std::uint8_t byte) {
    const unsigned value = ~static_cast<unsigned>(byte) & 0xFF;
    // The bias is added before the shift and taken off after it: 0xFF gives 132 - 132 = 0, and
    // 0x00 gives 132 - (252 << 7) = -32124. A set sign bit means negative, unlike in A-law.
    const int biased = ((static_cast<int>(value & G711MantissaMask) << 3) + MuLawBias)
                       << ((value & G711SegmentMask) >> G711SegmentShift);
    return static_cast<std::int16_t>((value & G711Sign) != 0 ? MuLawBias - biased
                                                             : biased - MuLawBias);
}

PackedSoundDecoder::PackedSoundDecoder(VocEncoding encoding, unsigned channels)
    : encoding_(encoding),
      channels_(channels),
      referenceLeft_(static_cast<unsigned>(streamReferenceBytes(encoding, channels))) {
    if (encoding == VocEncoding::CreativeAdpcm16) {
        // This step is a multiplier, where the 8-bit sound's is a shift that starts at 0. Left at
        // 0 it would make each channel's first difference 0, as the limits are applied only
        // afterwards.
        state_[0].step = state_[1].step = LowestSixteenBitStep;
    }
}

std::size_t PackedSoundDecoder::mostSamples(VocEncoding encoding, std::size_t bytes) {
    // An upper bound: a reference byte gives one sample, which is never more than a packed byte
    // gives.
    return bytes * samplesPerByte(encoding);
}

std::int16_t PackedSoundDecoder::expandCreative(Channel& channel, unsigned code, unsigned bits,
                                                unsigned shift) {
    const unsigned signBit = 1u << (bits - 1);
    const int magnitude = static_cast<int>(code & (signBit - 1));
    // The 4-bit code 0xF at step 0 has magnitude 7, so the predictor falls by 7 << 7 = 896 and the
    // step becomes 1.
    const int difference = magnitude << (7 + channel.step + static_cast<int>(shift));
    channel.predictor =
        std::clamp(channel.predictor + ((code & signBit) != 0 ? -difference : difference),
                   LowestCreativePrediction, HighestCreativePrediction);
    // The step grows on the largest magnitudes and shrinks on none.
    if (magnitude >= static_cast<int>(2 * bits - 3) && channel.step < 3) {
        // The threshold is 5 for 4-bit codes, 3 for 3-bit and 1 for 2-bit, so a 2-bit code moves
        // the step each time unless it is already at 0 or 3.
        ++channel.step;
    } else if (magnitude == 0 && channel.step > 0) {
        --channel.step;
    }
    return static_cast<std::int16_t>(channel.predictor);
}

std::int16_t PackedSoundDecoder::expandSixteenBit(Channel& channel, unsigned nibble) {
    const unsigned magnitude = nibble & 7;
    // Nibble 7 at step 511 adds (15 * 511) >> 3 = 958.
    const int difference = ((2 * static_cast<int>(magnitude) + 1) * channel.step) >> 3;
    // The prediction decays by 254/256 before the difference is added (>> floors, as the
    // reference does for negative predictions too).
    const int decayed = (channel.predictor * 254) >> 8;
    channel.predictor =
        std::clamp(decayed + ((nibble & 8) != 0 ? -difference : difference), -32768, 32767);
    // Changed only after the difference has used the old step: magnitude 7 takes 511 to (614 *
    // 511) >> 8 = 1225, and a magnitude below 4 shrinks the step down to its floor.
    channel.step = std::clamp((SixteenBitStepFactors[magnitude] * channel.step) >> 8,
                              LowestSixteenBitStep, HighestSixteenBitStep);
    return static_cast<std::int16_t>(channel.predictor);
}

std::size_t PackedSoundDecoder::decode(const std::uint8_t* bytes, std::size_t count,
                                       std::int16_t* samples) {
    std::int16_t* out = samples;
    std::size_t at = 0;
    // A piece may end before all reference bytes have come; the next call then takes the rest.
    for (; at < count && referenceLeft_ > 0; ++at, --referenceLeft_) {
        *out++ = static_cast<std::int16_t>(128 * (static_cast<int>(bytes[at]) - 128));
    }
    // The second channel's state; mono uses the first for every sample.
    Channel& left = state_[0];
    Channel& right = state_[channels_ == 2 ? 1 : 0];
    // In stereo ADPCM each byte starts with the left channel and holds whole pairs, so no channel
    // position is carried between calls.
    for (; at < count; ++at) {
        const unsigned byte = bytes[at];
        switch (encoding_) {
            case VocEncoding::CreativeAdpcm4:
                *out++ = expandCreative(left, byte >> 4, 4, 0);
                *out++ = expandCreative(right, byte & 0x0F, 4, 0);
                break;
            // Two 3-bit codes and a 2-bit one fill the byte. All use the left state, as this
            // encoding is accepted in mono only.
            case VocEncoding::CreativeAdpcm3:
                *out++ = expandCreative(left, byte >> 5, 3, 0);
                *out++ = expandCreative(left, (byte >> 2) & 0x07, 3, 0);
                *out++ = expandCreative(left, byte & 0x03, 2, 0);
                break;
            case VocEncoding::CreativeAdpcm2:
                *out++ = expandCreative(left, byte >> 6, 2, 2);
                *out++ = expandCreative(right, (byte >> 4) & 0x03, 2, 2);
                *out++ = expandCreative(left, (byte >> 2) & 0x03, 2, 2);
                *out++ = expandCreative(right, byte & 0x03, 2, 2);
                break;
            case VocEncoding::CreativeAdpcm16:
                *out++ = expandSixteenBit(left, byte >> 4);
                *out++ = expandSixteenBit(right, byte & 0x0F);
                break;
            case VocEncoding::ALaw:
                *out++ = expandALaw(static_cast<std::uint8_t>(byte));
                break;
            case VocEncoding::MuLaw:
                *out++ = expandMuLaw(static_cast<std::uint8_t>(byte));
                break;
            default:
                break;  // not packed: decodesPacked() refuses it
        }
    }
    return static_cast<std::size_t>(out - samples);
}

std::uint64_t PackedSoundDecoder::count(std::uint64_t bytes) {
    const std::uint64_t reference = std::min<std::uint64_t>(bytes, referenceLeft_);
    // Later calls must not count these bytes as plain again, so the count carries on across pieces
    // like the decoding.
    referenceLeft_ -= static_cast<unsigned>(reference);
    // One channel is passed so that nothing is rounded down to whole frames: 3 bytes of stereo
    // A-law count as 3 samples.
    return packedFramesIn(encoding_, 1, bytes, reference);  // samples of all channels
}

}  // namespace voxthin
