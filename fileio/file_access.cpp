#include "fileio/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "fileio/dos_names.h"
#include "fileio/interrupted_calls.h"
#include "fileio/temporary_names.h"

namespace voxthin {
namespace {

// How an operation ended: why, the errno behind it and the code for fileErrorCode.
struct Outcome {
    FailureReason reason = FailureReason::None;
    int hostError = 0;
    FileErrorCode code = 0;
};

Outcome hostFailure(int hostError, HostCall call, bool directoryMissing = false) {
    // A reason of its own, so that both programs word it plainly.
    if (hostError == EMFILE || hostError == ENFILE) {
        return {FailureReason::TooManyOpenFiles, hostError, codeForHostError(hostError, call)};
    }
    return {FailureReason::Host, hostError, codeForHostError(hostError, call, directoryMissing)};
}

// A refusal by the layer's own rule, with no host error behind it.
Outcome layerRefusal(FailureReason reason) {
    return {reason, 0, codeForLayerReason(reason)};
}

// Handles 0 to 4 are the standard devices; no file the layer opens may take one.
constexpr int FirstFileHandle = LastDeviceHandle + 1;
constexpr int CommonOpenFlags = O_CLOEXEC | O_NOCTTY;

// Why a name is refused before anything is opened, or None.
FailureReason nameRefusal(NameRules rules, std::string_view name) {
    if (name.empty()) {
        return FailureReason::NameEmpty;
    }
    if (rules == NameRules::DosNames && name.size() > MaxDosNameLength) {
        return FailureReason::NameTooLong;
    }
    return FailureReason::None;
}

// The read-only attribute of a DOS file is a host file without any write permission
// bit. The layer tests the bits itself, so that a run as root sees what a user sees.
bool readOnly(const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0;
}

int openRetrying(SystemCalls& calls, const char* path, int flags, mode_t mode) {
    return retryOnInterrupt([&] { return calls.open(path, flags, mode); });
}

// After "no such file": whether it is the directory of the path that is missing.
bool directoryMissing(SystemCalls& calls, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return false;  // the current or the root directory
    }
    struct stat info {};
    return calls.stat(path.substr(0, slash).c_str(), &info) != 0;
}

Outcome openFailure(SystemCalls& calls, int hostError, HostCall call, const std::string& path) {
    return hostFailure(hostError, call, hostError == ENOENT && directoryMissing(calls, path));
}

Outcome createFile(SystemCalls& calls, NameRules rules, std::string_view name) {
    if (const FailureReason refusal = nameRefusal(rules, name); refusal != FailureReason::None) {
        return layerRefusal(refusal);
    }
    const std::string path = hostPathFor(calls, rules, name);
    struct stat info {};
    if (calls.stat(path.c_str(), &info) == 0 && readOnly(info)) {
        return layerRefusal(FailureReason::CreateRefusedReadOnly);
    }
    // Without waiting: a FIFO of that name with no reader would otherwise hold the open
    // for ever (it fails with ENXIO instead); for a plain file the flag changes nothing,
    // and the descriptor is closed again at once.
    const int fd = openRetrying(calls, path.c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | CommonOpenFlags,
                                NewFilePermissions);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM) {
            if (calls.stat(path.c_str(), &info) != 0) {
                return layerRefusal(FailureReason::CreateRefusedMissing);
            }
            if (readOnly(info)) {
                return layerRefusal(FailureReason::CreateRefusedReadOnly);
            }
        }
        return openFailure(calls, error, HostCall::Create, path);
    }
    // The file exists with length 0 now; it is opened again with fileOpen.
    calls.close(fd);
    return {};
}

// Moves a new descriptor off the device handles and checks that it fits a FileHandle.
// On failure the descriptor is closed.
Outcome placeHandle(SystemCalls& calls, int fd, FileHandle& handle) {
    if (fd < FirstFileHandle) {
        const int moved = calls.fcntlDupAtLeast(fd, FirstFileHandle);
        // EINVAL: the limit of open files lies below the lowest handle a file may take.
        const int error = moved < 0 && errno == EINVAL ? EMFILE : errno;
        calls.close(fd);
        if (moved < 0) {
            return hostFailure(error, HostCall::Open);
        }
        fd = moved;
    }
    if (fd > std::numeric_limits<FileHandle>::max()) {
        calls.close(fd);
        return hostFailure(EMFILE, HostCall::Open);
    }
    handle = static_cast<FileHandle>(fd);
    return {};
}

