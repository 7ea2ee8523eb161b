#include "fileio/name_matching.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <locale.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <wctype.h>

#include <array>
#include <cstdint>
#include <map>
#include <sstream>

#include "fileio/replacement_file.h"
#include "text/utf8.h"

namespace voxthin {
namespace {

// Types that <linux/magic.h> of older kernels lacks.
constexpr long ExfatType = 0x2011BAB0;
constexpr long Smb2Type = static_cast<long>(0xFE534D42);
constexpr long CifsType = static_cast<long>(0xFF534D42);
constexpr long SmbType = 0x517B;
constexpr long FuseType = 0x65735546;

// The FUSE drivers of FAT and exFAT volumes, as their mounts name them after "fuse.".
NameMatching fuseDriverMatching(std::string_view driver) {
    for (const std::string_view fat : {"fusefat", "vfat", "msdos", "fat"}) {
        if (driver == fat) {
            return NameMatching::AsciiCase;
        }
    }
    for (const std::string_view exfat : {"exfat", "exfat-fuse"}) {
        if (driver == exfat) {
            return NameMatching::UnicodeCase;
        }
    }
    return NameMatching::Exact;
}

// The C library's Unicode case tables, without touching the process's own locale;
// (locale_t)0 where the C.UTF-8 locale is missing. Made once, never changed.
locale_t unicodeLocale() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The file system type of the mount that holds device `device`, from the process's
// mount table; empty where it cannot be read or names no such mount.
std::string mountTypeOf(SystemCalls& calls, dev_t device) {
    const int fd = calls.open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return {};
    }
    std::string table;
    std::array<char, 16384> piece{};
    for (;;) {
        const ssize_t got = calls.read(fd, piece.data(), piece.size());
        if (got <= 0) {
            break;  // a failed read leaves what came, which may still name the mount
        }
        table.append(piece.data(), static_cast<std::size_t>(got));
    }
    calls.close(fd);
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the third field
    // is the device, the one after " - " the type.
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id;
        std::string parent;
        std::string numbers;
        if (!(fields >> id >> parent >> numbers) || numbers != wanted) {
            continue;
        }
        const std::size_t separator = line.find(" - ");
        if (separator == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(separator + 3));
        std::string type;
        if (rest >> type) {
            return type;
        }
    }
    return {};
}

// The path of the open descriptor `fd` as the kernel has it, empty where it cannot say.
std::string pathOfDescriptor(SystemCalls& calls, int fd) {
    std::array<char, 4096> path{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = calls.readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    return std::string(path.data(), static_cast<std::size_t>(length));
}

// Whether two names could match on some file system: whether they match by Unicode case,
// the widest folding of all.
bool mayMatch(std::string_view a, std::string_view b) {
    return foldedName(a, NameMatching::UnicodeCase) == foldedName(b, NameMatching::UnicodeCase);
}

}  // namespace

NameMatching nameMatchingFor(const FileSystemFacts& facts) {
    if (facts.casefold) {
        return NameMatching::UnicodeCase;
    }
    switch (facts.type) {
        case MSDOS_SUPER_MAGIC:
            return NameMatching::AsciiCase;
        case ExfatType:
        case Smb2Type:
        case CifsType:
        case SmbType:
            return NameMatching::UnicodeCase;
        case FuseType:
            for (const std::string_view prefix : {"fuse.", "fuseblk."}) {
                if (std::string_view(facts.mountType).substr(0, prefix.size()) == prefix) {
                    return fuseDriverMatching(
                        std::string_view(facts.mountType).substr(prefix.size()));
                }
            }
            return NameMatching::Exact;
        default:
            return NameMatching::Exact;
    }
}

std::string foldedName(std::string_view name, NameMatching matching) {
    if (matching == NameMatching::Exact) {
        return std::string(name);
    }
    std::string folded;
    folded.reserve(name.size());
    const locale_t unicode = matching == NameMatching::UnicodeCase ? unicodeLocale() : nullptr;
    for (std::size_t at = 0; at < name.size();) {
        const DecodedCharacter decoded =
            unicode != nullptr ? decodeUtf8(name, at) : DecodedCharacter{};
        if (decoded.length == 0 || decoded.character < 0x80) {
            folded += asciiUpper(name[at]);  // ASCII, and bytes that are no UTF-8
            ++at;
            continue;
        }
        appendUtf8(
            static_cast<char32_t>(::towupper_l(static_cast<wint_t>(decoded.character), unicode)),
            folded);
        at += decoded.length;
    }
    return folded;
}

std::vector<std::size_t> firstOfEachEntry(const std::vector<std::string>& names,
                                          NameMatching matching) {
    std::map<std::string, std::size_t> first;
    std::vector<std::size_t> firsts;
    firsts.reserve(names.size());
    for (std::size_t at = 0; at < names.size(); ++at) {
        firsts.push_back(first.emplace(foldedName(names[at], matching), at).first->second);
    }
    return firsts;
}

NameMatching nameMatchingOf(SystemCalls& calls, int directoryFd) {
    FileSystemFacts facts;
    struct statfs system {};
    if (calls.fstatfs(directoryFd, &system) != 0) {
        return NameMatching::Exact;
    }
    facts.type = static_cast<long>(system.f_type);
    if (facts.type == FuseType) {
        struct stat directory {};
        if (calls.fstat(directoryFd, &directory) == 0) {
            facts.mountType = mountTypeOf(calls, directory.st_dev);
        }
    }
    // Only directories carry the flag; a file system without flags says ENOTTY.
    unsigned flags = 0;
    facts.casefold = calls.fileFlags(directoryFd, flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
    return nameMatchingFor(facts);
}

bool entryIsOpenFile(SystemCalls& calls, int directoryFd, const std::string& name,
                     const struct stat& found, int fd, const struct stat& opened,
                     std::optional<NameMatching> known) {
    if (sameFile(found, opened)) {
        return true;
    }
    if (found.st_dev != opened.st_dev) {
        return false;
    }
    if (known == NameMatching::Exact) {
        return false;  // distinct inodes are distinct files there
    }
    // The file system is asked only of a name that matches the file's own in some case.
    const std::string file = pathOfDescriptor(calls, fd);
    if (file.empty() || !mayMatch(lastComponentOf(file), name)) {
        return false;
    }
    const NameMatching matching = known ? *known : nameMatchingOf(calls, directoryFd);
    if (matching == NameMatching::Exact) {
        return false;
    }
    const std::string directory = pathOfDescriptor(calls, directoryFd);
    if (directory.empty()) {
        return false;
    }
    const std::string entry = directory == "/" ? "/" + name : directory + "/" + name;
    return foldedName(entry, matching) == foldedName(file, matching);
}

bool pathNamesFile(SystemCalls& calls, const std::string& targetPath, const struct stat& found,
                   const std::string& sourcePath) {
    struct stat source {};
    if (calls.stat(sourcePath.c_str(), &source) != 0) {
        return false;
    }
    if (sameFile(found, source)) {
        return true;
    }
    if (!mayMatch(lastComponentOf(sourcePath), lastComponentOf(targetPath))) {
        return false;
    }
    const int opened = calls.open(sourcePath.c_str(), O_PATH | O_CLOEXEC, 0);
    if (opened < 0) {
        return false;
    }
    bool same = false;
    struct stat info {};
    if (calls.fstat(opened, &info) == 0) {
        const int directory =
            calls.open(directoryOfPath(targetPath).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        if (directory >= 0) {
            same =
                entryIsOpenFile(calls, directory, lastComponentOf(targetPath), found, opened, info);
            calls.close(directory);
        }
    }
    calls.close(opened);
    return same;
}

}  // namespace voxthin
