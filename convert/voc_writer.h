#pragma once
// Well-formed single-block voice files built in memory: fixtures for the tests and
// sample files for trying the programs out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/voc_format.h"

namespace voxthin {

// The largest number of samples one sound block can describe: its 24-bit length also
// counts the time constant and the pack-type byte.
constexpr std::size_t MaxSamplesInOneBlock = 0xFFFFFF - 2;

// "Creative Voice File", 0x1A, header size 26, version 0x010A with its check word,
// then one 8-bit sound block (type 1, length samples + 2, `tc`, pack type 0, the
// samples) and the terminator 0. Empty when the samples do not fit in one block.
std::vector<std::uint8_t> makeVocFile(TimeConstant tc, const std::vector<std::uint8_t>& samples);

// `count` samples rising by one from 0 and wrapping after 255: every byte tells
// where it came from, which makes picked positions easy to check.
std::vector<std::uint8_t> makeRamp(std::size_t count);

// `count` samples of a triangle wave around the silence value 128, one period every
// `period` samples (at least 4), swinging by `amplitude` (at most 127) either side.
std::vector<std::uint8_t> makeTestTone(std::size_t count, std::size_t period = 40,
                                       std::uint8_t amplitude = 100);

}  // namespace voxthin
