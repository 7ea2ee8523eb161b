#pragma once
// The kinds of file that a target's name can hold, made in a test's directory, for the
// tables of both programs: what each must be afterwards.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace voxthin::testing {

// A mode that a new file of the process gets: 0666 less the umask.
inline mode_t newFileMode() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// A regular file with the given bytes, permission bits, owner and group.
inline void makeFile(const std::filesystem::path& path, const std::string& bytes, mode_t mode,
                     uid_t owner = ::geteuid(), gid_t group = ::getegid()) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    if (::chown(path.c_str(), owner, group) != 0 || ::chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("cannot set the owner or mode of " + path.string());
    }
}

// A UNIX socket left at `path` (its descriptor closed).
inline void makeSocket(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!bound) {
        throw std::runtime_error("cannot make a socket at " + path.string());
    }
}

// A character device like /dev/null; only root may make one.
inline bool makeCharacterDevice(const std::filesystem::path& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

// An owner and group that are not the process's: nobody's, for a run as root.
constexpr uid_t OtherOwner = 65534;
constexpr gid_t OtherGroup = 65534;

// The rows of a table that only root can set up: a file given to another owner, a device
// node. For an ordinary user each such row is left out and named, and the test ends
// skipped with their names once every other row has run (a failed row still fails it):
//     if (c.needsRoot && !rootRows.runs(c.what)) continue;
//     ...
//     if (rootRows.anyLeftOut()) GTEST_SKIP() << rootRows.reason();
class RootOnlyRows {
  public:
    bool runs(const std::string& what) {
        if (::geteuid() == 0) {
            return true;
        }
        leftOut_.push_back(what);
        return false;
    }
    bool anyLeftOut() const { return !leftOut_.empty(); }
    std::string reason() const {
        std::string text = "rows that need root, not run as uid " + std::to_string(::geteuid());
        for (std::size_t i = 0; i < leftOut_.size(); ++i) {
            text += (i == 0 ? ": " : "; ") + leftOut_[i];
        }
        return text;
    }

  private:
    std::vector<std::string> leftOut_;
};

}  // namespace voxthin::testing
