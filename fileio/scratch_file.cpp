/*
 * Makes a temporary file held only by its open handle, and copies between descriptors.
 * createScratchFile removes any name the file got, so its space is freed once the handle closes.
 * copyStream keeps `copied` at the bytes written so far, also when it fails.
 */
#include "fileio/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace voxthin {

std::string scratchDirectory() {
    const char* fromEnvironment = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR gives /tmp, so the current directory plays no part.
    if (fromEnvironment != nullptr && fromEnvironment[0] == '/') {
        return fromEnvironment;
    }
    return "/tmp";
}

bool createScratchFile(FileAccess& files, const std::string& shownName, FileHandle& handle,
                       Failure& failure) {
    SystemCalls& calls = files.systemCalls();
    handle = NoFileHandle;
    auto hostRefused = [&](int error) {
        failure = hostFailure(FailedStep::Create, shownName, error,
                              codeForHostError(error, HostCall::Create));
    };
    const std::string directory = scratchDirectory();
    const int directoryFd = calls.open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (directoryFd < 0) {
        hostRefused(errno);
        return false;
    }
    std::string name;
    files.fileCreateTemporary(directoryFd, handle, name);
    if (files.recordFailure(FailedStep::Create, shownName, failure)) {
        handle = NoFileHandle;
    } else if (!name.empty() && calls.unlinkat(directoryFd, name.c_str(), 0) != 0) {
        // A name that stays would outlive the process: the file is not used.
        hostRefused(errno);
        // Closed after the failure has taken errno, which closing may overwrite.
        files.fileClose(handle);
        handle = NoFileHandle;
    }
    calls.close(directoryFd);
    return handle != NoFileHandle;
}

int copyStream(SystemCalls& calls, int from, int to, std::uint64_t limit,
               const std::function<bool()>& stop, std::uint64_t& copied) {
    copied = 0;
    std::vector<std::uint8_t> piece(StreamPieceBytes);
    // Tested between pieces, so a stream past the limit ends with `copied` above it and still
    // returns 0. With limit 10, an 11-byte stream gives 11; a 10-byte one is read once more to
    // find its end.
    while (copied <= limit) {
        const ssize_t got = calls.read(from, piece.data(), piece.size());
        if (got == 0) {
            return 0;
        }
        if (got < 0) {
            if (errno == EINTR && !stop()) {
                continue;
            }
            return errno;
        }
        // A write may take only part of the piece; the next starts where it stopped.
        for (std::size_t written = 0; written < static_cast<std::size_t>(got);) {
            const ssize_t put =
                calls.write(to, piece.data() + written, static_cast<std::size_t>(got) - written);
            if (put < 0) {
                if (errno == EINTR && !stop()) {
                    continue;
                }
                return errno;
            }
            written += static_cast<std::size_t>(put);
            copied += static_cast<std::uint64_t>(put);
        }
    }
    return 0;
}

}  // namespace voxthin
