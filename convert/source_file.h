#pragma once
// The source of a conversion: opened once, for reading only, and held open until the
// object goes, which closes it; every look at it and every read of the conversion goes
// through this one handle.
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

#include "convert/sample_io.h"
#include "fileio/failure.h"
#include "fileio/file_access.h"

namespace voxthin {

class SourceFile {
  public:
    // `files` must outlive the object.
    explicit SourceFile(FileAccess& files);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Opens the host path `path`; `shownName` is the name the user knows it by, for the
    // reports. False with failure() filled when it cannot be opened or looked at, or is
    // no plain file (a directory, device, FIFO or socket). Once only.
    bool open(const std::string& path, const std::string& shownName);
    // Takes everything on standard input, up to the first byte past `limit`, into a file
    // of its own (createScratchFile) and opens that as the source: the conversion reads
    // its source at chosen offsets and needs its length first, which a pipe cannot give.
    // `stop` is asked when a signal interrupts the wait for input. False with failure()
    // filled, as open().
    bool openStandardInput(const std::string& shownName, std::uint64_t limit,
                           const std::function<bool()>& stop);
    bool isOpen() const { return handle_ != NoFileHandle; }

    FileHandle handle() const { return handle_; }
    const std::string& shownName() const { return shownName_; }
    // What was opened (device and inode tell it from any other file).
    const struct stat& opened() const { return opened_; }
    // The source's bytes from where the last read stopped; its failures go to failure().
    // Only once open.
    SampleReader& samples() { return *reader_; }
    const Failure& failure() const { return failure_; }

  private:
    FileAccess& files_;
    FileHandle handle_ = NoFileHandle;
    std::string shownName_;
    struct stat opened_ {};
    Failure failure_;
    std::optional<FileSampleReader> reader_;
};

}  // namespace voxthin
