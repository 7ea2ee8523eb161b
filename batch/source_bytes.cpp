/*
 * Reads a file at chosen offsets through one descriptor: open comes first and takes the size once,
 * readAt then fills the whole buffer or fails, and the destructor closes the descriptor.
 */
#include "batch/source_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace voxthin {

SourceFileBytes::~SourceFileBytes() {
    if (fd_ >= 0) {
        ::close(fd_);  // read only: nothing is lost whatever the close reports
    }
}

int SourceFileBytes::open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        return errno;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        return errno;
    }
    size_ = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return 0;
}

bool SourceFileBytes::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) {
    std::size_t got = 0;
    while (got < length) {
        // pread may deliver fewer bytes than asked: a request for 100 that brings 60 goes round
        // again for 40 at offset + 60.
        const ssize_t n =
            ::pread(fd_, buffer + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            lastError_ = n < 0 ? errno : 0;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace voxthin
