/*
 * Serves reads at chosen offsets from two kept pieces of the file, its head and the latest small
 * window elsewhere, and reads the rest from the file. Short reads inside the file go through a
 * window, others through readCovered(); both end in readDirect(), which leaves the cause of a
 * failure in lastError_ for readFailure().
 */
#include "convert/source_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fileio/interrupted_calls.h"

namespace voxthin {

bool SourceFileBytes::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) {
    // The offset is compared with size_ before the subtraction, which could wrap otherwise. A read
    // past the end goes on to the file and fails there as a short one.
    if (length > SmallReadBytes || offset > size_ || length > size_ - offset) {
        return readCovered(offset, buffer, length);
    }
    Window* from = head_.holds(offset, length)     ? &head_
                   : window_.holds(offset, length) ? &window_
                                                   : nullptr;
    if (from == nullptr) {
        // A read within the head's reach reads the head, which is then kept.
        const bool inHead = head_.length == 0 && offset + length <= headBytes();
        from = inHead ? &head_ : &window_;
        if (!fillWindow(*from, inHead ? 0 : offset, inHead ? headBytes() : WindowBytes)) {
            return false;
        }
    }
    if (length > 0) {
        std::memcpy(buffer, from->bytes.get() + (offset - from->start), length);
    }
    return true;
}

bool SourceFileBytes::fillWindow(Window& window, std::uint64_t offset, std::size_t capacity) {
    if (!window.bytes) {
        // Allocated once, so each window must be filled with the same capacity every time;
        // `offset` must not lie past size_.
        window.bytes.reset(new std::uint8_t[size_ < capacity ? size_ : capacity]);
    }
    const std::uint64_t left = size_ - offset;
    window.length = static_cast<std::size_t>(left < capacity ? left : capacity);
    window.start = offset;
    if (!readDirect(offset, window.bytes.get(), window.length)) {
        // A failed read may have overwritten part of the old bytes, so the window must hold
        // nothing afterwards.
        window.length = 0;
        return false;
    }
    return true;
}

bool SourceFileBytes::readCovered(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) {
    if (head_.length > 0 && offset >= head_.start && offset < head_.start + head_.length) {
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(length, head_.start + head_.length - offset));
        std::memcpy(buffer, head_.bytes.get() + (offset - head_.start), count);
        offset += count;
        buffer += count;
        length -= count;
    }
    const std::uint64_t end = offset + length;
    // The window helps when it reaches the end of the read, since what is left is then still one
    // range. With a head of 65,536 bytes and a window from 100,000, reading 100,000 bytes at 44
    // copies 65,492 and 44 bytes and reads 34,464.
    if (length > 0 && window_.length > 0 && window_.start > offset && end > window_.start &&
        end <= window_.start + window_.length) {
        const std::size_t count = static_cast<std::size_t>(end - window_.start);
        std::memcpy(buffer + (length - count), window_.bytes.get(), count);
        length -= count;
    }
    return readDirect(offset, buffer, length);
}

bool SourceFileBytes::readDirect(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) {
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = retryOnInterrupt([&] {
            return calls_.pread(fd_, buffer + got, length - got, static_cast<off_t>(offset + got));
        });
        // Zero means the file ended early; it is kept as error 0, which readFailure() tells from
        // an errno.
        if (n <= 0) {
            lastError_ = n < 0 ? errno : 0;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool SourceBytesReader::read(std::uint8_t* buffer, std::size_t length) {
    if (!bytes_.readAt(offset_, buffer, length)) {
        return false;
    }
    // Moved on after a success alone, so a failed read leaves the position where it was.
    offset_ += length;
    return true;
}

Failure SourceFileBytes::readFailure() const {
    if (lastError_ == 0) {
        return ByteSource::readFailure();
    }
    return hostFailure(FailedStep::Read, {}, lastError_,
                       codeForSystemError(SystemError::ShortRead));
}

}  // namespace voxthin