Outcome openFile(SystemCalls& calls, NameRules rules, std::string_view name, bool forWriting,
                 FileHandle& handle, struct stat* opened) {
    handle = NoFileHandle;
    if (const FailureReason refusal = nameRefusal(rules, name); refusal != FailureReason::None) {
        return layerRefusal(refusal);
    }
    const std::string path = hostPathFor(calls, rules, name);
    // Without waiting for a writer when the name is a FIFO: the caller looks at what it
    // opened. Reads of a regular file do not heed the flag.
    const int fd = openRetrying(calls, path.c_str(),
                                (forWriting ? O_RDWR : O_RDONLY | O_NONBLOCK) | CommonOpenFlags, 0);
    if (fd < 0) {
        return openFailure(calls, errno, HostCall::Open, path);
    }
    struct stat info {};
    int refusal = 0;
    if (calls.fstat(fd, &info) != 0) {
        refusal = errno;
    } else if (S_ISDIR(info.st_mode)) {
        refusal = EISDIR;  // a directory is no file to read
    } else if (forWriting && readOnly(info)) {
        refusal = EACCES;  // what the host tells a user who is not root
    }
    if (refusal != 0) {
        calls.close(fd);
        return hostFailure(refusal, HostCall::Open);
    }
    if (opened != nullptr) {
        *opened = info;
    }
    return placeHandle(calls, fd, handle);
}

