#pragma once
// Every system call of the file layer goes through this seam, so that tests can make
// any one of them fail with a chosen errno. The default forwards to POSIX.
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace voxthin {

class SystemCalls {
  public:
    virtual ~SystemCalls() = default;
    // Each returns what the POSIX call of the same name returns; on failure it returns
    // -1 and errno holds the reason.
    virtual int open(const char* path, int flags, mode_t mode) = 0;
    virtual ssize_t read(int fd, void* data, std::size_t length) = 0;
    virtual ssize_t pread(int fd, void* data, std::size_t length, off_t offset) = 0;
    virtual ssize_t write(int fd, const void* data, std::size_t length) = 0;
    virtual ssize_t pwrite(int fd, const void* data, std::size_t length, off_t offset) = 0;
    virtual off_t lseek(int fd, off_t offset, int whence) = 0;
    virtual int close(int fd) = 0;
    virtual int fstat(int fd, struct stat* info) = 0;
    virtual int stat(const char* path, struct stat* info) = 0;
    virtual int lstat(const char* path, struct stat* info) = 0;
    virtual int fcntlDupAtLeast(int fd, int lowest) = 0;  // fcntl(fd, F_DUPFD_CLOEXEC, lowest)
    // The calls relative to an open directory, with which a target is made beside its
    // final name and put in place without its directory's path being looked up again.
    virtual int openat(int directoryFd, const char* path, int flags, mode_t mode) = 0;
    virtual int fstatat(int directoryFd, const char* path, struct stat* info, int flags) = 0;
    virtual int faccessat(int directoryFd, const char* path, int mode, int flags) = 0;
    virtual int linkat(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to,
                       int flags) = 0;
    // renameat2(2); flags 0 is renameat(2).
    virtual int renameat2(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to,
                          unsigned flags) = 0;
    virtual int unlinkat(int directoryFd, const char* path, int flags) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
    virtual int fsync(int fd) = 0;
    // sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE): starts writing what the file
    // holds to its device without waiting for it.
    virtual int startWriteback(int fd) = 0;
    // The names in a directory, "." and ".." left out, in the order the host lists
    // them (opendir/readdir/closedir). Returns 0, or -1 with errno set.
    virtual int readDirectory(const char* path, std::vector<std::string>& names) = 0;
    // What the file system holding `fd` is (its f_type says which).
    virtual int fstatfs(int fd, struct statfs* info) = 0;
    // ioctl(fd, FS_IOC_GETFLAGS): the inode's flags (FS_CASEFOLD_FL among them).
    virtual int fileFlags(int fd, unsigned& flags) = 0;
    virtual ssize_t readlink(const char* path, char* buffer, std::size_t length) = 0;
};

// The process-wide POSIX implementation; it holds no state.
SystemCalls& posixSystemCalls();

}  // namespace voxthin
