/*
 * Places a source's marks at the target's rate and writes them as blocks between the target's
 * samples. placeStructure() scales the positions; the writer then goes through the placed marks
 * once, forward, so they must come in ascending order. write() splits the samples at marks and
 * full blocks, and finish() must follow the last write(), as it puts out the remaining marks and
 * completes the list of length fields.
 */
#include "convert/target_structure.h"

#include <algorithm>
#include <cmath>

#include "convert/played_sound.h"

namespace voxthin {

namespace {

// The most samples one silence block stands for: its 16-bit count holds the count less one.
constexpr std::uint32_t MostSilenceSamples = 65536;

}  // namespace

std::vector<StructureMark> placeStructure(const SourceStructure& source, double targetPerSource,
                                          double silenceRate) {
    std::vector<StructureMark> placed;
    for (const StructureMark& mark : source.marks) {
        StructureMark at = mark;
        // No sample count reaches the largest position, so write() never comes to such a mark and
        // finish() puts it out, however rounding shifts the number of samples.
        at.position = mark.position >= source.frames
                          ? UINT64_MAX
                          : static_cast<std::uint64_t>(
                                std::llround(static_cast<double>(mark.position) * targetPerSource));
        if (mark.kind != StructureMark::Kind::Silence) {
            placed.push_back(std::move(at));
            continue;
        }
        // The same duration at the target's rate, at least one sample.
        std::uint64_t left = silenceFramesAt(mark, silenceRate);
        // 150000 frames become pieces of 65536, 65536 and 18928, all at one position, which the
        // writer puts out one after another.
        while (left > 0) {
            at.silenceSamples =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(left, MostSilenceSamples));
            at.silenceRate = silenceRate;
            left -= at.silenceSamples;
            placed.push_back(at);
        }
    }
    return placed;
}

bool StructuredTargetWriter::writeBytes(const std::uint8_t* bytes, std::size_t length) {
    if (!bytes_.write(bytes, length)) {
        return false;
    }
    offset_ += length;
    return true;
}

// A sound block's length is known only when it ends, so it is noted here for patching; the open_
// test keeps it from being noted twice.
void StructuredTargetWriter::closeBlock() {
    if (open_) {
        lengths_.push_back({fieldOffset_, blockLength_});
        open_ = false;
    }
}

bool StructuredTargetWriter::openBlock(std::uint8_t type) {
    closeBlock();
    const bool sound = type != SoundContinuationBlockType;
    std::vector<std::uint8_t> header = {sound ? block_.type : type, 0, 0, 0};
    if (sound) {
        header.insert(header.end(), block_.settings.begin(), block_.settings.end());
    }
    // Taken before the header is written, since writeBytes() moves offset_; the length field
    // follows the type byte.
    fieldOffset_ = static_cast<std::int64_t>(offset_ + 1);
    if (!writeBytes(header.data(), header.size())) {
        return false;
    }
    open_ = true;
    // The settings count towards the length field; a continuation block has none and starts at 0.
    blockLength_ = sound ? static_cast<std::uint32_t>(block_.settings.size()) : 0;
    roomInBlock_ = sound ? block_.firstBlockCapacity() : block_.continuationCapacity();
    return true;
}

bool StructuredTargetWriter::writeMark(const StructureMark& mark) {
    closeBlock();
    std::vector<std::uint8_t> block(BlockHeaderSize);
    auto add16 = [&](std::uint32_t value) {
        block.push_back(static_cast<std::uint8_t>(value & 0xFFu));
        block.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFu));
    };
    switch (mark.kind) {
        case StructureMark::Kind::Silence:
            block[0] = SilenceBlockType;
            // Needs at least one sample, or the subtraction would wrap; 65536 is stored as 65535,
            // the most 16 bits hold.
            add16(mark.silenceSamples - 1);
            block.push_back(timeConstant_);
            break;
        case StructureMark::Kind::Marker:
            block[0] = MarkerBlockType;
            add16(mark.value);
            break;
        case StructureMark::Kind::Text:
            block[0] = TextBlockType;
            // Cut so that the text with its closing zero stays within LargestBlockLength.
            block.insert(block.end(), mark.text.begin(),
                         mark.text.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                 mark.text.size(), LargestBlockLength - 1)));
            block.push_back(0);
            break;
        case StructureMark::Kind::RepeatStart:
            block[0] = RepeatStartBlockType;
            add16(mark.value);
            break;
        case StructureMark::Kind::RepeatEnd:
            block[0] = RepeatEndBlockType;
            break;
    }
    writeLength24(block.data() + 1, static_cast<std::uint32_t>(block.size() - BlockHeaderSize));
    return writeBytes(block.data(), block.size());
}

bool StructuredTargetWriter::write(const std::uint8_t* samples, std::size_t length) {
    while (length > 0) {
        // Marks may share a position, so all that are due go out before the next sample. A mark at
        // 0 leaves the prefix's block with its settings alone.
        while (nextMark_ < marks_.size() && markByte(marks_[nextMark_]) <= written_) {
            if (!writeMark(marks_[nextMark_++])) {
                return false;
            }
        }
        if (!open_ && !openBlock(SoundDataBlockType)) {
            return false;
        }
        // A full block is continued only when another sample is waiting, so no empty continuation
        // block ends the target.
        if (roomInBlock_ == 0 && !openBlock(SoundContinuationBlockType)) {
            return false;
        }
        std::uint64_t count = std::min<std::uint64_t>(length, roomInBlock_);
        // With 400 bytes written, the next mark at 500 and 300 to go, this pass takes at most 100
        // and leaves the rest for after the mark.
        if (nextMark_ < marks_.size()) {
            count = std::min<std::uint64_t>(count, markByte(marks_[nextMark_]) - written_);
        }
        if (!writeBytes(samples, static_cast<std::size_t>(count))) {
            return false;
        }
        samples += count;
        length -= static_cast<std::size_t>(count);
        written_ += count;
        roomInBlock_ -= static_cast<std::size_t>(count);
        blockLength_ += static_cast<std::uint32_t>(count);
    }
    return true;
}

bool StructuredTargetWriter::finish() {
    for (; nextMark_ < marks_.size(); ++nextMark_) {
        if (!writeMark(marks_[nextMark_])) {
            return false;
        }
    }
    closeBlock();
    // commit() takes the field at offset 27 first, which ascending offsets give.
    std::sort(
        lengths_.begin(), lengths_.end(),
        [](const BlockLengthField& a, const BlockLengthField& b) { return a.offset < b.offset; });
    return true;
}

}  // namespace voxthin
