#pragma once
// A reader that asks the one it wraps for large pieces and hands out the engine's small
// chunks from them: one host read of about a mebibyte in place of 256 of 4096 bytes,
// while the engine sees exactly the reads it made before.
#include <cstddef>
#include <cstdint>

#include "convert/aligned_bytes.h"
#include "convert/conversion_job.h"
#include "convert/sample_stream.h"

namespace voxthin {

class ReadAheadReader final : public SampleReader {
  public:
    // Small enough that a piece and what is kept of it stay in the processor's cache
    // between the host's copy and the picking.
    static constexpr std::size_t PieceBytes = 1 << 18;

    // `bytesToCome`: how many bytes the inner reader holds from where it stands, and so
    // the most that is ever asked of it; no piece reaches past them, so the inner reader
    // never meets the end of its file early and reports a short read that the engine
    // would not have made. `innerPosition`: where the inner reader stands in its file;
    // each piece is put at the same place within a cache line as its bytes have in the
    // file, as the host copies between places that differ there at a fraction of the
    // speed. `pieceBytes` is for tests.
    ReadAheadReader(SampleReader& inner, std::uint64_t bytesToCome, std::uint64_t innerPosition,
                    std::size_t pieceBytes = PieceBytes);

    // A failed piece fails the read that needed it, and every read after it.
    bool read(std::uint8_t* buffer, std::size_t length) override;
    // In the piece where it holds all `length` bytes.
    const std::uint8_t* readInPlace(std::uint8_t* buffer, std::size_t length) override;

    // For a caller that reads chunks of `chunkBytes` (and at most one shorter one, last)
    // and makes of each no more bytes than it has, each from a byte at or after its own
    // place: it may put them where the chunks were, so that they need no memory of their
    // own. Before the first read, this sets aside `bytes` bytes of the reader's memory in
    // front of every piece and gives where they begin (at the start of a cache line);
    // holdFront says how many of them are taken. Pieces are then of whole chunks, so that
    // every chunk but the last, shorter one is handed out in place, in that same memory
    // after the bytes held. Throws std::bad_alloc.
    std::uint8_t* reserveFront(std::size_t bytes, std::size_t chunkBytes);
    // The first `bytes` of the front (at most what was reserved) are the caller's: the
    // next piece is read after them, beyond the next cache line, so that the caller may
    // store up to a cache line past its last byte without touching a byte unread.
    void holdFront(std::size_t bytes) { held_ = bytes; }

  private:
    bool fill();

    SampleReader& inner_;
    std::uint64_t bytesToCome_;  // not yet asked of the inner reader
    std::uint64_t innerPosition_;
    std::size_t pieceBytes_;
    // Allocated at the first read (or by reserveFront) for the front and the first piece:
    // no later piece is longer, as fewer bytes are to come.
    AlignedBytes memory_;
    std::size_t frontBytes_ = 0;
    std::size_t held_ = 0;
    const std::uint8_t* piece_ = nullptr;  // in memory_
    std::size_t pieceFilled_ = 0;
    std::size_t pieceUsed_ = 0;
    bool failed_ = false;
};

// What the engine will read of the job's source from where the set-up left it: every byte
// after the prefix, or none when the size is unknown.
std::uint64_t sourceBytesToRead(const ConversionJob& job);

}  // namespace voxthin
