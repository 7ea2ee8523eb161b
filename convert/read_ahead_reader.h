#pragma once
// A reader that asks the one it wraps for large pieces and hands out the engine's small
// chunks from them: one host read of about a mebibyte in place of 256 of 4096 bytes,
// while the engine sees exactly the reads it made before.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/conversion_job.h"
#include "convert/sample_stream.h"

namespace voxthin {

class ReadAheadReader final : public SampleReader {
  public:
    static constexpr std::size_t PieceBytes = 1 << 20;

    // `bytesToCome`: how many bytes the inner reader holds from where it stands, and so
    // the most that is ever asked of it; no piece reaches past them, so the inner reader
    // never meets the end of its file early and reports a short read that the engine
    // would not have made. `pieceBytes` is for tests.
    ReadAheadReader(SampleReader& inner, std::uint64_t bytesToCome,
                    std::size_t pieceBytes = PieceBytes);

    // A failed piece fails the read that needed it, and every read after it.
    bool read(std::uint8_t* buffer, std::size_t length) override;
    // In the piece where it holds all `length` bytes.
    const std::uint8_t* readInPlace(std::uint8_t* buffer, std::size_t length) override;

  private:
    bool fill();

    SampleReader& inner_;
    std::uint64_t bytesToCome_;  // not yet asked of the inner reader
    std::size_t pieceBytes_;
    std::vector<std::uint8_t> piece_;  // sized once, at the first read
    std::size_t pieceFilled_ = 0;
    std::size_t pieceUsed_ = 0;
    bool failed_ = false;
};

// What the engine will read of the job's source from where the set-up left it: every byte
// after the prefix, or none when the size is unknown.
std::uint64_t sourceBytesToRead(const ConversionJob& job);

}  // namespace voxthin
