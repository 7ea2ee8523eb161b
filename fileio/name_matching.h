#pragma once
// How a directory's file system tells one name from another. Most compare names byte for
// byte; FAT (the volumes of DOS machines, emulator images, memory cards), exFAT, SMB
// shares and ext4 or f2fs directories with the casefold flag take a name in any case
// as the same entry. Deciding whether a target is the source, or whether two targets
// are one, by spelling alone would let one conversion replace another's file there.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/system_calls.h"

namespace voxthin {

enum class NameMatching {
    Exact,        // byte for byte
    AsciiCase,    // A to Z as a to z, every other byte as it is (FAT)
    UnicodeCase,  // by the case of each Unicode character (exFAT, SMB, casefold)
};

// What tells a file system's matching: statfs's f_type, the type the mount table gives
// (for FUSE, whose f_type is one for every driver: "fuse.fusefat"), and whether the
// directory has the casefold flag.
struct FileSystemFacts {
    long type = 0;
    std::string mountType;
    bool casefold = false;
};

// Pure: the matching of a file system of these facts.
NameMatching nameMatchingFor(const FileSystemFacts& facts);

// Pure: the form of `name` under which two names of one directory match: equal forms
// are one entry. Bytes that are no UTF-8 stay as they are under UnicodeCase.
std::string foldedName(std::string_view name, NameMatching matching);

// Pure: of `names` in one directory, for each the index of the first of them that is the
// same entry as `matching` says (its own index when none before it is): two names of
// one index would make one file.
std::vector<std::size_t> firstOfEachEntry(const std::vector<std::string>& names,
                                          NameMatching matching);

// The matching of the open directory `directoryFd`; Exact where the host cannot tell
// (a failed statfs, no mount table), as a name then matches as it always has.
NameMatching nameMatchingOf(SystemCalls& calls, int directoryFd);

// Whether the entry `name` of the open directory `directoryFd`, whose file is `found`,
// is the open file `fd` (`opened` its status): the same device and inode, or, where the
// directory matches names without regard to case, the same path in the form its file
// system compares (some FUSE drivers give each spelling of a name an inode of its own).
// `known`: the directory's matching where its holder asked once for many entries.
bool entryIsOpenFile(SystemCalls& calls, int directoryFd, const std::string& name,
                     const struct stat& found, int fd, const struct stat& opened,
                     std::optional<NameMatching> known = std::nullopt);

// The same for host paths, looked up now: whether `targetPath`, which leads to `found`,
// names the file at `sourcePath`. False where the source cannot be looked at. For a
// first look only (a form's check of the names typed): the open files' own check is
// entryIsOpenFile's, which also knows a source opened through a link by another name.
bool pathNamesFile(SystemCalls& calls, const std::string& targetPath, const struct stat& found,
                   const std::string& sourcePath);

}  // namespace voxthin
