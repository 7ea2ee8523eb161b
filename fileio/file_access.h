#pragma once
// Handle-based file access: create, open, read, write, size and close, each recording
// the outcome of the last operation as a numeric code (0 for success).
//
// Names are counted byte strings. Under DosNames a name must be 1 to 64 bytes and is
// looked up without regard to case where it does not exist exactly as given; under
// HostNames it is a host path taken exactly as given, of any length.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/failure.h"
#include "fileio/file_error_table.h"
#include "fileio/system_calls.h"

namespace voxthin {

using FileHandle = std::int16_t;
constexpr FileHandle NoFileHandle = -1;
// Handles 0 to 4 stand for the standard devices and are never closed by the layer.
constexpr FileHandle LastDeviceHandle = 4;

enum class NameRules { DosNames, HostNames };

// Holds every descriptor from 0 to LastDeviceHandle that is free when it is made on
// /dev/null, until it goes: a file that the layer opens then lands above them at once,
// instead of being opened there and moved (two calls more for every file). For a run of
// many files. The host's own calls, not the seam's: they open no file of the run's, and
// one that fails changes nothing but the calls a file takes.
class DeviceHandlesHeld {
  public:
    DeviceHandlesHeld();
    ~DeviceHandlesHeld();
    DeviceHandlesHeld(const DeviceHandlesHeld&) = delete;
    DeviceHandlesHeld& operator=(const DeviceHandlesHeld&) = delete;

  private:
    std::vector<int> held_;
};

// The permission bits of a new file before the umask narrows them.
constexpr mode_t NewFilePermissions = 0666;

// The longest name the layer accepts under DosNames, in bytes.
constexpr std::size_t MaxDosNameLength = 64;

class FileAccess {
  public:
    explicit FileAccess(NameRules rules = NameRules::DosNames,
                        SystemCalls& calls = posixSystemCalls());

    // Creates the file, or truncates an existing one to length 0, and closes it again.
    void fileCreate(std::string_view name);
    // Opens for reading and writing; a file without any write permission bit cannot
    // be opened. On failure the handle receives NoFileHandle.
    void fileOpen(std::string_view name, FileHandle& handle);
    // Opens for reading only: a source is never written, so a read-only one converts. A
    // FIFO is opened without waiting for a writer. `opened` (if any) receives what the
    // open handle leads to, as the layer looked at it before handing it out: the caller
    // need not ask the host again.
    void fileOpenForReading(std::string_view name, FileHandle& handle,
                            struct stat* opened = nullptr);
    // Fills all `length` bytes or fails; on a short read the bytes that arrived are
    // in the buffer and the rest keeps what it held.
    void fileRead(FileHandle handle, std::uint8_t* buffer, std::size_t length);
    void fileWrite(FileHandle handle, const std::uint8_t* bytes, std::size_t length);
    // Writes all `length` bytes at `offset`, leaving the position where it was.
    void fileWriteAt(FileHandle handle, std::int64_t offset, const std::uint8_t* bytes,
                     std::size_t length);
    // Size in bytes without moving the position; -1 on failure (a file of 2 GiB or
    // more does not fit and fails).
    std::int32_t fileSize(FileHandle handle);
    // Size in bytes of a file of any size; -1 on failure.
    std::int64_t fileLength(FileHandle handle);
    void fileClose(FileHandle handle);

    // Makes a new, empty file for reading and writing in the open directory
    // `directoryFd`, readable and writable by its owner alone, that nobody else can have
    // opened: an unnamed one where the file system offers it (`name` is then empty),
    // else one under a new name of the form ".vxt-XXXXXXXX" that did not exist before
    // (given in `name`). Symbolic links are never followed. On failure the handle
    // receives NoFileHandle.
    void fileCreateTemporary(int directoryFd, FileHandle& handle, std::string& name);

    // Code of the last operation: 0 after success, else one of the layer's codes.
    FileErrorCode fileErrorCode() const { return errorCode_; }
    // The host's errno behind the last failure, or 0 when the layer refused by its own
    // rule (empty name, short transfer, ...).
    int lastHostError() const { return hostError_; }
    // The last operation's failure as `step` on `name`, or no failure after a success.
    Failure lastFailure(FailedStep step, const std::string& name) const;
    // When the last operation failed: its failure into `failure`, and true.
    bool recordFailure(FailedStep step, const std::string& name, Failure& failure) const;

    NameRules nameRules() const { return rules_; }
    SystemCalls& systemCalls() const { return calls_; }

  private:
    // Every operation starts here: the outcome of the previous one is forgotten.
    void startOperation() { record(FailureReason::None, 0, 0); }
    void record(FailureReason reason, int hostError, FileErrorCode code) {
        reason_ = reason;
        errorCode_ = code;
        hostError_ = hostError;
    }
    void openHandle(std::string_view name, bool forWriting, FileHandle& handle,
                    struct stat* opened);

    NameRules rules_;
    SystemCalls& calls_;
    FailureReason reason_ = FailureReason::None;
    FileErrorCode errorCode_ = 0;
    int hostError_ = 0;
};

}  // namespace voxthin
