#include "fileio/dos_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace voxthin {
namespace {

char foldCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool exists(SystemCalls& calls, const std::string& path) {
    struct stat info {};
    return calls.lstat(path.c_str(), &info) == 0;
}

bool keptAsGiven(std::string_view component) {
    return component.empty() || component == "." || component == "..";
}

// The entry of `directory` that `component` names without regard to case, or the
// component itself when none does. `directory` is "" for the current one, else ends
// with "/".
std::string lookUpComponent(SystemCalls& calls, const std::string& directory,
                            std::string_view component, int& listError) {
    std::string exact = directory;
    exact.append(component);
    if (exists(calls, exact)) {
        return std::string(component);
    }
    std::vector<std::string> entries;
    const char* listed = directory.empty() ? "." : directory.c_str();
    if (calls.readDirectory(listed, entries) != 0) {
        // A directory that is not there simply holds no match; one that cannot be read
        // leaves the question open, and the caller may want to know.
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR && listError == 0) {
            listError = error;
        }
        return std::string(component);
    }
    const std::string* best = nullptr;
    for (const std::string& entry : entries) {
        if (equalIgnoringCase(entry, component) && (best == nullptr || entry < *best)) {
            best = &entry;
        }
    }
    return best != nullptr ? *best : std::string(component);
}

}  // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldCase(a[i]) != foldCase(b[i])) {
            return false;
        }
    }
    return true;
}

bool hasWildcards(std::string_view name) {
    return name.find_first_of("*?") != name.npos;
}

namespace {

bool globMatches(std::string_view pattern, std::string_view name) {
    // Greedy match with one backtracking point: the most recent *, which may swallow
    // one more character of the name each time the rest fails to match.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || foldCase(pattern[p]) == foldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

bool matchesWildcards(std::string_view pattern, std::string_view name) {
    if (globMatches(pattern, name)) {
        return true;
    }
    // A name without an extension has an empty one to the find-first of DOS, so a
    // pattern ending in ".*" (as "*.*" does) matches it too.
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           name.find('.') == std::string_view::npos &&
           globMatches(pattern.substr(0, pattern.size() - 2), name);
}

ResolvedName resolveDosName(SystemCalls& calls, std::string_view name) {
    ResolvedName resolved;
    resolved.path = std::string(name);
    if (name.empty() || exists(calls, resolved.path)) {
        return resolved;
    }
    std::string path;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find('/', start);
        const std::string_view component =
            name.substr(start, end == name.npos ? name.npos : end - start);
        if (keptAsGiven(component)) {
            path.append(component);
        } else {
            path += lookUpComponent(calls, path, component, resolved.listError);
        }
        if (end == name.npos) {
            break;
        }
        path += '/';
        start = end + 1;
    }
    resolved.path = std::move(path);
    return resolved;
}

std::string hostPathFor(SystemCalls& calls, NameRules rules, std::string_view name) {
    if (rules == NameRules::HostNames) {
        return std::string(name);
    }
    return resolveDosName(calls, name).path;
}

}  // namespace voxthin
