/*
 * Turns the sound bytes of a voice file into float frames as read() is called. Each round gives
 * frames already unpacked, goes to the next piece once the current one is used up, then reads a
 * limited run of bytes and decodes it: PCM straight from bytes_, packed sound through unpacker_
 * into unpacked_. An incomplete frame stays in its buffer for the next round, so pieces must be
 * taken strictly in file order. The first end or failure is kept and given again by every later
 * call.
 */
#include "sound/voc_sound_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voxthin {

namespace {

// The bytes read from the file at a time, at most.
constexpr std::size_t ReadBytesAtMost = 1 << 16;
// The packed bytes unpacked at a time, at most: four samples a byte at the most.
constexpr std::size_t PackedBytesAtMost = 1 << 14;

}  // namespace

VocSoundSource::VocSoundSource(ByteSource& file, const VocSurvey& survey)
    : file_(file), survey_(survey) {
    // blocks_ stays empty for a file read whole, and nextPiece() tells the two layouts apart by
    // that alone.
    if (survey.layout == VocLayout::WholeFile) {
        samples_ = survey.soundFrames();
        declaredSamples_ = survey.framesDeclared;
    } else {
        samples_ = survey.frames;
        declaredSamples_ = survey.framesDeclared;
        blocks_.emplace(file);
    }
}

std::unique_ptr<SoundSource> VocSoundSource::replica() const {
    // The copy refers to the same file_ and survey_, so both must outlive it too. It also takes
    // over the partial frame and the unpacked samples that still wait; without them it would go on
    // at another sample than this source.
    auto copy = std::make_unique<VocSoundSource>(*this);
    copy->decoded_ = {};  // the values of the last read: no state
    return copy;
}

unsigned VocSoundSource::sampleBits() const {
    const VocEncoding encoding = survey_.sound.encoding;
    return encoding == VocEncoding::SignedSixteenBit || encoding == VocEncoding::CreativeAdpcm16
               ? 16
               : 8;
}

SoundLayout VocSoundSource::layout() const {
    SoundLayout layout;
    layout.encoding = survey_.sound.encoding;
    layout.channels = survey_.sound.channels;
    return layout;
}

// The failure comes by value, so read() can pass failure_ itself without moving it onto itself.
VocSoundSource::Step VocSoundSource::fail(Failure failure) {
    failure_ = std::move(failure);
    ended_ = true;
    endStep_ = Step::Failed;
    return endStep_;
}

bool VocSoundSource::nextPiece() {
    // Kept before piece_ is overwritten, to compare the frame sizes of the two pieces below.
    const VocSoundFormat previous = piece_.format;
    const bool hadPiece = havePiece_;
    if (!blocks_) {
        // A file with nothing past its prefix has no piece. The test also keeps the unsigned
        // subtraction below from wrapping round.
        if (wholeGiven_ || survey_.wholeFile.filteredEnd <= VocPrefixSize) {
            return false;
        }
        wholeGiven_ = true;
        piece_ = Piece{};
        piece_.format = survey_.sound;
        piece_.offset = VocPrefixSize;
        piece_.byteCount = survey_.wholeFile.filteredEnd - VocPrefixSize;
    } else {
        VocPiece read;
        VocReader::Step step;
        // Passes over blocks that are not sound, and over sound blocks without data, so that a
        // piece holds at least one byte.
        while ((step = blocks_->next(read)) == VocReader::Step::Piece &&
               (read.kind != VocPiece::Kind::Sound || read.dataLength == 0)) {
        }
        if (step == VocReader::Step::Failed) {
            // False alone means the end; read() tells a failure from it by failure_ being set.
            failure_ = file_.readFailure();
            return false;
        }
        if (step == VocReader::Step::End) {
            return false;
        }
        piece_ = Piece{};
        piece_.format = read.format;
        piece_.offset = read.dataOffset;
        piece_.byteCount = read.dataLength;
        piece_.continues = read.continuation;
    }
    havePiece_ = true;
    // A frame straddles blocks only into a continuation of the same sound, or into any
    // later sound block of packed sound, which is one stream.
    if (!hadPiece || !piece_.continues ||
        previous.pcmFrameBytes() != piece_.format.pcmFrameBytes()) {
        // A 16-bit stereo block of 10 bytes leaves 2 after its two whole frames. A continuation
        // with 4-byte frames completes them; before any other piece they are dropped, or every
        // later sample would be put together from the wrong bytes.
        bytes_.clear();
    }
    pieceLeft_ = piece_.byteCount;
    position_ = piece_.offset;
    // Made at the first packed piece and kept for the later ones, since the decoder's state runs
    // on from block to block.
    if (piece_.format.isPacked() && !unpacker_) {
        unpacker_.emplace(piece_.format.encoding, piece_.format.channels);
    }
    return true;
}

