#include "convert/source_bytes.h"

#include <unistd.h>

#include <cerrno>

#include "fileio/interrupted_calls.h"

namespace voxthin {

bool SourceFileBytes::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) {
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = retryOnInterrupt([&] {
            return calls_.pread(fd_, buffer + got, length - got, static_cast<off_t>(offset + got));
        });
        if (n <= 0) {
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
