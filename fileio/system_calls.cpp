#include "fileio/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace voxthin {
namespace {

class PosixSystemCalls final : public SystemCalls {
  public:
    int open(const char* path, int flags, mode_t mode) override {
        return ::open(path, flags, mode);
    }
    ssize_t read(int fd, void* data, std::size_t length) override {
        return ::read(fd, data, length);
    }
    ssize_t pread(int fd, void* data, std::size_t length, off_t offset) override {
        return ::pread(fd, data, length, offset);
    }
    ssize_t write(int fd, const void* data, std::size_t length) override {
        return ::write(fd, data, length);
    }
    ssize_t pwrite(int fd, const void* data, std::size_t length, off_t offset) override {
        return ::pwrite(fd, data, length, offset);
    }
    off_t lseek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }
    int close(int fd) override { return ::close(fd); }
    int fstat(int fd, struct stat* info) override { return ::fstat(fd, info); }
    int stat(const char* path, struct stat* info) override { return ::stat(path, info); }
    int lstat(const char* path, struct stat* info) override { return ::lstat(path, info); }
    // The result is the lowest free descriptor from `lowest` up: with 3, the copy can't land on 0,
    // 1 or 2. Close-on-exec is set in the same step, so no program started by another thread
    // inherits it.
    int fcntlDupAtLeast(int fd, int lowest) override {
        return ::fcntl(fd, F_DUPFD_CLOEXEC, lowest);
    }
    int openat(int directoryFd, const char* path, int flags, mode_t mode) override {
        return ::openat(directoryFd, path, flags, mode);
    }
    int fstatat(int directoryFd, const char* path, struct stat* info, int flags) override {
        return ::fstatat(directoryFd, path, info, flags);
    }
    int faccessat(int directoryFd, const char* path, int mode, int flags) override {
        return ::faccessat(directoryFd, path, mode, flags);
    }
    int linkat(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to,
               int flags) override {
        return ::linkat(fromDirectoryFd, from, toDirectoryFd, to, flags);
    }
    int renameat2(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to,
                  unsigned flags) override {
        // Without flags the plain call does the same and also works where the kernel lacks
        // renameat2.
        if (flags == 0) {
            return ::renameat(fromDirectoryFd, from, toDirectoryFd, to);
        }
        // The raw system call needs no wrapper in the C library; it still gives -1 with errno set
        // on failure, so the cast loses nothing.
        return static_cast<int>(
            ::syscall(SYS_renameat2, fromDirectoryFd, from, toDirectoryFd, to, flags));
    }
    int unlinkat(int directoryFd, const char* path, int flags) override {
        return ::unlinkat(directoryFd, path, flags);
    }
    int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    int fchown(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group); }
    int fsync(int fd) override { return ::fsync(fd); }
    // A length of 0 reaches to the end of the file. This promises nothing about durability; that
    // takes fsync.
    int startWriteback(int fd) override {
        return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }

    int readDirectory(const char* path, std::vector<std::string>& names) override {
        // Cleared before opening, so a failure leaves no names of an earlier call behind.
        names.clear();
        DIR* directory = ::opendir(path);
        if (directory == nullptr) {
            return -1;
        }
        // readdir gives nullptr both at the end and on failure; only errno tells them apart.
        int failure = 0;
        for (;;) {
            // Reset before each readdir, since storing a name may leave errno changed.
            errno = 0;
            const dirent* entry = ::readdir(directory);
            if (entry == nullptr) {
                // Kept aside because closedir may overwrite errno.
                failure = errno;
                break;
            }
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(directory);
        if (failure != 0) {
            // A listing cut short is dropped, so callers get all the names or none.
            names.clear();
            errno = failure;
            return -1;
        }
        return 0;
    }

    int fstatfs(int fd, struct statfs* info) override { return ::fstatfs(fd, info); }
    int fileFlags(int fd, unsigned& flags) override {
        // The kernel writes an int, whatever the ioctl's declared argument says.
        int value = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &value) != 0) {
            return -1;
        }
        flags = static_cast<unsigned>(value);
        return 0;
    }
    ssize_t readlink(const char* path, char* buffer, std::size_t length) override {
        return ::readlink(path, buffer, length);
    }
};

}  // namespace

SystemCalls& posixSystemCalls() {
    // Made at the first call, so even initialisers of other static objects can use it.
    static PosixSystemCalls calls;
    return calls;
}

}  // namespace voxthin
