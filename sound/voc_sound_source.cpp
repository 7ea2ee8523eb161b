/*
 * Turns the blocks of a voice file into one stream of mono float samples. A walker goes through
 * the blocks, refuses what is not converted and yields runs of sample bytes or of silence. Opening
 * walks the file twice: first for refusals and the rate of the first sound block, then to count
 * samples with silences scaled to that rate. A third walker feeds reading, which decodes PCM bytes
 * directly and passes packed bytes through one decoder kept for the whole stream. An end or a
 * failure, once reached, is given again at later calls.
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


// Why a sound block's packing is not converted, or empty when it is.
std::string packingRefusal(const VocBlock& block, const VocSoundFormat& format) {
    // Only a block of NewSoundDataBlockType has its encoding described in words; for other types
    // the message gives the bare pack code.
    if (format.encoding == VocEncoding::Unknown) {
        const std::string what = block.type == NewSoundDataBlockType
                                     ? describeVocEncoding(format)
                                     : "pack type " + std::to_string(format.code);
        return what + " is not converted; PCM, ADPCM, A-law and mu-law are";
    }
    // Unknown encodings have already returned, so the message promises mono only for a packing
    // that is known.
    if (format.isPacked() && format.channels == 2 && !decodesPacked(format.encoding, 2)) {
        return describeVocEncoding(format) + " in stereo is not converted; in mono it is";
    }
    return {};
}

std::string layoutName(const VocSampleFormat& format) {
    VocSoundFormat stored;
    stored.encoding = format.encoding;
    return describeVocEncoding(stored) + ", " + std::to_string(format.channels) + " channel" +
           (format.channels == 1 ? "" : "s");
}

}  // namespace

// Ends the walk for good: later calls of next() give Refused again, and the text kept opens with
// the description of the block concerned.
VocPieceWalker::Step VocPieceWalker::refuse(const VocBlock& block, const std::string& why) {
    refusal_ = describeVocBlock(block) + ": " + why;
    ended_ = true;
    endStep_ = Step::Refused;
    return endStep_;
}

// The first format fixes the rate of the whole walk. Later ones pass when sameVocRate accepts
// theirs, and then carry the first rate exactly, so small differences between blocks do not reach
// the pieces. On false, format_ is unchanged.
bool VocPieceWalker::takeFormat(const VocSampleFormat& format) {
    // Zero can mark that no sound block has come yet, since sourceRateRefusal turns a rate of 0
    // away before this is called.
    if (firstRate_ == 0.0) {
        firstRate_ = format.rate;
        firstFormat_ = format;
    } else if (!sameVocRate(firstRate_, format.rate)) {
        return false;
    }
    format_ = format;
    format_.rate = firstRate_;
    return true;
}

// Passes over blocks that add no sound, so a piece returned holds at least one byte or one silent
// sample. `piece` is written only when Step::Piece is returned.
VocPieceWalker::Step VocPieceWalker::next(VocSoundPiece& piece) {
    auto end = [&](Step step) {
        ended_ = true;
        endStep_ = step;
        return step;
    };
    if (ended_) {
        return endStep_;
    }
    for (;;) {
        VocPiece read;
        const VocReader::Step step = reader_.next(read);
        // What a file cut short holds is converted; what cannot be read as sound is not.
        for (const VocOddityNote& note : reader_.oddities()) {
            // This comes before the step is looked at, so a fault noted along with the end of the
            // file is still a refusal. ReadFailed is let through because the Failed step below
            // reports it as a failure of the file instead.
            if (isVocFault(note.kind) && note.kind != VocOddity::LengthPastEnd &&
                note.kind != VocOddity::HeaderCutOff && note.kind != VocOddity::ReadFailed) {
                refusal_ = describeVocOddity(note);
                return end(Step::Refused);
            }
        }
        if (step == VocReader::Step::Failed) {
            return end(Step::ReadFailed);
        }
        if (step == VocReader::Step::End) {
            return end(Step::End);
        }
        const VocBlock& block = read.block;
        switch (read.kind) {
            case VocPiece::Kind::Sound: {
                // A continuation skips the checks and keeps the format_ that the start of its
                // sound set.
                if (!read.continuation) {
                    const VocSoundFormat& stored = read.format;
                    // This must come before the division by the channel count below.
                    if (stored.channels != 1 && stored.channels != 2) {
                        return refuse(block, std::to_string(stored.channels) +
                                                 " channels: mono and stereo sound is converted");
                    }
                    if (const std::string why = packingRefusal(block, stored); !why.empty()) {
                        return refuse(block, why);
                    }
                    VocSampleFormat format;
                    format.rate = stored.rate;
                    format.channels = stored.channels;
                    format.encoding = stored.encoding;
                    // Packed sound is handled byte by byte, so it counts as 1; a 16-bit stereo
                    // frame of 4 bytes gives 4 / 2 = 2.
                    format.bytesPerSample =
                        stored.isPacked() ? 1 : stored.pcmFrameBytes() / stored.channels;
                    if (const std::string why = sourceRateRefusal(format.rate); !why.empty()) {
                        return refuse(block, why);
                    }
                    // Packed sound is one stream from its first block to its last, which a
                    // change of packing or of channels would cut.
                    if (firstRate_ != 0.0 && (format.packed() || firstFormat_.packed()) &&
                        (format.encoding != firstFormat_.encoding ||
                         format.channels != firstFormat_.channels)) {
                        // A change between two unpacked layouts does not end up here: each piece
                        // carries its own format, and PCM frames are decoded by it.
                        return refuse(block, "changes the packing (" + layoutName(format) +
                                                 "; the first sound block has " +
                                                 layoutName(firstFormat_) +
                                                 "); sound of one packing only is converted");
                    }
                    if (!takeFormat(format)) {
                        return refuse(block, "changes the rate (" + std::to_string(format.rate) +
                                                 " samples per second, the first sound block has " +
                                                 std::to_string(firstRate_) +
                                                 "); sound of one rate only is converted");
                    }
                }
                // The format has been taken by now, so even an empty first sound block fixes the
                // rate.
                if (read.dataLength == 0) {
                    continue;
                }
                piece = VocSoundPiece{};
                piece.kind = VocSoundPiece::Kind::Samples;
                piece.format = format_;
                piece.offset = read.dataOffset;
                piece.byteCount = read.dataLength;
                // A length past the end of the file declares more than the file holds.
                piece.declaredBytes = read.dataLength + (block.length - block.present);
                // Tells the user of the piece whether it may complete a frame that the piece
                // before left unfinished.
                piece.continues = read.continuation;
                return Step::Piece;
            }
            case VocPiece::Kind::Silence: {
                // When silence is not wanted, the sounds on either side of it simply join.
                if (!silenceAsSound_) {
                    continue;
                }
                // Counted at the silence's own rate; it lasts as long at the sound's.
                const double silenceRate = read.silenceRate();
                // Without a stream rate, as in the first walk of open(), the silence keeps its own
                // rate.
                const double rate = streamRate_ > 0.0 ? streamRate_ : silenceRate;
                // 8000 silent samples at 8000 Hz become 22050 in a stream of 22050 Hz. One sample
                // at 44100 Hz in a stream of 8000 Hz rounds to 0 and is passed over.
                const auto length = static_cast<std::uint64_t>(
                    std::llround(static_cast<double>(read.silenceSamples) * rate / silenceRate));
                if (length == 0) {
                    continue;
                }
                piece = VocSoundPiece{};
                piece.kind = VocSoundPiece::Kind::Silence;
                piece.silenceCount = length;
                return Step::Piece;
            }
            case VocPiece::Kind::Settings:
                // Settings hold no samples, but a packing that is not converted is refused here,
                // before any sound that follows.
                if (const std::string why = packingRefusal(block, read.format); !why.empty()) {
                    return refuse(block, why);
                }
                continue;
            case VocPiece::Kind::Marker:
            case VocPiece::Kind::Text:
            case VocPiece::Kind::RepeatStart:
            case VocPiece::Kind::RepeatEnd:
                continue;  // no sound; a repeated part is taken once
        }
    }
}

// Checks and counts the whole file before any sample is given, so a refusal comes here rather than
// midway through reading. The counts are added to samples_ and declaredSamples_ without a reset,
// so it is to be called once.
bool VocSoundSource::open() {
    VocPieceWalker survey(file_, 0.0, silenceAsSound_);
    VocSoundPiece piece;
    VocPieceWalker::Step step;
    // The pieces themselves are not needed: this walk is for the rate and the refusals.
    while ((step = survey.next(piece)) == VocPieceWalker::Step::Piece) {
    }
    if (step == VocPieceWalker::Step::Refused) {
        failure_ = soundRefusal(survey.refusal());
        return false;
    }
    if (step == VocPieceWalker::Step::ReadFailed) {
        failure_ = file_.readFailure();
        return false;
    }
    rate_ = survey.firstRate();
    // No sound block has set a rate; a file of silence alone ends here too.
    if (rate_ == 0.0) {
        failure_ = soundRefusal("not a voice file of sound: it holds no sound block");
        return false;
    }
    // Counted again at the sound's rate, which the silence before it needs.
    VocPieceWalker count(file_, rate_, silenceAsSound_);
    bool first = true;
    std::uint64_t partialFrame = 0;  // bytes of a frame that goes on in a continuation
    std::uint64_t declaredPartialFrame = 0;
    std::optional<PackedSoundDecoder> unpacked;  // counts what packed sound unpacks to
    while (count.next(piece) == VocPieceWalker::Step::Piece) {
        if (piece.kind == VocSoundPiece::Kind::Silence) {
            samples_ += piece.silenceCount;
            declaredSamples_ += piece.silenceCount;
            // A silence cuts off an unfinished frame. read() drops the same bytes, so the count
            // agrees with what it gives.
            partialFrame = declaredPartialFrame = 0;
            continue;
        }
        const VocSampleFormat& format = piece.format;
        // The description goes by the first sound that has data, even if later PCM blocks have
        // another layout.
        if (first) {
            sixteenBit_ = format.bytesPerSample == 2;
            stereo_ = format.channels == 2;
            if (format.packed()) {
                VocSoundFormat stored;
                stored.encoding = format.encoding;
                packing_ = describeVocEncoding(stored) + " ";
                unpacked.emplace(format.encoding, format.channels);
            }
            first = false;
        }
        if (unpacked) {
            // Unpacked samples of all channels; a frame goes on into any later block. What
            // a packed length past the end would have held is not worked out.
            const std::uint64_t held = partialFrame + unpacked->count(piece.byteCount);
            // Five values in stereo make 2 frames, and the one left over is added to those of the
            // next piece.
            samples_ += held / format.channels;
            declaredSamples_ += held / format.channels;
            partialFrame = held % format.channels;
            continue;
        }
        // With frames of 4 bytes, a piece of 10 gives 2 frames and leaves 2 bytes; a continuation
        // of 6 then gives (2 + 6) / 4 = 2 more.
        const std::uint64_t held = (piece.continues ? partialFrame : 0) + piece.byteCount;
        samples_ += held / format.frameBytes();
        partialFrame = held % format.frameBytes();
        // The declared length can be longer than what is held, so it needs a remainder of its own.
        const std::uint64_t declared =
            (piece.continues ? declaredPartialFrame : 0) + piece.declaredBytes;
        declaredSamples_ += declared / format.frameBytes();
        declaredPartialFrame = declared % format.frameBytes();
    }
    if (samples_ >= MostSourceSamples) {
        failure_ = soundRefusal("its sound comes to " + std::to_string(samples_) +
                                " samples; fewer than 2^31 are converted");
        return false;
    }
    // Set only when every check has passed, since read() takes an empty pieces_ for a source not
    // opened. The walk starts afresh with the rate that the count used, so silences come out at
    // the same lengths.
    pieces_.emplace(file_, rate_, silenceAsSound_);
    return true;
}

// packing_ is empty for PCM and otherwise ends in a space, just like the bit widths it replaces.
std::string VocSoundSource::description() const {
    const std::string bits = sixteenBit_ ? "16-bit " : "8-bit ";
    return "a voice file of " + (packing_.empty() ? bits : packing_) +
           (stereo_ ? "stereo" : "mono") + " sound";
}

// Makes the failure final: later calls of read() give Failed without touching the file.
VocSoundSource::Step VocSoundSource::fail(Failure failure) {
    failure_ = std::move(failure);
    ended_ = true;
    endStep_ = Step::Failed;
    return endStep_;
}

// Decodes the whole frames in bytes_ to mono and moves the bytes left over to the front. `samples`
// needs room for all those frames, which read() ensures by limiting what it fetches. The result is
// 0 when bytes_ holds less than one frame.
std::size_t VocSoundSource::decodeFrames(float* samples) {
    const VocSampleFormat& format = piece_.format;
    const std::size_t frameBytes = format.frameBytes();
    const std::size_t frames = bytes_.size() / frameBytes;
    const std::size_t values = frames * format.channels;
    const std::uint8_t* at = bytes_.data();
    // Each channel's values first; stereo is mixed below.
    std::vector<float>& decoded = decoded_;
    decoded.resize(values);
    if (format.bytesPerSample == 1) {
        for (std::size_t v = 0; v < values; ++v) {
            // Bytes are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives 127 / 128,
            // about 0.992.
            decoded[v] = static_cast<float>(static_cast<int>(at[v]) - 128) * (1.0f / 128.0f);
        }
    } else {
        for (std::size_t v = 0; v < values; ++v) {
            // The cast brings back the sign: 0x8000 becomes -32768, and so -1.
            const auto value = static_cast<std::int16_t>(readLittle16(at + 2 * v));
            decoded[v] = static_cast<float>(value) * (1.0f / 32768.0f);
        }
    }
    if (format.channels == 2) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            // Halving keeps two channels at full scale within -1 and 1.
            samples[frame] = 0.5f * (decoded[2 * frame] + decoded[2 * frame + 1]);
        }
    } else {
        std::copy(decoded.begin(), decoded.end(), samples);
    }
    // A partial frame waits for the rest of it.
    const std::size_t used = frames * frameBytes;
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(used), bytes_.end(), bytes_.begin());
    bytes_.resize(bytes_.size() - used);
    return frames;
}

// Gives whole frames from what is already unpacked, moving unpackedGiven_ on instead of erasing at
// each call. Three values left in stereo give one frame, and the odd one stays for later.
std::size_t VocSoundSource::takeUnpackedFrames(float* samples, std::size_t capacity) {
    const std::size_t channels = piece_.format.channels;
    const std::size_t frames = std::min((unpacked_.size() - unpackedGiven_) / channels, capacity);
    const std::int16_t* at = unpacked_.data() + unpackedGiven_;
    for (std::size_t frame = 0; frame < frames; ++frame, at += channels) {
        const float first = static_cast<float>(at[0]) * (1.0f / 32768.0f);
        samples[frame] =
            channels == 2 ? 0.5f * (first + static_cast<float>(at[1]) * (1.0f / 32768.0f)) : first;
    }
    unpackedGiven_ += frames * channels;
    return frames;
}

// Fetches the next packed bytes of the piece and appends what they unpack to. read() calls it only
// when no whole frame is left, so the erase shifts very little. False means that the file could
// not be read, and pieceLeft_ is then unchanged.
bool VocSoundSource::unpackMore() {
    // What is left is less than a frame: it goes before the samples of the next bytes.
    unpacked_.erase(unpacked_.begin(),
                    unpacked_.begin() + static_cast<std::ptrdiff_t>(unpackedGiven_));
    unpackedGiven_ = 0;
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(PackedBytesAtMost, pieceLeft_));
    bytes_.resize(wanted);
    // pieceLeft_ counts down: with 23616 of 40000 bytes left, reading goes on 16384 bytes into the
    // piece.
    const std::uint64_t at = piece_.offset + (piece_.byteCount - pieceLeft_);
    if (!file_.readAt(at, bytes_.data(), wanted)) {
        return false;
    }
    pieceLeft_ -= wanted;
    position_ = at + wanted;
    const std::size_t held = unpacked_.size();
    // Makes room for the most that these bytes can give; the next line cuts it back to what
    // decode() returned. Values held over stay in front.
    unpacked_.resize(held + PackedSoundDecoder::mostSamples(piece_.format.encoding, wanted));
    unpacked_.resize(held + unpacker_->decode(bytes_.data(), wanted, unpacked_.data() + held));
    return true;
}

// Goes round until at least one sample comes, as a fetch may yield less than a frame. It returns
// after one batch, so fewer than `capacity` samples do not mean that the end is near.
VocSoundSource::Step VocSoundSource::read(float* samples, std::size_t capacity,
                                          std::size_t& count) {
    count = 0;
    if (ended_ || !pieces_) {
        return ended_ ? endStep_ : fail(soundRefusal("not opened"));
    }
    while (count == 0) {
        // unpacker_ stays set through a silence, whose piece has no format filled in for
        // takeUnpackedFrames() to go by, hence the check of the kind.
        if (unpacker_ && piece_.kind == VocSoundPiece::Kind::Samples) {
            count = takeUnpackedFrames(samples, capacity);
            if (count > 0) {
                return Step::Samples;
            }
        }
        if (pieceLeft_ == 0) {
            // Copied because next() overwrites piece_, and the frame sizes are compared below.
            const VocSampleFormat previous = piece_.format;
            switch (pieces_->next(piece_)) {
                case VocPieceWalker::Step::Piece:
                    break;
                case VocPieceWalker::Step::End:
                    ended_ = true;
                    endStep_ = Step::End;
                    return endStep_;
                case VocPieceWalker::Step::Refused:
                    return fail(soundRefusal(pieces_->refusal()));
                case VocPieceWalker::Step::ReadFailed:
                    return fail(file_.readFailure());
            }
            // A frame straddles blocks only into a continuation of the same sound, or
            // into any later sound block of packed sound, which is one stream.
            if (!piece_.continues || previous.frameBytes() != piece_.format.frameBytes()) {
                // If kept, a stray byte would shift every frame of the new sound.
                bytes_.clear();
            }
            if (piece_.kind == VocSoundPiece::Kind::Silence) {
                // For a silence pieceLeft_ counts samples, for sound it counts bytes.
                pieceLeft_ = piece_.silenceCount;
                // A value held over must not pair with one from after the silence. The decoder is
                // kept, so packed sound goes on from its state.
                unpacked_.clear();
                unpackedGiven_ = 0;
            } else {
                pieceLeft_ = piece_.byteCount;
                position_ = piece_.offset;
                // Made once, because the decoder's state must carry over from block to block; the
                // walker lets no later block change the packing.
                if (piece_.format.packed() && !unpacker_) {
                    unpacker_.emplace(piece_.format.encoding, piece_.format.channels);
                }
            }
        }
        if (piece_.kind == VocSoundPiece::Kind::Silence) {
            // A silence longer than `capacity` is given over several calls.
            count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, pieceLeft_));
            std::fill(samples, samples + count, 0.0f);
            pieceLeft_ -= count;
            return Step::Samples;
        }
        // Packed and PCM sound cannot mix in one walk, so having an unpacker means that this piece
        // is packed.
        if (unpacker_) {
            if (!unpackMore()) {
                return fail(file_.readFailure());
            }
            // The values go out at the top of the loop; if these bytes gave no whole frame, more
            // are fetched.
            continue;
        }
        const std::size_t frameBytes = piece_.format.frameBytes();
        // Bytes held over count against the room, so that no more than `capacity` frames come out.
        // For 100 frames of 4 bytes with 3 bytes held, 397 are read. Less than one frame is ever
        // held here, so the room is at least 1.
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
        // This is 0 when the piece ends inside a frame; the loop then goes on to the next piece.
        count = decodeFrames(samples);
    }
    return Step::Samples;
}

}  // namespace voxthin
