#pragma once
// The structure of a source kept in its target: markers, texts and repeated parts as
// blocks of the same kind and value, and silence blocks as silence blocks at the
// target's rate, each at the target's sample position that corresponds to its place in
// the source's sound (scaled by the ratio of the rates, rounded). The sound between them
// is converted as one stream; the target's sound is split into blocks around them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/sample_stream.h"
#include "convert/target_blocks.h"
#include "voc/voc_format.h"
#include "voc/voc_survey.h"

namespace voxthin {

// The marks at the target's positions: `targetPerSource` target frames per source frame;
// those after the source's last frame after the target's last sample, however many the
// conversion gives; each silence at `silenceRate` (frames per second: a voice file's
// silence blocks take its time constant's), of the same duration, in pieces of at most
// 65536 frames, as a silence block holds.
std::vector<StructureMark> placeStructure(const SourceStructure& source, double targetPerSource,
                                          double silenceRate);

// Writes a target's samples after its prefix (whose sound block, with its length field
// at offset 27, is the first) with the placed marks among them: before the sample at a
// mark's position the sound block in progress ends, the mark's block follows, and a new
// sound block of `targetTimeConstant` begins with the next sample. A sound block that is
// full goes on in continuation blocks. finish() writes the marks after the last sample;
// lengths() then holds every length field for the finalisation.
class StructuredTargetWriter final : public SampleWriter {
  public:
    // `block` says how each sound block begins (the prefix's first one included); silence
    // blocks take `targetTimeConstant`.
    StructuredTargetWriter(SampleWriter& bytes, std::vector<StructureMark> placed,
                           TimeConstant targetTimeConstant, TargetSoundBlock block = {})
        : bytes_(bytes),
          marks_(std::move(placed)),
          timeConstant_(targetTimeConstant),
          block_(std::move(block)),
          offset_(block_.prefixSize()),
          blockLength_(static_cast<std::uint32_t>(block_.settings.size())),
          roomInBlock_(block_.firstBlockCapacity()) {
        if (block_.hasTimeConstant()) {
            block_.settings[0] = targetTimeConstant;
        }
    }
    bool write(const std::uint8_t* samples, std::size_t length) override;
    bool finish();
    const std::vector<BlockLengthField>& lengths() const { return lengths_; }

  private:
    // The sample bytes before a mark: its position counts frames.
    std::uint64_t markByte(const StructureMark& mark) const {
        return mark.position == UINT64_MAX ? UINT64_MAX : mark.position * block_.frameBytes;
    }
    bool writeBytes(const std::uint8_t* bytes, std::size_t length);
    bool writeMark(const StructureMark& mark);
    void closeBlock();
    bool openBlock(std::uint8_t type);

    SampleWriter& bytes_;
    std::vector<StructureMark> marks_;
    std::size_t nextMark_ = 0;
    TimeConstant timeConstant_;
    TargetSoundBlock block_;
    std::uint64_t offset_;       // of the next byte in the target
    std::uint64_t written_ = 0;  // sample bytes
    bool open_ = true;           // the prefix's sound block
    std::int64_t fieldOffset_ = static_cast<std::int64_t>(VocBlockLengthOffset);
    std::uint32_t blockLength_;
    std::size_t roomInBlock_;
    std::vector<BlockLengthField> lengths_;
};

}  // namespace voxthin
