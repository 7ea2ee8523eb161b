#include "tests/fileio/fault_injecting_system_calls.h"

#include <cerrno>

namespace voxthin::testing {

void FaultInjectingSystemCalls::failCall(SystemCall kind, int nth, int error) {
    faults_.push_back({kind, counts_[index(kind)] + nth, false, error});
}

void FaultInjectingSystemCalls::failCallsFrom(SystemCall kind, int nth, int error) {
    faults_.push_back({kind, counts_[index(kind)] + nth, true, error});
}

void FaultInjectingSystemCalls::clearFaults() {
    faults_.clear();
    transferLimit_ = 0;
}

bool FaultInjectingSystemCalls::injected(SystemCall kind) {
    const int call = ++counts_[index(kind)];
    for (const Fault& fault : faults_) {
        if (fault.kind == kind &&
            (fault.persistent ? call >= fault.firstCall : call == fault.firstCall)) {
            errno = fault.error;
            return true;
        }
    }
    return false;
}

std::size_t FaultInjectingSystemCalls::limited(std::size_t length) const {
    return (transferLimit_ != 0 && length > transferLimit_) ? transferLimit_ : length;
}

int FaultInjectingSystemCalls::open(const char* path, int flags, mode_t mode) {
    return injected(SystemCall::Open) ? -1 : host_.open(path, flags, mode);
}

ssize_t FaultInjectingSystemCalls::read(int fd, void* data, std::size_t length) {
    return injected(SystemCall::Read) ? -1 : host_.read(fd, data, limited(length));
}

ssize_t FaultInjectingSystemCalls::write(int fd, const void* data, std::size_t length) {
    return injected(SystemCall::Write) ? -1 : host_.write(fd, data, limited(length));
}

ssize_t FaultInjectingSystemCalls::pwrite(int fd, const void* data, std::size_t length,
                                          off_t offset) {
    return injected(SystemCall::Pwrite) ? -1 : host_.pwrite(fd, data, limited(length), offset);
}

off_t FaultInjectingSystemCalls::lseek(int fd, off_t offset, int whence) {
    return injected(SystemCall::Lseek) ? -1 : host_.lseek(fd, offset, whence);
}

int FaultInjectingSystemCalls::close(int fd) {
    if (injected(SystemCall::Close)) {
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

int FaultInjectingSystemCalls::unlink(const char* path) {
    return injected(SystemCall::Unlink) ? -1 : host_.unlink(path);
}

int FaultInjectingSystemCalls::rename(const char* from, const char* to) {
    return injected(SystemCall::Rename) ? -1 : host_.rename(from, to);
}

int FaultInjectingSystemCalls::fcntlDupAtLeast(int fd, int lowest) {
    return injected(SystemCall::DupAtLeast) ? -1 : host_.fcntlDupAtLeast(fd, lowest);
}

int FaultInjectingSystemCalls::readDirectory(const char* path, std::vector<std::string>& names) {
    if (injected(SystemCall::ReadDirectory)) {
        names.clear();
        return -1;
    }
    return host_.readDirectory(path, names);
}

}  // namespace voxthin::testing
