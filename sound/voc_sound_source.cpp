#include "sound/voc_sound_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voxthin {

namespace {

// The bytes read from the file at a time, at most.
constexpr std::size_t ReadBytesAtMost = 1 << 16;
// Two rates closer than this (relative) are one rate: the time constants of the extended
// and the plain sound blocks do not give exactly the same rate for the same intent.
constexpr double SameRateTolerance = 1e-3;

std::uint32_t little16(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

std::string packedRefusal(const VocBlock& block, const VocSoundFormat& format) {
    if (format.encoding == VocEncoding::Unknown) {
        return describeVocEncoding(format) + " is not converted";
    }
    const std::string code = block.type == NewSoundDataBlockType
                                 ? "codec " + std::to_string(format.code)
                                 : "pack type " + std::to_string(format.code);
    return "packed data (" + code + ", " + describeVocEncoding(format) +
           ") is not converted; unpacked 8 and 16-bit samples are";
}

}  // namespace

VocPieceWalker::Step VocPieceWalker::refuse(const VocBlock& block, const std::string& why) {
    refusal_ = describeVocBlock(block) + ": " + why;
    ended_ = true;
    endStep_ = Step::Refused;
    return endStep_;
}

bool VocPieceWalker::takeFormat(const VocSampleFormat& format) {
    if (firstRate_ == 0.0) {
        firstRate_ = format.rate;
    } else if (std::fabs(format.rate - firstRate_) > firstRate_ * SameRateTolerance) {
        return false;
    }
    format_ = format;
    format_.rate = firstRate_;
    return true;
}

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
                if (!read.continuation) {
                    const VocSoundFormat& stored = read.format;
                    if (stored.isPacked()) {
                        return refuse(block, packedRefusal(block, stored));
                    }
                    if (stored.encoding == VocEncoding::Unknown) {
                        return refuse(block, packedRefusal(block, stored));
                    }
                    if (stored.channels != 1 && stored.channels != 2) {
                        return refuse(block, std::to_string(stored.channels) +
                                                 " channels: mono and stereo sound is converted");
                    }
                    VocSampleFormat format;
                    format.rate = stored.rate;
                    format.channels = stored.channels;
                    format.bytesPerSample = stored.pcmFrameBytes() / stored.channels;
                    if (const std::string why = sourceRateRefusal(format.rate); !why.empty()) {
                        return refuse(block, why);
                    }
                    if (!takeFormat(format)) {
                        return refuse(block, "changes the rate (" + std::to_string(format.rate) +
                                                 " samples per second, the first sound block has " +
                                                 std::to_string(firstRate_) +
                                                 "); sound of one rate only is converted");
                    }
                }
                if (read.dataLength == 0) {
                    continue;
                }
                piece = VocSoundPiece{};
                piece.kind = VocSoundPiece::Kind::Samples;
                piece.format = format_;
                piece.offset = read.dataOffset;
                piece.byteCount = read.dataLength;
                piece.continues = read.continuation;
                return Step::Piece;
            }
            case VocPiece::Kind::Silence: {
                // Counted at the silence's own rate; it lasts as long at the sound's.
                const double silenceRate = read.silenceRate();
                const double rate = streamRate_ > 0.0 ? streamRate_ : silenceRate;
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
                if (read.format.isPacked() || read.format.encoding == VocEncoding::Unknown) {
                    return refuse(block, packedRefusal(block, read.format));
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

bool VocSoundSource::open() {
    VocPieceWalker survey(file_, 0.0);
    VocSoundPiece piece;
    VocPieceWalker::Step step;
    while ((step = survey.next(piece)) == VocPieceWalker::Step::Piece) {
    }
    if (step == VocPieceWalker::Step::Refused) {
        refusal_ = survey.refusal();
        return false;
    }
    if (step == VocPieceWalker::Step::ReadFailed) {
        refusal_ = "cannot be read";
        return false;
    }
    rate_ = survey.firstRate();
    if (rate_ == 0.0) {
        refusal_ = "not a voice file of sound: it holds no sound block";
        return false;
    }
    // Counted again at the sound's rate, which the silence before it needs.
    VocPieceWalker count(file_, rate_);
    bool first = true;
    std::uint64_t partialFrame = 0;  // bytes of a frame that goes on in a continuation
    while (count.next(piece) == VocPieceWalker::Step::Piece) {
        if (piece.kind == VocSoundPiece::Kind::Silence) {
            samples_ += piece.silenceCount;
            partialFrame = 0;
            continue;
        }
        const std::uint64_t held = (piece.continues ? partialFrame : 0) + piece.byteCount;
        samples_ += held / piece.format.frameBytes();
        partialFrame = held % piece.format.frameBytes();
        if (first) {
            sixteenBit_ = piece.format.bytesPerSample == 2;
            stereo_ = piece.format.channels == 2;
            first = false;
        }
    }
    if (samples_ >= MostSourceSamples) {
        refusal_ = "its sound comes to " + std::to_string(samples_) +
                   " samples; fewer than 2^31 are converted";
        return false;
    }
    pieces_.emplace(file_, rate_);
    return true;
}

std::string VocSoundSource::description() const {
    return std::string("a voice file of ") + (sixteenBit_ ? "16" : "8") + "-bit " +
           (stereo_ ? "stereo" : "mono") + " sound";
}

VocSoundSource::Step VocSoundSource::fail(const std::string& why) {
    refusal_ = why;
    ended_ = true;
    endStep_ = Step::Failed;
    return endStep_;
}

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
            decoded[v] = static_cast<float>(static_cast<int>(at[v]) - 128) * (1.0f / 128.0f);
        }
    } else {
        for (std::size_t v = 0; v < values; ++v) {
            const auto value = static_cast<std::int16_t>(little16(at + 2 * v));
            decoded[v] = static_cast<float>(value) * (1.0f / 32768.0f);
        }
    }
    if (format.channels == 2) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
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

