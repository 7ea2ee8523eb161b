#pragma once
// The engine reads the source and writes the target only through these, so tests can
// use memory buffers and the programs can use the file layer.
#include <cstddef>
#include <cstdint>

namespace voxthin {

class SampleReader {
  public:
    virtual ~SampleReader() = default;
    // Reads exactly `length` bytes into `buffer`; false on failure, with what did
    // arrive in the buffer and the rest unchanged.
    virtual bool read(std::uint8_t* buffer, std::size_t length) = 0;
    // Reads exactly `length` bytes like read() and gives where they are: in `buffer`, or
    // in the reader's own memory where it holds them already (valid until its next read),
    // which saves copying them; nullptr on failure.
    virtual const std::uint8_t* readInPlace(std::uint8_t* buffer, std::size_t length) {
        return read(buffer, length) ? buffer : nullptr;
    }
};

class SampleWriter {
  public:
    virtual ~SampleWriter() = default;
    // Appends all `length` bytes; false on failure. Length 0 writes nothing and succeeds.
    virtual bool write(const std::uint8_t* bytes, std::size_t length) = 0;
};

}  // namespace voxthin