std::size_t VocSoundSource::decodeFrames(float* samples) {
    const VocSoundFormat& format = piece_.format;
    const std::size_t frameBytes = format.pcmFrameBytes();
    const std::size_t frames = bytes_.size() / frameBytes;
    const std::size_t values = frames * format.channels;
    const std::uint8_t* at = bytes_.data();
    // Each channel's values first; stereo is mixed below.
    std::vector<float>& decoded = decoded_;
    decoded.resize(values);
    if (format.encoding == VocEncoding::UnsignedEightBit) {
        for (std::size_t v = 0; v < values; ++v) {
            // Unsigned samples rest at 128: 0 gives -1, 128 gives 0 and 255 gives 0.9921875.
            decoded[v] = static_cast<float>(static_cast<int>(at[v]) - 128) * (1.0f / 128.0f);
        }
    } else {
        for (std::size_t v = 0; v < values; ++v) {
            const auto value = static_cast<std::int16_t>(readLittle16(at + 2 * v));
            decoded[v] = static_cast<float>(value) * (1.0f / 32768.0f);
        }
    }
    giveFrames(decoded.data(), frames, format.channels, samples);
    // A partial frame waits for the rest of it.
    const std::size_t used = frames * frameBytes;
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(used), bytes_.end(), bytes_.begin());
    bytes_.resize(bytes_.size() - used);
    return frames;
}

std::size_t VocSoundSource::takeUnpackedFrames(float* samples, std::size_t capacity) {
    const std::size_t channels = piece_.format.channels;
    // Seven stereo values waiting make three frames; the seventh stays until unpackMore() puts its
    // partner behind it.
    const std::size_t frames = std::min((unpacked_.size() - unpackedGiven_) / channels, capacity);
    const std::int16_t* at = unpacked_.data() + unpackedGiven_;
    decoded_.resize(frames * channels);
    for (std::size_t value = 0; value < decoded_.size(); ++value) {
        decoded_[value] = static_cast<float>(at[value]) * (1.0f / 32768.0f);
    }
    giveFrames(decoded_.data(), frames, static_cast<unsigned>(channels), samples);
    unpackedGiven_ += frames * channels;
    return frames;
}

bool VocSoundSource::unpackMore() {
    // What is left is less than a frame: it goes before the samples of the next bytes.
    unpacked_.erase(unpacked_.begin(),
                    unpacked_.begin() + static_cast<std::ptrdiff_t>(unpackedGiven_));
    unpackedGiven_ = 0;
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(PackedBytesAtMost, pieceLeft_));
    // Here bytes_ only holds the packed input and is overwritten each time; what is left over from
    // packed sound waits in unpacked_ instead.
    bytes_.resize(wanted);
    const std::uint64_t at = piece_.offset + (piece_.byteCount - pieceLeft_);
    if (!file_.readAt(at, bytes_.data(), wanted)) {
        return false;
    }
    pieceLeft_ -= wanted;
    position_ = at + wanted;
    const std::size_t held = unpacked_.size();
    // Makes room for the most samples these bytes can give, then shrinks to the number decode()
    // returns. Should that be less than a frame, read() goes round again.
    unpacked_.resize(held + PackedSoundDecoder::mostSamples(piece_.format.encoding, wanted));
    unpacked_.resize(held + unpacker_->decode(bytes_.data(), wanted, unpacked_.data() + held));
    return true;
}

VocSoundSource::Step VocSoundSource::read(float* samples, std::size_t capacity,
                                          std::size_t& count) {
    count = 0;
    if (ended_) {
        return endStep_;
    }
    while (count == 0) {
        // This comes before the test for a used-up piece: the last bytes may have been read while
        // their samples still wait, and these would be lost at the end.
        if (unpacker_ && havePiece_) {
            count = takeUnpackedFrames(samples, capacity);
            if (count > 0) {
                return Step::Samples;
            }
        }
        if (pieceLeft_ == 0 && !nextPiece()) {
            if (failure_.failed()) {
                return fail(failure_);
            }
            ended_ = true;
            endStep_ = Step::End;
            return endStep_;
        }
        if (unpacker_) {
            if (!unpackMore()) {
                return fail(file_.readFailure());
            }
            continue;
        }
        const std::size_t frameBytes = piece_.format.pcmFrameBytes();
        // bytes_ holds less than one frame here, so a capacity of at least 1 leaves room for at
        // least one byte. For 1000 frames of 4 bytes with 2 bytes held, 3998 are read, and
        // decodeFrames() can't give more than 1000.
        const std::size_t room = std::min(capacity * frameBytes, ReadBytesAtMost) - bytes_.size();
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(room, pieceLeft_));
        const std::size_t held = bytes_.size();
        bytes_.resize(held + wanted);
        const std::uint64_t at = piece_.offset + (piece_.byteCount - pieceLeft_);
        if (!file_.readAt(at, bytes_.data() + held, wanted)) {
            return fail(file_.readFailure());
        }
        pieceLeft_ -= wanted;
        position_ = at + wanted;
        // Stays 0 when the piece ended inside a frame; the loop then goes on to the next piece.
        count = decodeFrames(samples);
    }
    return Step::Samples;
}

}  // namespace voxthin
