/*
 * Puts a counter and a switch in front of every system call. Each override first asks injected(),
 * which counts the call and decides its fate: on true the override returns -1 with errno already
 * set, otherwise the arguments go on to the host. Faults are stored as absolute call numbers,
 * worked out from the counts at the moment they are set, so it matters which calls a test makes
 * before setting one. Reads and writes also pass their length through limited().
 */
#include "tests/fileio/fault_injecting_system_calls.h"

#include <cerrno>

namespace voxthin::testing {

// After three reads, an `nth` of 2 is stored as call 5. Faults add up, so several calls of one
// kind can be made to fail by setting one for each.
void FaultInjectingSystemCalls::failCall(SystemCall kind, int nth, int error) {
    faults_.push_back({kind, counts_[index(kind)] + nth, false, error});
}

void FaultInjectingSystemCalls::failCallsFrom(SystemCall kind, int nth, int error) {
    // The `true` marks the fault as persistent: it goes on failing calls until clearFaults.
    faults_.push_back({kind, counts_[index(kind)] + nth, true, error});
}

// The counts are kept, and so is a pretended file system type. A fault set afterwards still counts
// from the calls made so far.
void FaultInjectingSystemCalls::clearFaults() {
    faults_.clear();
    failingCall_ = 0;
    transferLimit_ = 0;
}

int FaultInjectingSystemCalls::totalCalls() const {
    int total = 0;
    for (const int count : counts_) {
        total += count;
    }
    return total;
}

// Only one such fault is held, and a second call replaces the first. With seven calls made, an
// `nth` of 1 picks call 8 of the total; it fails once, as the total then moves past it.
void FaultInjectingSystemCalls::failAnyCall(int nth, int error) {
    failingCall_ = totalCalls() + nth;
    failingCallError_ = error;
}

// errno is left alone when the call is to go through, so the host's own value reaches the caller.
bool FaultInjectingSystemCalls::injected(SystemCall kind) {
    // Counted before any check, so that `call` is 1-based and totalCalls() below already includes
    // this call.
    const int call = ++counts_[index(kind)];
    // Looked at before the list, so its errno wins where both would fail the same call.
    if (failingCall_ != 0 && totalCalls() == failingCall_) {
        errno = failingCallError_;
        return true;
    }
    // Of several faults that match, the one set first gives the errno.
    for (const Fault& fault : faults_) {
        if (fault.kind == kind &&
            (fault.persistent ? call >= fault.firstCall : call == fault.firstCall)) {
            errno = fault.error;
            return true;
        }
    }
    return false;
}

// With a limit of 4, a request for 10 bytes becomes 4 and one for 3 stays 3. The caller sees an
// ordinary short transfer and has to ask again for the rest.
std::size_t FaultInjectingSystemCalls::limited(std::size_t length) const {
    return (transferLimit_ != 0 && length > transferLimit_) ? transferLimit_ : length;
}

// An injected failure creates or truncates no file, whatever the flags ask for.
int FaultInjectingSystemCalls::open(const char* path, int flags, mode_t mode) {
    return injected(SystemCall::Open) ? -1 : host_.open(path, flags, mode);
}

ssize_t FaultInjectingSystemCalls::read(int fd, void* data, std::size_t length) {
    return injected(SystemCall::Read) ? -1 : host_.read(fd, data, limited(length));
}

ssize_t FaultInjectingSystemCalls::pread(int fd, void* data, std::size_t length, off_t offset) {
    return injected(SystemCall::Read) ? -1 : host_.pread(fd, data, limited(length), offset);
}

ssize_t FaultInjectingSystemCalls::write(int fd, const void* data, std::size_t length) {
    return injected(SystemCall::Write) ? -1 : host_.write(fd, data, limited(length));
}

// Has a kind of its own, unlike pread: a fault set for Write does not touch it.
ssize_t FaultInjectingSystemCalls::pwrite(int fd, const void* data, std::size_t length,
                                          off_t offset) {
    return injected(SystemCall::Pwrite) ? -1 : host_.pwrite(fd, data, limited(length), offset);
}

off_t FaultInjectingSystemCalls::lseek(int fd, off_t offset, int whence) {
    return injected(SystemCall::Lseek) ? -1 : host_.lseek(fd, offset, whence);
}

int FaultInjectingSystemCalls::close(int fd) {
    if (injected(SystemCall::Close)) {
        // The host's close may change errno, so the injected value is saved and put back after it.
        const int error = errno;
        host_.close(fd);
        errno = error;
        return -1;
    }
    return host_.close(fd);
}

int FaultInjectingSystemCalls::fstat(int fd, struct stat* info) {
    return injected(SystemCall::Fstat) ? -1 : host_.fstat(fd, info);
}

int FaultInjectingSystemCalls::stat(const char* path, struct stat* info) {
    return injected(SystemCall::Stat) ? -1 : host_.stat(path, info);
}

int FaultInjectingSystemCalls::lstat(const char* path, struct stat* info) {
    return injected(SystemCall::Lstat) ? -1 : host_.lstat(path, info);
}

int FaultInjectingSystemCalls::fcntlDupAtLeast(int fd, int lowest) {
    return injected(SystemCall::DupAtLeast) ? -1 : host_.fcntlDupAtLeast(fd, lowest);
}

int FaultInjectingSystemCalls::readDirectory(const char* path, std::vector<std::string>& names) {
    if (injected(SystemCall::ReadDirectory)) {
        // Names left from an earlier call are dropped, so a failed listing cannot pass for a full
        // one.
        names.clear();
        return -1;
    }
    return host_.readDirectory(path, names);
}

}  // namespace voxthin::testing

