#pragma once
// A SystemCalls that forwards to another one (the host's by default) and makes chosen
// calls fail with a chosen errno, or transfer fewer bytes than asked, so that tests can
// reach the failures of failing devices, full disks and interrupted calls.
#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

#include "fileio/system_calls.h"

namespace voxthin::testing {

enum class SystemCall {
    Open,
    Read,
    Write,
    Pwrite,
    Lseek,
    Close,
    Fstat,
    Stat,
    Lstat,
    DupAtLeast,
    ReadDirectory,
    Openat,
    Fstatat,
    Faccessat,
    Linkat,
    Renameat,
    Unlinkat,
    Fchmod,
    Fchown,
    Fsync,
    StartWriteback,
    Fstatfs,
    FileFlags,
    Readlink,
};
constexpr std::size_t SystemCallKinds = static_cast<std::size_t>(SystemCall::Readlink) + 1;

class FaultInjectingSystemCalls : public SystemCalls {
  public:
    explicit FaultInjectingSystemCalls(SystemCalls& host = posixSystemCalls()) : host_(host) {}

    // The `nth` call of `kind` from now on (1: the next one) fails with `error` and does
    // not reach the host.
    void failCall(SystemCall kind, int nth, int error);
    // Every call of `kind` from the `nth` on fails with `error`.
    void failCallsFrom(SystemCall kind, int nth, int error);
    // read, write and pwrite pass at most `bytes` bytes per call to the host (0: no limit).
    void limitTransfers(std::size_t bytes) { transferLimit_ = bytes; }
    void clearFaults();

    // Calls of `kind` made so far, failed ones included.
    int callCount(SystemCall kind) const { return counts_[index(kind)]; }
    // Calls of every kind made so far.
    int totalCalls() const;
    // Call number `nth` from now on (1: the next one), whatever its kind, fails with
    // `error`.
    void failAnyCall(int nth, int error);

    int open(const char* path, int flags, mode_t mode) override;
    ssize_t read(int fd, void* data, std::size_t length) override;
    // Counted and failed as a read.
    ssize_t pread(int fd, void* data, std::size_t length, off_t offset) override;
    ssize_t write(int fd, const void* data, std::size_t length) override;
    ssize_t pwrite(int fd, const void* data, std::size_t length, off_t offset) override;
    off_t lseek(int fd, off_t offset, int whence) override;
    // A failed close still releases the descriptor, as it does on Linux.
    int close(int fd) override;
    int fstat(int fd, struct stat* info) override;
    int stat(const char* path, struct stat* info) override;
    int lstat(const char* path, struct stat* info) override;
    int fcntlDupAtLeast(int fd, int lowest) override;
    int readDirectory(const char* path, std::vector<std::string>& names) override;
    int openat(int directoryFd, const char* path, int flags, mode_t mode) override;
    int fstatat(int directoryFd, const char* path, struct stat* info, int flags) override;
    int faccessat(int directoryFd, const char* path, int mode, int flags) override;
    int linkat(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to,
               int flags) override;
    // Counted as Renameat, whatever the flags.
    int renameat2(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to,
                  unsigned flags) override;
    int unlinkat(int directoryFd, const char* path, int flags) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    int fsync(int fd) override;
    int startWriteback(int fd) override;
    // As the host says, but with the file system type `pretendedFileSystem` where set.
    int fstatfs(int fd, struct statfs* info) override;
    int fileFlags(int fd, unsigned& flags) override;
    ssize_t readlink(const char* path, char* buffer, std::size_t length) override;

    // Every fstatfs from now on gives `type` as the file system's (0: the host's own).
    void pretendFileSystem(long type) { pretendedFileSystem_ = type; }

  private:
    struct Fault {
        SystemCall kind;
        int firstCall;  // counted from the start, 1-based
        bool persistent;
        int error;
    };

    static std::size_t index(SystemCall kind) { return static_cast<std::size_t>(kind); }
    // Counts the call; true with errno set when it is to fail.
    bool injected(SystemCall kind);
    std::size_t limited(std::size_t length) const;

    SystemCalls& host_;
    // Atomic, so that a run of several conversions at once counts every call; the faults
    // are set before the run and only read while it goes on.
    std::array<std::atomic<int>, SystemCallKinds> counts_{};
    std::vector<Fault> faults_;
    int failingCall_ = 0;  // of all calls, 1-based; 0: none
    int failingCallError_ = 0;
    std::size_t transferLimit_ = 0;
    long pretendedFileSystem_ = 0;
};

}  // namespace voxthin::testing
