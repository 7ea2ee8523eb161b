#include "fileio/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "fileio/dos_names.h"
#include "fileio/replacement_file.h"

namespace voxthin {
namespace {

constexpr std::int16_t asResult(ExistsResult result) {
    return static_cast<std::int16_t>(result);
}

// A failed existence test reports the negated errno.
std::int16_t testFailure(int error) {
    return static_cast<std::int16_t>(-error);
}

bool nothingThere(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// Symbolic links are followed; only a regular file is a plain file (a FIFO or a device
// is not), and anything else that is there counts as nothing.
ExistsResult kindOf(const struct stat& info) {
    if (S_ISREG(info.st_mode)) {
        return ExistsResult::PlainFile;
    }
    return S_ISDIR(info.st_mode) ? ExistsResult::DirectoryOnly : ExistsResult::Nothing;
}

std::int16_t existsExactly(SystemCalls& calls, const std::string& path, int listError) {
    struct stat info {};
    if (calls.stat(path.c_str(), &info) == 0) {
        return asResult(kindOf(info));
    }
    const int error = errno;
    if (!nothingThere(error)) {
        return testFailure(error);
    }
    // Not found, but a directory that could not be listed may have held it in
    // another case.
    return listError != 0 ? testFailure(listError) : asResult(ExistsResult::Nothing);
}

// Wildcards in the last component: every entry of its directory that matches counts,
// as with find-first. "." and ".." are not offered.
std::int16_t existsMatching(SystemCalls& calls, std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view pattern = slash == name.npos ? name : name.substr(slash + 1);
    std::string directory;
    if (slash != name.npos) {
        const ResolvedName resolved = resolveDosName(calls, name.substr(0, slash + 1));
        directory = resolved.path;
    }
    std::vector<std::string> entries;
    if (calls.readDirectory(directory.empty() ? "." : directory.c_str(), entries) != 0) {
        const int error = errno;
        return nothingThere(error) ? asResult(ExistsResult::Nothing) : testFailure(error);
    }
    bool directoryMatched = false;
    for (const std::string& entry : entries) {
        if (!matchesWildcards(pattern, entry)) {
            continue;
        }
        struct stat info {};
        if (calls.stat((directory + entry).c_str(), &info) != 0) {
            continue;  // a link to nothing is no match
        }
        const ExistsResult kind = kindOf(info);
        if (kind == ExistsResult::PlainFile) {
            return asResult(kind);
        }
        directoryMatched = directoryMatched || kind == ExistsResult::DirectoryOnly;
    }
    return asResult(directoryMatched ? ExistsResult::DirectoryOnly : ExistsResult::Nothing);
}

}  // namespace

HostFiles::HostFiles(NameRules rules, SystemCalls& calls) : rules_(rules), calls_(calls) {}

std::int16_t HostFiles::fileExists(std::string_view name) const {
    if (rules_ == NameRules::HostNames) {
        return existsExactly(calls_, std::string(name), 0);
    }
    const std::size_t slash = name.rfind('/');
    if (hasWildcards(slash == name.npos ? name : name.substr(slash + 1))) {
        return existsMatching(calls_, name);
    }
    const ResolvedName resolved = resolveDosName(calls_, name);
    return existsExactly(calls_, resolved.path, resolved.listError);
}

std::string HostFiles::resolve(std::string_view name) const {
    return hostPathFor(calls_, rules_, name);
}

bool HostFiles::sameFile(std::string_view a, std::string_view b) const {
    struct stat first {};
    struct stat second {};
    if (calls_.stat(resolve(a).c_str(), &first) != 0 ||
        calls_.stat(resolve(b).c_str(), &second) != 0) {
        return false;
    }
    return voxthin::sameFile(first, second);
}

}  // namespace voxthin