Outcome readAll(SystemCalls& calls, FileHandle handle, std::uint8_t* buffer, std::size_t length) {
    if (length == 0) {
        return layerRefusal(FailureReason::EmptyBuffer);
    }
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got =
            retryOnInterrupt([&] { return calls.read(handle, buffer + done, length - done); });
        if (got < 0) {
            return hostFailure(errno, HostCall::Read);
        }
        if (got == 0) {
            return layerRefusal(FailureReason::ShortRead);  // the end of the file came first
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

// Hands `length` bytes to `put` (which writes from a pointer a count of bytes at an
// offset from the start of the transfer) until all are placed.
template <typename Put>
Outcome transferAll(const std::uint8_t* bytes, std::size_t length, Put put) {
    if (length == 0) {
        return layerRefusal(FailureReason::EmptyBuffer);
    }
    std::size_t done = 0;
    while (done < length) {
        const ssize_t placed =
            retryOnInterrupt([&] { return put(bytes + done, length - done, done); });
        if (placed < 0) {
            return hostFailure(errno, HostCall::Write);
        }
        if (placed == 0) {
            return layerRefusal(FailureReason::ShortWrite);
        }
        done += static_cast<std::size_t>(placed);
    }
    return {};
}

Outcome writeAll(SystemCalls& calls, FileHandle handle, const std::uint8_t* bytes,
                 std::size_t length) {
    return transferAll(bytes, length,
                       [&](const std::uint8_t* from, std::size_t count, std::size_t) {
                           return calls.write(handle, from, count);
                       });
}

Outcome writeAllAt(SystemCalls& calls, FileHandle handle, std::int64_t offset,
                   const std::uint8_t* bytes, std::size_t length) {
    return transferAll(
        bytes, length, [&](const std::uint8_t* from, std::size_t count, std::size_t done) {
            const auto at = static_cast<off_t>(offset + static_cast<std::int64_t>(done));
            return calls.pwrite(handle, from, count, at);
        });
}

Outcome lengthOf(SystemCalls& calls, FileHandle handle, std::int64_t& length) {
    length = -1;
    struct stat info {};
    if (calls.fstat(handle, &info) != 0) {
        return hostFailure(errno, HostCall::Status);
    }
    length = static_cast<std::int64_t>(info.st_size);
    return {};
}

// Only the owner may read or write a target while it is incomplete.
constexpr mode_t TemporaryFileMode = 0600;

bool unnamedFilesUnsupported(int error) {
    // EISDIR and ENOENT: a kernel that does not know O_TMPFILE; EOPNOTSUPP: a file
    // system that does not.
    return error == EOPNOTSUPP || error == EISDIR || error == ENOENT || error == EINVAL;
}

int createTemporaryFd(SystemCalls& calls, int directoryFd, std::string& name) {
    name.clear();
    constexpr int Access = O_RDWR | CommonOpenFlags;
    const int unnamed = retryOnInterrupt(
        [&] { return calls.openat(directoryFd, ".", O_TMPFILE | Access, TemporaryFileMode); });
    if (unnamed >= 0 || !unnamedFilesUnsupported(errno)) {
        return unnamed;
    }
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        std::string candidate = newTemporaryName();
        const int fd = retryOnInterrupt([&] {
            return calls.openat(directoryFd, candidate.c_str(),
                                O_CREAT | O_EXCL | O_NOFOLLOW | Access, TemporaryFileMode);
        });
        if (fd >= 0) {
            name = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Three moves: where the file is, to its end (which is its size), and back.
Outcome sizeOf(SystemCalls& calls, FileHandle handle, std::int32_t& size) {
    size = -1;
    const off_t position = calls.lseek(handle, 0, SEEK_CUR);
    if (position < 0) {
        return hostFailure(errno, HostCall::Seek);
    }
    const off_t end = calls.lseek(handle, 0, SEEK_END);
    if (end < 0) {
        return hostFailure(errno, HostCall::Seek);
    }
    if (calls.lseek(handle, position, SEEK_SET) < 0) {
        return hostFailure(errno, HostCall::Seek);
    }
    if (end > std::numeric_limits<std::int32_t>::max()) {
        return {FailureReason::TooLarge, EOVERFLOW, codeForHostError(EOVERFLOW, HostCall::Seek)};
    }
    size = static_cast<std::int32_t>(end);
    return {};
}

Outcome closeHandle(SystemCalls& calls, FileHandle handle) {
    if (handle >= 0 && handle <= LastDeviceHandle) {
        return layerRefusal(FailureReason::DeviceHandle);
    }
    // After EINTR the descriptor is released all the same on this host; do not retry.
    if (calls.close(handle) != 0 && errno != EINTR) {
        return hostFailure(errno, HostCall::Close);
    }
    return {};
}

}  // namespace

FileAccess::FileAccess(NameRules rules, SystemCalls& calls) : rules_(rules), calls_(calls) {}

void FileAccess::fileCreate(std::string_view name) {
    startOperation();
    const Outcome outcome = createFile(calls_, rules_, name);
    record(outcome.reason, outcome.hostError, outcome.code);
}

void FileAccess::openHandle(std::string_view name, bool forWriting, FileHandle& handle,
                            struct stat* opened) {
    startOperation();
    const Outcome outcome = openFile(calls_, rules_, name, forWriting, handle, opened);
    record(outcome.reason, outcome.hostError, outcome.code);
}

void FileAccess::fileOpen(std::string_view name, FileHandle& handle) {
    openHandle(name, true, handle, nullptr);
}

void FileAccess::fileOpenForReading(std::string_view name, FileHandle& handle,
                                    struct stat* opened) {
    openHandle(name, false, handle, opened);
}

void FileAccess::fileRead(FileHandle handle, std::uint8_t* buffer, std::size_t length) {
    startOperation();
    const Outcome outcome = readAll(calls_, handle, buffer, length);
    record(outcome.reason, outcome.hostError, outcome.code);
}

void FileAccess::fileWrite(FileHandle handle, const std::uint8_t* bytes, std::size_t length) {
    startOperation();
    const Outcome outcome = writeAll(calls_, handle, bytes, length);
    record(outcome.reason, outcome.hostError, outcome.code);
}

std::int32_t FileAccess::fileSize(FileHandle handle) {
    startOperation();
    std::int32_t size = -1;
    const Outcome outcome = sizeOf(calls_, handle, size);
    record(outcome.reason, outcome.hostError, outcome.code);
    return size;
}

void FileAccess::fileWriteAt(FileHandle handle, std::int64_t offset, const std::uint8_t* bytes,
                             std::size_t length) {
    startOperation();
    const Outcome outcome = writeAllAt(calls_, handle, offset, bytes, length);
    record(outcome.reason, outcome.hostError, outcome.code);
}

std::int64_t FileAccess::fileLength(FileHandle handle) {
    startOperation();
    std::int64_t length = -1;
    const Outcome outcome = lengthOf(calls_, handle, length);
    record(outcome.reason, outcome.hostError, outcome.code);
    return length;
}

void FileAccess::fileCreateTemporary(int directoryFd, FileHandle& handle, std::string& name) {
    startOperation();
    handle = NoFileHandle;
    const int fd = createTemporaryFd(calls_, directoryFd, name);
    if (fd < 0) {
        const int error = errno;
        name.clear();
        const Outcome outcome = hostFailure(error, HostCall::Create);
        record(outcome.reason, outcome.hostError, outcome.code);
        return;
    }
    Outcome outcome = placeHandle(calls_, fd, handle);
    if (outcome.code != 0 && !name.empty()) {
        // Nobody knows of the file yet: it goes again.
        calls_.unlinkat(directoryFd, name.c_str(), 0);
        name.clear();
    }
    record(outcome.reason, outcome.hostError, outcome.code);
}

void FileAccess::fileClose(FileHandle handle) {
    startOperation();
    const Outcome outcome = closeHandle(calls_, handle);
    record(outcome.reason, outcome.hostError, outcome.code);
}

Failure FileAccess::lastFailure(FailedStep step, const std::string& name) const {
    if (errorCode_ == 0 && reason_ == FailureReason::None) {
        return {};
    }
    Failure failure = ownFailure(step, name, reason_, hostError_);
    failure.code = errorCode_;
    return failure;
}

bool FileAccess::recordFailure(FailedStep step, const std::string& name, Failure& failure) const {
    if (errorCode_ == 0) {
        return false;
    }
    failure = lastFailure(step, name);
    return true;
}

DeviceHandlesHeld::DeviceHandlesHeld() {
    // Each open takes the lowest free descriptor: the first above the devices' ends it.
    // One that fails leaves the rest to be moved as they open, as without this.
    for (int tried = 0; tried <= LastDeviceHandle; ++tried) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            break;
        }
        if (fd > LastDeviceHandle) {
            ::close(fd);
            break;
        }
        held_.push_back(fd);
    }
}

DeviceHandlesHeld::~DeviceHandlesHeld() {
    for (const int fd : held_) {
        ::close(fd);
    }
}

}  // namespace voxthin
