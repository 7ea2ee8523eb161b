#pragma once
// Voice files built in memory: fixtures for the tests and sample files for trying the
// programs out. Single-block files as the engine expects them, and files of several
// blocks as other programs write them. Not part of the programs, which write their
// targets' first bytes with voc/voc_format.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "voc/voc_format.h"

namespace voxthin {

// "Creative Voice File", 0x1A, header size 26, version 0x010A with its check word,
// then one 8-bit sound block (type 1, length samples + 2, `tc`, pack type 0, the
// samples) and the terminator 0. Empty when the samples do not fit in one block.
std::vector<std::uint8_t> makeVocFile(TimeConstant tc, const std::vector<std::uint8_t>& samples);

// A voice file as an encoder writes it that begins a new block every `blockSamples`
// samples (at least 1): a sound block with the first of them, continuation blocks with
// the rest, then the terminator.
std::vector<std::uint8_t> makeMultiBlockVocFile(TimeConstant tc,
                                                const std::vector<std::uint8_t>& samples,
                                                std::size_t blockSamples);

// The pieces, for files of any shape. Each append adds one block at the end of `file`;
// a body longer than a block holds is cut to 16,777,215 bytes.
std::vector<std::uint8_t> makeVocHeader();  // the 26 bytes before the first block
void appendBlock(std::vector<std::uint8_t>& file, std::uint8_t type,
                 const std::vector<std::uint8_t>& body);
void appendSoundBlock(std::vector<std::uint8_t>& file, TimeConstant tc,
                      const std::vector<std::uint8_t>& samples, std::uint8_t packType = 0);
void appendContinuationBlock(std::vector<std::uint8_t>& file,
                             const std::vector<std::uint8_t>& samples);
// An extended block (type 8), which sets the rate (`frameRate` frames per second), the
// pack type and the channels (1 or 2) of the sound block that follows it, whose own
// time constant and pack type then count for nothing.
void appendExtendedBlock(std::vector<std::uint8_t>& file, double frameRate, unsigned channels,
                         std::uint8_t packType = 0);
// A new-format sound block (type 9): `rate` frames per second, `bits` per sample, the
// channels, the codec (0: unsigned 8-bit, 4: signed 16-bit little-endian, 1 to 3: ADPCM),
// then `data`, the frames interleaved as the codec stores them.
void appendNewSoundBlock(std::vector<std::uint8_t>& file, std::uint32_t rate, std::uint8_t bits,
                         std::uint8_t channels, std::uint16_t codec,
                         const std::vector<std::uint8_t>& data);
// `count` samples of silence, 1 to 65536.
void appendSilenceBlock(std::vector<std::uint8_t>& file, std::uint32_t count, TimeConstant tc);
void appendMarkerBlock(std::vector<std::uint8_t>& file, std::uint16_t marker);
void appendTextBlock(std::vector<std::uint8_t>& file, const std::string& text);  // zero added
// `count` repeats of what follows up to the repeat end; 0xFFFF repeats without end.
void appendRepeatStartBlock(std::vector<std::uint8_t>& file, std::uint16_t count);
void appendRepeatEndBlock(std::vector<std::uint8_t>& file);
void appendTerminator(std::vector<std::uint8_t>& file);

// `count` samples rising by one from 0 and wrapping after 255: every byte tells
// where it came from, which makes picked positions easy to check.
std::vector<std::uint8_t> makeRamp(std::size_t count);

// `count` samples of a triangle wave around the silence value 128, one period every
// `period` samples (at least 4), swinging by `amplitude` (at most 127) either side.
std::vector<std::uint8_t> makeTestTone(std::size_t count, std::size_t period = 40,
                                       std::uint8_t amplitude = 100);

}  // namespace voxthin