namespace voxthin::testing {

// Counted apart from open, so a fault for Open does not reach it.
int FaultInjectingSystemCalls::openat(int directoryFd, const char* path, int flags, mode_t mode) {
    return injected(SystemCall::Openat) ? -1 : host_.openat(directoryFd, path, flags, mode);
}

int FaultInjectingSystemCalls::fstatat(int directoryFd, const char* path, struct stat* info,
                                       int flags) {
    return injected(SystemCall::Fstatat) ? -1 : host_.fstatat(directoryFd, path, info, flags);
}

int FaultInjectingSystemCalls::faccessat(int directoryFd, const char* path, int mode, int flags) {
    return injected(SystemCall::Faccessat) ? -1 : host_.faccessat(directoryFd, path, mode, flags);
}

int FaultInjectingSystemCalls::linkat(int fromDirectoryFd, const char* from, int toDirectoryFd,
                                      const char* to, int flags) {
    return injected(SystemCall::Linkat)
               ? -1
               : host_.linkat(fromDirectoryFd, from, toDirectoryFd, to, flags);
}

int FaultInjectingSystemCalls::renameat2(int fromDirectoryFd, const char* from, int toDirectoryFd,
                                         const char* to, unsigned flags) {
    return injected(SystemCall::Renameat)
               ? -1
               : host_.renameat2(fromDirectoryFd, from, toDirectoryFd, to, flags);
}

int FaultInjectingSystemCalls::unlinkat(int directoryFd, const char* path, int flags) {
    return injected(SystemCall::Unlinkat) ? -1 : host_.unlinkat(directoryFd, path, flags);
}

int FaultInjectingSystemCalls::fchmod(int fd, mode_t mode) {
    return injected(SystemCall::Fchmod) ? -1 : host_.fchmod(fd, mode);
}

int FaultInjectingSystemCalls::fchown(int fd, uid_t owner, gid_t group) {
    return injected(SystemCall::Fchown) ? -1 : host_.fchown(fd, owner, group);
}

// Bytes written earlier have already gone to the host and stay there; an injected failure skips
// only the sync.
int FaultInjectingSystemCalls::fsync(int fd) {
    return injected(SystemCall::Fsync) ? -1 : host_.fsync(fd);
}

int FaultInjectingSystemCalls::startWriteback(int fd) {
    return injected(SystemCall::StartWriteback) ? -1 : host_.startWriteback(fd);
}

int FaultInjectingSystemCalls::fstatfs(int fd, struct statfs* info) {
    // An injected failure ends the test before the host is asked. Either way errno is set by
    // whichever failed.
    if (injected(SystemCall::Fstatfs) || host_.fstatfs(fd, info) != 0) {
        return -1;
    }
    // Only the type is replaced, and only after the host succeeded; the other fields remain the
    // host's.
    if (pretendedFileSystem_ != 0) {
        info->f_type = pretendedFileSystem_;
    }
    return 0;
}

int FaultInjectingSystemCalls::fileFlags(int fd, unsigned& flags) {
    return injected(SystemCall::FileFlags) ? -1 : host_.fileFlags(fd, flags);
}

// The transfer limit does not apply here, so a link's target is not shortened by it.
ssize_t FaultInjectingSystemCalls::readlink(const char* path, char* buffer, std::size_t length) {
    return injected(SystemCall::Readlink) ? -1 : host_.readlink(path, buffer, length);
}

}  // namespace voxthin::testing
