#pragma once
// Whether a source is a voice file of the one kind the engine converts: a 26-byte
// header followed by an 8-bit unpacked sound block. The full-screen program converts
// whatever it is given; the batch converter asks first.
#include <cstddef>

#include "convert/voc_format.h"

namespace voxthin {

enum class VocSourceKind {
    EightBitSound,       // converts as intended
    NotVoiceFile,        // no "Creative Voice File" and 0x1A at the start
    HeaderSizeNot26,     // the first block is not where the engine expects it
    FirstBlockNotSound,  // block type other than 1
    PackedSamples,       // pack type other than 0
};

// `bytesRead` is how many of the prefix's bytes the source supplied; a source shorter
// than the prefix holds no sound block and is not a voice file.
VocSourceKind classifyVocSource(const VocPrefix& prefix, std::size_t bytesRead);

// "not a voice file", "header size is not 26", "first block is not 8-bit sound data",
// "packed samples"; "8-bit sound data" for the kind that converts.
const char* describeVocSourceKind(VocSourceKind kind);

// The reason a source is not converted, or nullptr for one that is.
const char* unconvertibleSourceReason(const VocPrefix& prefix, std::size_t bytesRead);

}  // namespace voxthin
