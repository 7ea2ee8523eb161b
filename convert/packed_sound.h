#pragma once
// Packed sound of voice files, decoded to signed 16-bit samples: the 4, 2.6 and 2-bit
// ADPCM of the sound block's pack types 1 to 3 (and of the new-format block's codecs of
// the same numbers), the new-format block's 4-bit ADPCM of 16-bit sound (codec 0x0200),
// A-law (6) and mu-law (7).
//
// The decoding is FFmpeg's, sample for sample, as that is the decoder other programs play
// these files with: the ADPCM kinds of the sound block take the first byte of the stream
// (one per channel) as a plain 8-bit sample, once for the whole stream and never again in a
// continuation or a later sound block; the predictor starts at 0 all the same. Every byte
// after that is decoded, and the state goes on from block to block.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace voxthin {

enum class PackedCoding {
    Adpcm4,         // 4-bit Creative ADPCM of 8-bit sound: two samples a byte, high nibble first
    Adpcm3,         // 2.6-bit: three samples a byte, of 3, 3 and 2 bits
    Adpcm2,         // 2-bit: four samples a byte, highest bits first
    Adpcm4Of16Bit,  // 4-bit Creative ADPCM of 16-bit sound, no reference byte
    ALaw,           // one sample a byte
    MuLaw,          // one sample a byte
};

// The coding of a sound block's pack type (1 to 3), or none for another value.
std::optional<PackedCoding> packedCodingOfPackType(unsigned packType);
// The coding of a new-format block's codec (1 to 3, 6, 7, 0x0200), or none for another.
std::optional<PackedCoding> packedCodingOfCodec(unsigned codec);
// "4-bit ADPCM", "2.6-bit ADPCM", "2-bit ADPCM", "4-bit ADPCM of 16-bit sound", "A-law",
// "mu-law".
const char* packedCodingName(PackedCoding coding);
// Whether the coding is decoded for `channels` (1 or 2) interleaved channels: all of them
// for mono, and all but the 2.6-bit kind for stereo, whose stereo layout has no one reading.
bool decodesChannels(PackedCoding coding, unsigned channels);

// The G.711 expansions, to 16-bit samples.
std::int16_t expandALaw(std::uint8_t byte);
std::int16_t expandMuLaw(std::uint8_t byte);

// One stream of packed sound, fed its bytes in order in pieces of any size. The samples
// of all channels come interleaved.
class PackedSoundDecoder {
  public:
    // `channels` must be one that decodesChannels() accepts.
    PackedSoundDecoder(PackedCoding coding, unsigned channels);

    // The most samples that `bytes` bytes decode to, for the size of an output buffer.
    static std::size_t mostSamples(PackedCoding coding, std::size_t bytes);

    // Decodes the next `count` bytes of the stream into `samples` (room for
    // mostSamples(count)); returns how many samples it wrote.
    std::size_t decode(const std::uint8_t* bytes, std::size_t count, std::int16_t* samples);

    // The samples the next `count` bytes decode to, the bytes counted as decode() takes
    // them (the reference bytes once); nothing is decoded. A decoder that counts is not
    // used to decode.
    std::uint64_t count(std::uint64_t bytes);

  private:
    struct Channel {
        int predictor = 0;
        int step = 0;
    };
    // One sample of the sound block's ADPCM: `bits` wide, its highest the sign, the rest
    // shifted by 7 + step + `shift`.
    static std::int16_t expandCreative(Channel& channel, unsigned code, unsigned bits,
                                       unsigned shift);
    // One sample of the 16-bit sound's ADPCM.
    static std::int16_t expandSixteenBit(Channel& channel, unsigned nibble);

    PackedCoding coding_;
    unsigned channels_;
    unsigned referenceLeft_;  // plain bytes still to come at the stream's start
    Channel state_[2];
};

}  // namespace voxthin
