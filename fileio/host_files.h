#pragma once
// The look-up of names outside the handle layer: the existence test of the form, the
// host path a DOS name stands for, and whether two names stand for the same file. They
// never show anything.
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
