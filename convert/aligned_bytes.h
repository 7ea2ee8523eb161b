#pragma once
// Buffers that the host copies a file's bytes into or out of. Each begins on a cache
// line: the host's copy between the page cache and a buffer that begins 16 bytes into a
// line (as glibc's large allocations do) takes about twice as long on some processors.
// One of a mebibyte or more is put in huge pages where the host has them: one page fault
// then maps what would take hundreds, each clearing its 4 KiB (about half a millisecond
// in a conversion of a large file).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace voxthin {

constexpr std::size_t CacheLineBytes = 64;

struct AlignedBytesRelease {
    std::align_val_t alignment;
    void operator()(std::uint8_t* bytes) const;
};

using AlignedBytes = std::unique_ptr<std::uint8_t[], AlignedBytesRelease>;

// At least `count` bytes at the start of a cache line, not cleared: their pages are
// touched only as they are filled. Throws std::bad_alloc.
AlignedBytes allocateAlignedBytes(std::size_t count);

}  // namespace voxthin
