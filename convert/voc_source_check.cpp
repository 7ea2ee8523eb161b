/*
 * Sorts a source by its first 32 bytes alone. classifyVocSource runs its tests in a fixed order
 * and the first to fail names the kind; unconvertibleSourceReason hands that kind to
 * describeVocSourceKind for its words. Nothing is read from a file here and no state is kept.
 */
#include "convert/voc_source_check.h"

#include <cstring>

namespace voxthin {

namespace {

// The signature and the end-of-file mark that follows it, 20 bytes.
constexpr char VocMagic[] = "Creative Voice File\x1A";

}  // namespace

VocSourceKind classifyVocSource(const VocPrefix& prefix, std::size_t bytesRead) {
    // The count is tested first, so a 31-byte source is refused whatever its bytes say.
    if (bytesRead < VocPrefixSize ||
        std::memcmp(prefix.data() + VocSignatureOffset, VocMagic, sizeof VocMagic - 1) != 0) {
        return VocSourceKind::NotVoiceFile;
    }
    // Low byte first: 1A 00 gives 26.
    const unsigned headerSize = static_cast<unsigned>(prefix[VocHeaderSizeOffset]) |
                                (static_cast<unsigned>(prefix[VocHeaderSizeOffset + 1]) << 8);
    // Must precede the block tests: their fixed offsets 26 and 31 lie in the first block only
    // after a 26-byte header.
    if (headerSize != VocHeaderSize) {
        return VocSourceKind::HeaderSizeNot26;
    }
    if (prefix[VocBlockTypeOffset] != SoundDataBlockType) {
        return VocSourceKind::FirstBlockNotSound;
    }
    if (prefix[VocPackTypeOffset] != UnpackedPackType) {
        return VocSourceKind::PackedSamples;
    }
    return VocSourceKind::EightBitSound;
}

const char* describeVocSourceKind(VocSourceKind kind) {
    switch (kind) {
        case VocSourceKind::EightBitSound:
            return "8-bit sound data";
        case VocSourceKind::NotVoiceFile:
            return "not a voice file";
        case VocSourceKind::HeaderSizeNot26:
            return "header size is not 26";
        case VocSourceKind::FirstBlockNotSound:
            return "first block is not 8-bit sound data";
        case VocSourceKind::PackedSamples:
            return "packed samples";
    }
    // Reached only by a value outside the enumeration.
    return "not a voice file";
}

const char* unconvertibleSourceReason(const VocPrefix& prefix, std::size_t bytesRead) {
    const VocSourceKind kind = classifyVocSource(prefix, bytesRead);
    return kind == VocSourceKind::EightBitSound ? nullptr : describeVocSourceKind(kind);
}

}  // namespace voxthin
