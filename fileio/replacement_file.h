#pragma once
// A file written beside the file it is to replace and put in its place only once it is
// complete: an unnamed file in the target's directory where the file system offers
// them, else one under a new temporary name; either is readable and writable by its
// owner alone until it is in place. The directory is opened once and every later step
// works relative to it, so that no name is looked up twice and no symbolic link planted
// meanwhile is followed. Nothing but the file this object made is ever removed.
//
// These operations lie outside the handle layer, as deletion and placing do; each
// reports a Failure (without the file's name, which the caller knows) and never shows
// anything. The file's own handle is the layer's, and its reads and writes go through
// the layer.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "fileio/file_access.h"

namespace voxthin {

// What a target's name holds.
enum class TargetKind {
    Nothing,            // no entry of that name
    RegularFile,        // a regular file
    LinkToRegularFile,  // a symbolic link (of any length of chain) to a regular file
    DanglingLink,       // a symbolic link to nothing
    Directory,          // a directory, or a link to one
    OtherFile,          // a device, FIFO or socket, or a link to one
};

struct TargetState {
    TargetKind kind = TargetKind::Nothing;
    // What the name leads to (links followed), for RegularFile and LinkToRegularFile.
    struct stat file {};
};

// Looks at `name` in the open directory `directoryFd` (AT_FDCWD: the current one).
// Returns 0, or the errno of a look that failed other than by finding nothing.
int inspectTarget(SystemCalls& calls, int directoryFd, const std::string& name, TargetState& state);

// The one test of two files being the same: the same device and inode.
bool sameFile(const struct stat& a, const struct stat& b);

// Whether an existing target may be written over: 0, EACCES for a file without any
// write permission bit (the read-only attribute, whoever runs the program), else what
// the host says of writing to it (an immutable file, say, gives EPERM).
int writePermission(SystemCalls& calls, int directoryFd, const std::string& name,
                    const TargetState& state);

// The directory part and the last component of a host path: "." for a bare name, "/"
// for a file in the root.
std::string directoryOfPath(const std::string& path);
std::string lastComponentOf(const std::string& path);

// A directory held open (O_PATH) for the files that are made in it, from open() until the
// object goes: a batch's output directory is looked up by its name once for the run, and
// every target's ReplacementFile borrows the handle (useDirectory) and never closes it.
class HeldDirectory {
  public:
    // `calls` must outlive the object.
    explicit HeldDirectory(SystemCalls& calls) : calls_(calls) {}
    ~HeldDirectory();
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;

    // Opens the directory `path` (a host path); 0, or the errno of the open. Once only.
    int open(const std::string& path);
    // The handle, or -1 when it is not open.
    int fd() const { return fd_; }

  private:
    SystemCalls& calls_;
    int fd_ = -1;
};

class ReplacementFile {
  public:
    // `files` must outlive the object.
    explicit ReplacementFile(FileAccess& files);
    // Discards what has not been put in place.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Opens the directory of `path` (a host path) and takes its last component as the
    // final name. An empty path is refused before anything is opened.
    Failure openDirectory(const std::string& path);
    // The same in the directory `directoryFd`, which `path` names the directory of: held
    // open by its owner (HeldDirectory) for longer than this object, which never closes
    // it. Nothing is opened.
    Failure useDirectory(int directoryFd, const std::string& path);
    int directoryFd() const { return directoryFd_; }
    const std::string& finalName() const { return finalName_; }

    // Makes the file in the directory (FileAccess::fileCreateTemporary). A refusal of
    // the directory's own (no permission to add a file) is DirectoryRefused.
    Failure create();
    FileHandle handle() const { return handle_; }

    // Gives the file the permission bits of `existing` and, where the process may set
    // them, its owner and group; without `existing`, the bits a new file gets from the
    // umask. Where the file system keeps no modes or owners (the calls answer ENOSYS,
    // EPERM or EOPNOTSUPP), the file keeps what the file system gives it.
    Failure takeAttributes(const struct stat* existing);

    // Puts the complete file at the final name: flushed to the disk, closed, then moved
    // there in one step. With `keepExisting` an entry that is there by then stays and
    // the reason is TargetExists. On failure the file stays to be discarded; the step
    // says which failed (Sync, Close, Rename).
    Failure place(bool keepExisting);
    bool placed() const { return placed_; }

    // Closes the file if it is open and removes it if it has a name and is not in place;
    // an entry of that name that is not this file stays. Gives the failure of the
    // removal, if any. Calling it again does nothing.
    Failure discard();

  private:
    // Takes the last component of `path` as the final name; refuses an empty path and one
    // that names a directory.
    Failure takeFinalName(const std::string& path);
    int nameTheUnnamedFile();

    FileAccess& files_;
    SystemCalls& calls_;
    int directoryFd_ = -1;
    bool ownsDirectory_ = false;  // opened by openDirectory, and closed with the object
    std::string finalName_;
    FileHandle handle_ = NoFileHandle;
    std::string temporaryName_;  // empty while the file has no name
    dev_t device_ = 0;           // of the file made, to know it again by its name
    ino_t inode_ = 0;
    bool placed_ = false;
};

}  // namespace voxthin