VocSoundSource::Step VocSoundSource::read(float* samples, std::size_t capacity,
                                          std::size_t& count) {
    count = 0;
    if (ended_ || !pieces_) {
        return ended_ ? endStep_ : fail("not opened");
    }
    while (count == 0) {
        if (pieceLeft_ == 0) {
            const VocSampleFormat previous = piece_.format;
            switch (pieces_->next(piece_)) {
                case VocPieceWalker::Step::Piece:
                    break;
                case VocPieceWalker::Step::End:
                    ended_ = true;
                    endStep_ = Step::End;
                    return endStep_;
                case VocPieceWalker::Step::Refused:
                    return fail(pieces_->refusal());
                case VocPieceWalker::Step::ReadFailed:
                    return fail("cannot be read");
            }
            // A frame straddles blocks only into a continuation of the same sound.
            if (!piece_.continues || previous.frameBytes() != piece_.format.frameBytes()) {
                bytes_.clear();
            }
            if (piece_.kind == VocSoundPiece::Kind::Silence) {
                pieceLeft_ = piece_.silenceCount;
            } else {
                pieceLeft_ = piece_.byteCount;
                position_ = piece_.offset;
            }
        }
        if (piece_.kind == VocSoundPiece::Kind::Silence) {
            count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, pieceLeft_));
            std::fill(samples, samples + count, 0.0f);
            pieceLeft_ -= count;
            return Step::Samples;
        }
        const std::size_t frameBytes = piece_.format.frameBytes();
        const std::size_t room = std::min(capacity * frameBytes, ReadBytesAtMost) - bytes_.size();
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(room, pieceLeft_));
        const std::size_t held = bytes_.size();
        bytes_.resize(held + wanted);
        const std::uint64_t at = piece_.offset + (piece_.byteCount - pieceLeft_);
        if (!file_.readAt(at, bytes_.data() + held, wanted)) {
            return fail("cannot be read");
        }
        pieceLeft_ -= wanted;
        position_ = at + wanted;
        count = decodeFrames(samples);
    }
    return Step::Samples;
}

}  // namespace voxthin
