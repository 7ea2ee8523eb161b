#include "fileio/replacement_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "fileio/interrupted_calls.h"
#include "fileio/temporary_names.h"

namespace voxthin {
namespace {

// The permission bits a new file gets: NewFilePermissions narrowed by the umask. The umask is read
// from the process's status, which leaves it unchanged for other threads; only where
// that is not to be had is it set and put back.
mode_t readNewFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(NewFilePermissions &
                                       ~std::stoul(line.substr(6), nullptr, 8));
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(NewFilePermissions & ~mask);
}

// Read once for the whole process, as nothing in the program changes its umask: the
// status would otherwise be opened and parsed for every new target of a batch.
mode_t newFileMode() {
    static const mode_t mode = readNewFileMode();  // thread-safe, once
    return mode;
}

constexpr mode_t PermissionBits = 07777;

// A file system that keeps no modes or owners (FAT, say) answers fchmod and fchown so.
bool keepsNoModes(int error) {
    return error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

// RENAME_NOREPLACE unknown to the kernel or the file system: linkat, which never
// replaces an entry, gives the same.
bool noReplaceUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

}  // namespace

int inspectTarget(SystemCalls& calls, int directoryFd, const std::string& name,
                  TargetState& state) {
    state = TargetState{};
    struct stat entry {};
    if (calls.fstatat(directoryFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        return error == ENOENT ? 0 : error;
    }
    const bool link = S_ISLNK(entry.st_mode);
    if (link) {
        if (calls.fstatat(directoryFd, name.c_str(), &entry, 0) != 0) {
            const int error = errno;
            if (error != ENOENT && error != ENOTDIR && error != ELOOP) {
                return error;
            }
            state.kind = TargetKind::DanglingLink;
            return 0;
        }
    }
    state.file = entry;
    if (S_ISREG(entry.st_mode)) {
        state.kind = link ? TargetKind::LinkToRegularFile : TargetKind::RegularFile;
    } else if (S_ISDIR(entry.st_mode)) {
        state.kind = TargetKind::Directory;
    } else {
        state.kind = TargetKind::OtherFile;
    }
    return 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int writePermission(SystemCalls& calls, int directoryFd, const std::string& name,
                    const TargetState& state) {
    if ((state.file.st_mode & 0222) == 0) {
        return EACCES;
    }
    if (calls.faccessat(directoryFd, name.c_str(), W_OK, AT_EACCESS) != 0) {
        return errno;
    }
    return 0;
}

std::string directoryOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ReplacementFile::ReplacementFile(FileAccess& files) : files_(files), calls_(files.systemCalls()) {}

namespace {

// Opens the directory `path` for the calls relative to it; -1 with errno set.
int openDirectoryFd(SystemCalls& calls, const std::string& path) {
    return retryOnInterrupt(
        [&] { return calls.open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0); });
}

}  // namespace

HeldDirectory::~HeldDirectory() {
    if (fd_ >= 0) {
        calls_.close(fd_);  // only looked in: nothing can be lost by a failed close
    }
}

int HeldDirectory::open(const std::string& path) {
    fd_ = openDirectoryFd(calls_, path);
    return fd_ < 0 ? errno : 0;
}

ReplacementFile::~ReplacementFile() {
    discard();
    if (ownsDirectory_) {
        calls_.close(directoryFd_);
    }
}

Failure ReplacementFile::takeFinalName(const std::string& path) {
    if (path.empty()) {
        return ownFailure(FailedStep::Create, {}, FailureReason::NameEmpty);
    }
    if (path.back() == '/') {
        return ownFailure(FailedStep::Replace, {}, FailureReason::TargetIsDirectory);
    }
    finalName_ = lastComponentOf(path);
    return {};
}

Failure ReplacementFile::openDirectory(const std::string& path) {
    if (Failure failure = takeFinalName(path); failure.failed()) {
        return failure;
    }
    directoryFd_ = openDirectoryFd(calls_, directoryOfPath(path));
    if (directoryFd_ < 0) {
        const int error = errno;
        return hostFailure(FailedStep::Create, {}, error,
                           codeForHostError(error, HostCall::Create));
    }
    ownsDirectory_ = true;
    return {};
}

Failure ReplacementFile::useDirectory(int directoryFd, const std::string& path) {
    if (Failure failure = takeFinalName(path); failure.failed()) {
        return failure;
    }
    directoryFd_ = directoryFd;
    return {};
}

Failure ReplacementFile::create() {
    files_.fileCreateTemporary(directoryFd_, handle_, temporaryName_);
    if (handle_ == NoFileHandle) {
        Failure failure = files_.lastFailure(FailedStep::Create, {});
        const int error = failure.hostError;
        // Nothing of that name is made yet: what refuses is the directory.
        if (failure.reason == FailureReason::Host && (error == EACCES || error == EPERM)) {
            failure.reason = FailureReason::DirectoryRefused;
        }
        return failure;
    }
    struct stat made {};
    if (calls_.fstat(handle_, &made) != 0) {
        const int error = errno;
        files_.fileClose(handle_);
        handle_ = NoFileHandle;
        // Made a moment ago under a name that did not exist, in the directory held
        // open: the name is still this file's.
        if (!temporaryName_.empty()) {
            calls_.unlinkat(directoryFd_, temporaryName_.c_str(), 0);
            temporaryName_.clear();
        }
        return hostFailure(FailedStep::Create, {}, error,
                           codeForHostError(error, HostCall::Status));
    }
    device_ = made.st_dev;
    inode_ = made.st_ino;
    return {};
}

Failure ReplacementFile::takeAttributes(const struct stat* existing) {
    const auto failed = [](int error) {
        return keepsNoModes(error) ? Failure{} : hostFailure(FailedStep::Mode, {}, error);
    };
    if (existing == nullptr) {
        return calls_.fchmod(handle_, newFileMode()) == 0 ? Failure{} : failed(errno);
    }
    // The owner and group first: a change of owner clears the set-user-ID bit, which
    // the mode then sets again. Only root may give a file away; for anyone else the
    // file stays theirs.
    if ((existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) &&
        calls_.fchown(handle_, existing->st_uid, existing->st_gid) != 0) {
        if (const Failure failure = failed(errno); failure.failed()) {
            return failure;
        }
    }
    return calls_.fchmod(handle_, existing->st_mode & PermissionBits) == 0 ? Failure{}
                                                                           : failed(errno);
}

int ReplacementFile::nameTheUnnamedFile() {
    const std::string procPath = "/proc/self/fd/" + std::to_string(handle_);
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        std::string candidate = newTemporaryName();
        int result = calls_.linkat(AT_FDCWD, procPath.c_str(), directoryFd_, candidate.c_str(),
                                   AT_SYMLINK_FOLLOW);
        if (result != 0 && errno == ENOENT) {
            // No /proc: a descriptor can be linked directly by a process that may.
            result = calls_.linkat(handle_, "", directoryFd_, candidate.c_str(), AT_EMPTY_PATH);
        }
        if (result == 0) {
            temporaryName_ = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

Failure ReplacementFile::place(bool keepExisting) {
    if (retryOnInterrupt([&] { return calls_.fsync(handle_); }) != 0) {
        return hostFailure(FailedStep::Sync, {}, errno);
    }
    if (temporaryName_.empty()) {
        if (const int error = nameTheUnnamedFile(); error != 0) {
            return hostFailure(FailedStep::Rename, {}, error);
        }
    }
    files_.fileClose(handle_);
    handle_ = NoFileHandle;
    if (files_.fileErrorCode() != 0) {
        const int error = files_.lastHostError() != 0 ? files_.lastHostError() : EIO;
        return hostFailure(FailedStep::Close, {}, error);
    }
    const auto renameFailure = [keepExisting](int error) {
        return error == EEXIST && keepExisting
                   ? ownFailure(FailedStep::Replace, {}, FailureReason::TargetExists)
                   : hostFailure(FailedStep::Rename, {}, error);
    };
    const char* from = temporaryName_.c_str();
    const char* to = finalName_.c_str();
    if (!keepExisting) {
        if (calls_.renameat2(directoryFd_, from, directoryFd_, to, 0) != 0) {
            return renameFailure(errno);
        }
    } else if (calls_.renameat2(directoryFd_, from, directoryFd_, to, RENAME_NOREPLACE) != 0) {
        if (!noReplaceUnsupported(errno)) {
            return renameFailure(errno);
        }
        if (calls_.linkat(directoryFd_, from, directoryFd_, to, 0) != 0) {
            return renameFailure(errno);
        }
        // In place already; the second name goes, and if it cannot, it is the same
        // complete file under a hidden name.
        calls_.unlinkat(directoryFd_, from, 0);
    }
    temporaryName_.clear();
    placed_ = true;
    return {};
}

Failure ReplacementFile::discard() {
    if (handle_ != NoFileHandle) {
        // The file goes in any case; a failed close changes nothing for that.
        files_.fileClose(handle_);
        handle_ = NoFileHandle;
    }
    if (temporaryName_.empty() || placed_) {
        return {};
    }
    struct stat entry {};
    const std::string name = temporaryName_;
    temporaryName_.clear();
    if (calls_.fstatat(directoryFd_, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Failure{} : hostFailure(FailedStep::Delete, {}, errno);
    }
    if (entry.st_dev != device_ || entry.st_ino != inode_) {
        return {};  // not the file this made
    }
    return calls_.unlinkat(directoryFd_, name.c_str(), 0) == 0
               ? Failure{}
               : hostFailure(FailedStep::Delete, {}, errno);
}

}  // namespace voxthin
