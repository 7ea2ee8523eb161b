#pragma once
// The engine's readers and writers over the file layer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "convert/sample_stream.h"
#include "convert/target_blocks.h"
#include "fileio/failure.h"
#include "fileio/file_access.h"

namespace voxthin {

// Over the file layer: each failure is described in `failure` (kept by the caller).
class FileSampleReader final : public SampleReader {
  public:
    FileSampleReader(FileAccess& files, FileHandle handle, std::string name, Failure& failure)
        : files_(files), handle_(handle), name_(std::move(name)), failure_(failure) {}
    bool read(std::uint8_t* buffer, std::size_t length) override;

  private:
    FileAccess& files_;
    FileHandle handle_;
    std::string name_;
    Failure& failure_;
};

// Appends bytes as they are given.
class FileByteWriter final : public SampleWriter {
  public:
    FileByteWriter(FileAccess& files, FileHandle handle, std::string name, Failure& failure)
        : files_(files), handle_(handle), name_(std::move(name)), failure_(failure) {}
    bool write(const std::uint8_t* bytes, std::size_t length) override;

  private:
    FileAccess& files_;
    FileHandle handle_;
    std::string name_;
    Failure& failure_;
};

// The engine's writer into a prepared target (its prefix written, nothing more): the
// samples in the target's block layout, with a continuation block begun whenever the
// block in progress is full. finaliseTarget then patches every length.
class FileSampleWriter final : public SampleWriter {
  public:
    FileSampleWriter(FileAccess& files, FileHandle handle, std::string name, Failure& failure,
                     const TargetSoundBlock& block = {})
        : bytes_(files, handle, std::move(name), failure), blocks_(bytes_, block) {}
    // blocks_ refers to bytes_.
    FileSampleWriter(const FileSampleWriter&) = delete;
    FileSampleWriter& operator=(const FileSampleWriter&) = delete;
    bool write(const std::uint8_t* samples, std::size_t length) override {
        return blocks_.write(samples, length);
    }

  private:
    FileByteWriter bytes_;
    SoundBlockWriter blocks_;
};

}  // namespace voxthin
