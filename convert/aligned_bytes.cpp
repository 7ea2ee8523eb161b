#include "convert/aligned_bytes.h"

#include <sys/mman.h>

namespace voxthin {

namespace {

constexpr std::size_t HugePageBytes = 2 << 20;
// From this size on a buffer is rounded up to whole huge pages: smaller ones would hold
// memory that they never touch.
constexpr std::size_t HugeBufferBytes = 1 << 20;

}  // namespace

void AlignedBytesRelease::operator()(std::uint8_t* bytes) const {
    ::operator delete[](bytes, alignment);
}

AlignedBytes allocateAlignedBytes(std::size_t count) {
    if (count < HugeBufferBytes) {
        const std::align_val_t cacheLine{CacheLineBytes};
        return AlignedBytes(static_cast<std::uint8_t*>(::operator new[](count, cacheLine)),
                            AlignedBytesRelease{cacheLine});
    }
    const std::size_t length = (count + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
    const std::align_val_t hugePage{HugePageBytes};
    AlignedBytes bytes(static_cast<std::uint8_t*>(::operator new[](length, hugePage)),
                       AlignedBytesRelease{hugePage});
    // A hint: refused (no huge pages in this kernel, or none free), the buffer is in small
    // pages, as it would be without it.
    (void)::madvise(bytes.get(), length, MADV_HUGEPAGE);
    return bytes;
}

}  // namespace voxthin
