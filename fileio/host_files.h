#pragma once
// File operations outside the handle layer: existence test, deletion, and the
// reopen/size/positioned-write/close used to patch a finished target. They report the
// host's errno (0 on success) and never show anything.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fileio/file_access.h"

namespace voxthin {

enum class ExistsResult : std::int16_t { Nothing = 0, PlainFile = 1, DirectoryOnly = 2 };

class HostFiles {
  public:
    explicit HostFiles(NameRules rules = NameRules::DosNames,
                       SystemCalls& calls = posixSystemCalls());

    // 1 when a plain file matches the name, 2 when only a directory does, 0 when nothing
    // does, the negated errno when the test itself fails. Under DosNames the last
    // component may hold the wildcards * and ?, matched as find-first matches them.
    std::int16_t fileExists(std::string_view name) const;

    // The host path a name stands for: itself when it exists exactly as given, else the
    // existing entries found component by component without regard to case; a final
    // component that does not exist stays as given. Under HostNames always the name.
    std::string resolve(std::string_view name) const;

    // Removes that one file (no wildcards). Returns 0 or errno.
    int deleteFile(std::string_view name) const;
    // Opens an existing file for reading and writing without truncation. Returns the
    // descriptor, or -1 with `error` set.
    int openExisting(std::string_view name, int& error) const;
    // Length of an open file; -1 with `error` set on failure.
    std::int64_t length(int fd, int& error) const;
    // Writes all bytes at `offset`. Returns 0 or errno (a short write is EIO).
    int writeAt(int fd, std::int64_t offset, const std::uint8_t* bytes, std::size_t count) const;
    int close(int fd) const;

    // True when both names stand for the same existing file (same device and inode),
    // whatever path or link leads there.
    bool sameFile(std::string_view a, std::string_view b) const;

    NameRules nameRules() const { return rules_; }
    SystemCalls& systemCalls() const { return calls_; }

  private:
    NameRules rules_;
    SystemCalls& calls_;
};

}  // namespace voxthin
