/*
 * Serves reads from one large piece at a time, which fill() takes from the inner reader once the
 * piece before it is used up. read() copies out of the piece and may span several; readInPlace()
 * hands out a pointer into it where it can. All pieces share one block of memory, so such a
 * pointer holds only until the next fill. reserveFront() must come before the first read, as it
 * settles both the piece length and that block.
 */
#include "convert/read_ahead_reader.h"

#include <algorithm>
#include <cstring>

namespace voxthin {

// A piece length of 0 becomes 1, as read() would otherwise fill empty pieces without end.
ReadAheadReader::ReadAheadReader(SampleReader& inner, std::uint64_t bytesToCome,
                                 std::uint64_t innerPosition, std::size_t pieceBytes)
    : inner_(inner),
      bytesToCome_(bytesToCome),
      innerPosition_(innerPosition),
      pieceBytes_(pieceBytes > 0 ? pieceBytes : 1) {}

std::uint64_t sourceBytesToRead(const ConversionJob& job) {
    return job.sourceSize > job.bytesCompleted
               ? static_cast<std::uint64_t>(job.sourceSize - job.bytesCompleted)
               : 0;
}

namespace {

// Where a piece begins behind `held` bytes of the front (see holdFront), at `phase` bytes
// into a cache line; the piece's memory then needs this much more than its length.
std::size_t pieceOffsetBehind(std::size_t held, std::size_t phase) {
    // The first line past the last one begun by the held bytes stays free, so the gap is always
    // more than a full cache line.
    return (held / CacheLineBytes + 2) * CacheLineBytes + phase;
}

}  // namespace

std::uint8_t* ReadAheadReader::reserveFront(std::size_t bytes, std::size_t chunkBytes) {
    frontBytes_ = bytes;
    if (chunkBytes > 0 && pieceBytes_ > chunkBytes) {
        // Rounds down to whole chunks: 10000 with chunks of 4096 becomes 8192.
        pieceBytes_ -= pieceBytes_ % chunkBytes;
    } else if (chunkBytes > 0) {
        pieceBytes_ = chunkBytes;
    }
    // Sized for the whole front held and a phase of a full line, more than any real one, so the
    // block never has to grow.
    memory_ = allocateAlignedBytes(
        pieceOffsetBehind(bytes, CacheLineBytes) +
        static_cast<std::size_t>(std::min<std::uint64_t>(pieceBytes_, bytesToCome_)));
    return memory_.get();
}

bool ReadAheadReader::fill() {
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(pieceBytes_, bytesToCome_));
    const std::size_t phase = static_cast<std::size_t>(innerPosition_ % CacheLineBytes);
    if (!memory_) {
        memory_ = allocateAlignedBytes(CacheLineBytes + length);
    }
    std::uint8_t* const piece =
        memory_.get() +
        (frontBytes_ > 0 ? pieceOffsetBehind(std::min(held_, frontBytes_), phase) : phase);
    // The old piece is given up before the read, so a failure leaves no bytes to hand out.
    piece_ = piece;
    pieceUsed_ = 0;
    pieceFilled_ = 0;
    if (!inner_.read(piece, length)) {
        failed_ = true;
        return false;
    }
    bytesToCome_ -= length;
    innerPosition_ += length;
    pieceFilled_ = length;
    return true;
}

bool ReadAheadReader::read(std::uint8_t* buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        if (failed_) {
            return false;
        }
        if (pieceUsed_ == pieceFilled_) {
            if (bytesToCome_ == 0) {
                // Beyond what was announced: the inner reader answers for itself.
                return inner_.read(buffer + done, length - done);
            }
            if (!fill()) {
                return false;
            }
        }
        const std::size_t count = std::min(length - done, pieceFilled_ - pieceUsed_);
        std::memcpy(buffer + done, piece_ + pieceUsed_, count);
        pieceUsed_ += count;
        done += count;
    }
    return true;
}

const std::uint8_t* ReadAheadReader::readInPlace(std::uint8_t* buffer, std::size_t length) {
    // Refills only an empty piece, since fill() would overwrite bytes not yet handed out.
    if (!failed_ && pieceUsed_ == pieceFilled_ && bytesToCome_ > 0 && !fill()) {
        return nullptr;
    }
    // A request that runs past the piece is put together in `buffer`: with 2 bytes left of 4
    // wanted, read() copies those and takes 2 from the next piece.
    if (failed_ || pieceFilled_ - pieceUsed_ < length) {
        return read(buffer, length) ? buffer : nullptr;
    }
    const std::uint8_t* bytes = piece_ + pieceUsed_;
    pieceUsed_ += length;
    return bytes;
}

}  // namespace voxthin
