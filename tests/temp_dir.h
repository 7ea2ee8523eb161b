#pragma once
// A fresh directory under the system's temporary directory, removed with everything in
// it when the object goes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace voxthin::testing {

class TempDir {
  public:
    TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
    // In `base`, a directory that exists.
    explicit TempDir(const std::filesystem::path& base) {
        std::string pattern = (base / "voxthin-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // A test may have taken write permission away; give it back so removal works.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Where thousands of small files are written and flushed quickly: the memory file system
// when the machine has one that this user may write in, else the usual temporary
// directory.
inline std::filesystem::path fastTemporaryBase() {
    const std::filesystem::path memory = "/dev/shm";
    std::error_code error;
    if (std::filesystem::is_directory(memory, error) && access(memory.c_str(), W_OK | X_OK) == 0) {
        return memory;
    }
    return std::filesystem::temp_directory_path();
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Read in blocks: byte by byte, the unoptimised sanitizer build takes seconds for what
// the soak test reads.
inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        const auto* begin = reinterpret_cast<const std::uint8_t*>(block);
        bytes.insert(bytes.end(), begin, begin + in.gcount());
    }
    return bytes;
}

// The names in a directory, sorted.
inline std::vector<std::string> entryNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What one directory entry is, for comparing a directory before and after: a regular file
// with its permission bits, owner, group and bytes; a link with where it points; or the
// kind of a directory, FIFO, device or socket (with its device number).
inline std::string describeEntry(const std::filesystem::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return "missing";
    }
    const std::string owner = " owner " + std::to_string(info.st_uid) + ":" +
                              std::to_string(info.st_gid) + " mode " +
                              std::to_string(info.st_mode & 07777);
    if (S_ISREG(info.st_mode)) {
        const std::vector<std::uint8_t> bytes = readBytes(path.string());
        return "file" + owner + " bytes " + std::string(bytes.begin(), bytes.end());
    }
    if (S_ISLNK(info.st_mode)) {
        return "link to " + std::filesystem::read_symlink(path).string();
    }
    if (S_ISDIR(info.st_mode)) {
        return "directory" + owner;
    }
    if (S_ISFIFO(info.st_mode)) {
        return "FIFO" + owner;
    }
    if (S_ISSOCK(info.st_mode)) {
        return "socket" + owner;
    }
    return "device " + std::to_string(info.st_rdev) + owner;
}

// Every entry of a directory (not below it) by name.
inline std::map<std::string, std::string> entrySnapshot(const std::filesystem::path& directory) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        entries[entry.path().filename().string()] = describeEntry(entry.path());
    }
    return entries;
}

// Everything written to a temporary file (std::tmpfile) that stood in for an output
// stream; the file is closed.
inline std::string takeText(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}

// The lines of `text`, sorted: what conversions at once said, whatever their order.
inline std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace voxthin::testing
