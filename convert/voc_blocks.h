#pragma once
// Walking the blocks of a voice file: each block's type, where it is, its length and how
// much of it the file holds. Pure over a ByteSource, so that a file, a memory buffer or a
// fuzzer's input can be walked alike; nothing here trusts the lengths it reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/voc_format.h"

namespace voxthin {

// Bytes read at chosen offsets below a known size.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // The number of bytes there are, fixed while the source is walked.
    virtual std::uint64_t size() const = 0;
    // Reads `length` bytes at `offset`, all of them below size(); false when reading
    // fails, with the buffer's contents unspecified.
    virtual bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) = 0;
};

// Over bytes that the caller keeps alive and unchanged while the source is used.
class MemoryByteSource final : public ByteSource {
  public:
    MemoryByteSource(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    explicit MemoryByteSource(const std::vector<std::uint8_t>& bytes)
        : MemoryByteSource(bytes.data(), bytes.size()) {}
    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override;

  private:
    const std::uint8_t* bytes_;
    std::size_t size_;
};

struct VocBlock {
    std::uint64_t offset = 0;  // of the type byte, from the start of the file
    std::uint8_t type = 0;
    std::uint32_t length = 0;   // the length field: bytes after the 4-byte header
    std::uint32_t present = 0;  // of those, the bytes the file holds (fewer at its end)

    std::uint64_t bodyOffset() const { return offset + BlockHeaderSize; }
    bool runsPastEnd() const { return present < length; }
};

enum class BlockStep {
    Block,         // a block with a length; its body starts at bodyOffset()
    Terminator,    // the end block, at `offset`
    EndOfData,     // the data ends at `offset`, where the next block would begin
    HeaderCutOff,  // the data ends inside the block header that begins at `offset`
    ReadFailed,    // the source could not be read at `offset`
};

class VocBlockWalker {
  public:
    // The first block begins at `firstBlockOffset`: after the file header.
    explicit VocBlockWalker(ByteSource& bytes, std::uint64_t firstBlockOffset = VocHeaderSize)
        : bytes_(bytes), offset_(firstBlockOffset) {}

    // The block after the previous one's body. Once anything but Block has been
    // returned, every later call returns the same again.
    BlockStep next(VocBlock& block);

  private:
    ByteSource& bytes_;
    std::uint64_t offset_;
    bool ended_ = false;
    BlockStep endStep_ = BlockStep::EndOfData;
};

// "block type 2 (sound continuation) at offset 4130", for messages about one block.
std::string describeVocBlock(const VocBlock& block);

// "sound data", "sound continuation", "silence", ... for types 0 to 9; nullptr for others.
const char* blockTypeName(std::uint8_t type);

// One walk of the blocks of `file` from the first at offset 26: the blocks after the
// first (the terminator not counted; whatever ends the walk, the blocks before it
// count), and the samples of the sound and continuation blocks, as far as the file holds
// them (what a reader finds) and as their lengths declare them.
struct SoundBlockSurvey {
    std::uint64_t blocksAfterFirst = 0;
    std::uint64_t samplesHeld = 0;
    std::uint64_t samplesDeclared = 0;  // more than samplesHeld where a length runs past the end
};
SoundBlockSurvey surveySoundBlocks(ByteSource& file);

}  // namespace voxthin
