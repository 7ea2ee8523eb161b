/*
 * Reads a file at chosen offsets with pread, so the handle's position stays put. Small reads
 * inside the file are copied from a window, refilled from the requested offset when it doesn't
 * cover them; the rest go straight to the file. A failed read leaves its cause in lastError_ for
 * readFailure().
 */
#include "convert/source_bytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileio/interrupted_calls.h"

namespace voxthin {

bool SourceFileBytes::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) {
    // The offset is compared first because size_ - offset is unsigned and would wrap past the end.
    if (length > SmallReadBytes || offset > size_ || length > size_ - offset) {
        return readDirect(offset, buffer, length);
    }
    if (offset < windowStart_ || offset + length > windowStart_ + windowLength_) {
        if (!window_) {
            window_.reset(new std::uint8_t[size_ < WindowBytes ? size_ : WindowBytes]);
        }
        // In a 100,000-byte file, a miss at 90,000 loads the last 10,000 bytes.
        const std::uint64_t left = size_ - offset;
        windowLength_ = static_cast<std::size_t>(left < WindowBytes ? left : WindowBytes);
        windowStart_ = offset;
        if (!readDirect(offset, window_.get(), windowLength_)) {
            // The failed refill may have overwritten part of the window, so it counts as empty.
            windowLength_ = 0;
            return false;
        }
    }
    if (length > 0) {
        std::memcpy(buffer, window_.get() + (offset - windowStart_), length);
    }
    return true;
}

bool SourceFileBytes::readDirect(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) {
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = retryOnInterrupt([&] {
            return calls_.pread(fd_, buffer + got, length - got, static_cast<off_t>(offset + got));
        });
        if (n <= 0) {
            // Zero stands for a file that ended early, where pread sets no errno.
            lastError_ = n < 0 ? errno : 0;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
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
