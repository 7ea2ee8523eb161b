#pragma once
// Packed sound of voice files, decoded to signed 16-bit samples: the 4, 2.6 and 2-bit
// Creative ADPCM of 8-bit sound (the sound block's pack types 1 to 3, and the new-format
// block's codecs of the same numbers), the 4-bit Creative ADPCM of 16-bit sound (codec
// 0x0200), A-law (6) and mu-law (7), as the reader of voice files names them.
//
// The decoding is FFmpeg's, sample for sample, as that is the decoder other programs play
// these files with: the ADPCM of 8-bit sound takes the first byte of the stream (one per
// channel) as a plain 8-bit sample, once for the whole stream and never again in a
// continuation or a later sound block; the predictor starts at 0 all the same. Every byte
// after that is decoded, and the state goes on from block to block.
#include <cstddef>
#include <cstdint>

#include "voc/voc_reader.h"

namespace voxthin {

// Whether `encoding` is one of the packed ones decoded here for `channels` (1 or 2)
// interleaved channels: all of them in mono, and all but the 2.6-bit ADPCM in stereo,
// whose stereo layout has no one reading.
bool decodesPacked(VocEncoding encoding, unsigned channels);

// The plain bytes at the start of a packed stream: one for each channel of the 8-bit
// sound's ADPCM, none for the others.
std::uint64_t streamReferenceBytes(VocEncoding encoding, unsigned channels);

// The frames that `bytes` bytes of a packed stream give, in full, as a decoder takes them
// (incomplete frames not counted); `referenceBytes` of them, at their start, are the
// stream's plain first samples (0 after the stream's first bytes). The one count of
// packed sound, which vocFramesIn gives too.
std::uint64_t packedFramesIn(VocEncoding encoding, unsigned channels, std::uint64_t bytes,
                             std::uint64_t referenceBytes);

// The G.711 expansions, to 16-bit samples.
std::int16_t expandALaw(std::uint8_t byte);
std::int16_t expandMuLaw(std::uint8_t byte);

// One stream of packed sound, fed its bytes in order in pieces of any size. The samples
// of all channels come interleaved.
class PackedSoundDecoder {
  public:
    // `encoding` and `channels` must be ones that decodesPacked() accepts.
    PackedSoundDecoder(VocEncoding encoding, unsigned channels);

    // The most samples that `bytes` bytes decode to, for the size of an output buffer.
    static std::size_t mostSamples(VocEncoding encoding, std::size_t bytes);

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
    // One sample of the 8-bit sound's ADPCM: `bits` wide, its highest the sign, the rest
    // shifted by 7 + step + `shift`.
    static std::int16_t expandCreative(Channel& channel, unsigned code, unsigned bits,
                                       unsigned shift);
    // One sample of the 16-bit sound's ADPCM.
    static std::int16_t expandSixteenBit(Channel& channel, unsigned nibble);

    VocEncoding encoding_;
    unsigned channels_;
    unsigned referenceLeft_;  // plain bytes still to come at the stream's start
    Channel state_[2];
};

}  // namespace voxthin
