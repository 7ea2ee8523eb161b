#include "convert/aligned_bytes.h"

#include <new>

namespace voxthin {

namespace {

constexpr std::align_val_t CacheLine{CacheLineBytes};

}  // namespace

void AlignedBytesRelease::operator()(std::uint8_t* bytes) const {
    ::operator delete[](bytes, CacheLine);
}

AlignedBytes allocateAlignedBytes(std::size_t count) {
    return AlignedBytes(static_cast<std::uint8_t*>(::operator new[](count, CacheLine)));
}

}  // namespace voxthin
