#pragma once
// The engine reads the source and writes the target only through these, so tests can
// use memory buffers and the programs can use the file layer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fileio/file_access.h"
#include "fileio/file_failure.h"

namespace voxthin {

class SampleReader {
  public:
    virtual ~SampleReader() = default;
    // Reads exactly `length` bytes into `buffer`; false on failure, with what did
    // arrive in the buffer and the rest unchanged.
    virtual bool read(std::uint8_t* buffer, std::size_t length) = 0;
};

class SampleWriter {
  public:
    virtual ~SampleWriter() = default;
    // Appends all `length` bytes; false on failure. Length 0 writes nothing and succeeds.
    virtual bool write(const std::uint8_t* bytes, std::size_t length) = 0;
};

// Over the file layer: each failure is described in `failure` (kept by the caller).
class FileSampleReader final : public SampleReader {
  public:
    FileSampleReader(FileAccess& files, FileHandle handle, std::string name, FileFailure& failure)
        : files_(files), handle_(handle), name_(std::move(name)), failure_(failure) {}
    bool read(std::uint8_t* buffer, std::size_t length) override;

  private:
    FileAccess& files_;
    FileHandle handle_;
    std::string name_;
    FileFailure& failure_;
};

class FileSampleWriter final : public SampleWriter {
  public:
    FileSampleWriter(FileAccess& files, FileHandle handle, std::string name, FileFailure& failure)
        : files_(files), handle_(handle), name_(std::move(name)), failure_(failure) {}
    bool write(const std::uint8_t* bytes, std::size_t length) override;

  private:
    FileAccess& files_;
    FileHandle handle_;
    std::string name_;
    FileFailure& failure_;
};

// In memory, for tests and tools.
class MemorySampleReader final : public SampleReader {
  public:
    explicit MemorySampleReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool read(std::uint8_t* buffer, std::size_t length) override;

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

class MemorySampleWriter final : public SampleWriter {
  public:
    bool write(const std::uint8_t* bytes, std::size_t length) override;
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace voxthin
