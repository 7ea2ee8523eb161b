#include "sound/voc_sound_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voxthin {

namespace {

// An extended block's body: 16-bit time constant, pack type, mode (0 mono, 1 stereo).
constexpr std::uint32_t ExtendedBodySize = 4;
// A new-format sound block's settings: 32-bit rate, bits, channels, 16-bit codec and four
// reserved bytes, then the samples.
constexpr std::uint32_t NewSoundSettingsSize = 12;
constexpr std::uint16_t UnsignedEightBitCodec = 0;
constexpr std::uint16_t SignedSixteenBitCodec = 4;
// Two rates closer than this (relative) are one rate: the time constants of the extended
// and the plain sound blocks do not give exactly the same rate for the same intent.
constexpr double SameRateTolerance = 1e-3;
// The bytes read from the file at a time, at most.
constexpr std::size_t ReadBytesAtMost = 1 << 16;

// 1,000,000 / (256 - tc) in double precision: rates of time constants stand in ratios of
// small whole numbers, which the filter can then convert in segments.
double exactRateOf(TimeConstant tc) {
    return 1000000.0 / (256.0 - tc);
}

std::uint32_t little16(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

std::uint32_t little32(const std::uint8_t* at) {
    return little16(at) | little16(at + 2) << 16;
}

std::string packedRefusal(const char* what, unsigned value, const char* name) {
    return std::string("packed data (") + what + " " + std::to_string(value) +
           (name != nullptr ? std::string(", ") + name : std::string()) +
           ") is not converted; unpacked 8 and 16-bit samples are";
}

const char* packTypeName(unsigned pack) {
    switch (pack) {
        case 1:
            return "4-bit ADPCM";
        case 2:
            return "3-bit ADPCM";
        case 3:
            return "2-bit ADPCM";
        default:
            return nullptr;
    }
}

const char* codecName(unsigned codec) {
    switch (codec) {
        case 1:
        case 2:
        case 3:
            return packTypeName(codec);  // the same codes as the pack types
        case 6:
            return "A-law";
        case 7:
            return "mu-law";
        case 0x200:
            return "16-bit ADPCM";
        default:
            return nullptr;
    }
}

std::string channelRefusal(unsigned channels) {
    return std::to_string(channels) + " channels: mono and stereo sound is converted";
}

}  // namespace

VocPieceWalker::Settings VocPieceWalker::readSettings(const VocBlock& block, std::uint8_t* settings,
                                                      std::uint32_t size, const char* what) {
    if (block.length < size) {
        refuse(block, std::string("too short to hold its ") + what);
        return Settings::Refused;
    }
    if (block.present < size) {
        return Settings::CutOff;  // the file ends first: nothing there to use
    }
    if (!file_.readAt(block.bodyOffset(), settings, size)) {
        ended_ = true;
        endStep_ = Step::ReadFailed;
        return Settings::ReadFailed;
    }
    return Settings::Read;
}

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
    haveFormat_ = true;
    return true;
}

VocPieceWalker::Step VocPieceWalker::next(VocSoundPiece& piece) {
    auto end = [&](Step step) {
        ended_ = true;
        endStep_ = step;
        return step;
    };
    auto rateChange = [&](const VocBlock& block, double rate) {
        return refuse(block, "changes the rate (" + std::to_string(rate) +
                                 " samples per second, the first sound block has " +
                                 std::to_string(firstRate_) +
                                 "); sound of one rate only is converted");
    };
    auto samples = [&](const VocBlock& block, std::uint64_t settings, bool continues) {
        piece = VocSoundPiece{};
        piece.kind = VocSoundPiece::Kind::Samples;
        piece.format = format_;
        piece.offset = block.bodyOffset() + settings;
        piece.byteCount = block.present - settings;
        piece.declaredBytes = block.length - settings;
        piece.continues = continues;
        return Step::Piece;
    };
    if (ended_) {
        return endStep_;
    }
    for (;;) {
        VocBlock block;
        switch (walker_.next(block)) {
            case BlockStep::Block:
                break;
            case BlockStep::Terminator:
            case BlockStep::EndOfData:
            case BlockStep::HeaderCutOff:
                // What a file cut short holds is converted.
                return end(Step::End);
            case BlockStep::ReadFailed:
                return end(Step::ReadFailed);
        }
        switch (block.type) {
            case SoundDataBlockType: {
                std::uint8_t settings[SoundBlockSettingsSize];
                if (const Settings got = readSettings(block, settings, sizeof settings,
                                                      "time constant and pack type");
                    got != Settings::Read) {
                    if (got == Settings::CutOff) {
                        continue;
                    }
                    return endStep_;
                }
                VocSampleFormat format;
                if (extendedPending_) {
                    // The extended block before it sets rate, packing and channels.
                    format = extended_;
                    extendedPending_ = false;
                } else {
                    if (settings[1] != UnpackedPackType) {
                        return refuse(block, packedRefusal("pack type", settings[1],
                                                           packTypeName(settings[1])));
                    }
                    format.rate = exactRateOf(settings[0]);
                }
                if (const std::string why = sourceRateRefusal(format.rate); !why.empty()) {
                    return refuse(block, why);
                }
                if (!takeFormat(format)) {
                    return rateChange(block, format.rate);
                }
                if (block.present == SoundBlockSettingsSize) {
                    continue;
                }
                return samples(block, SoundBlockSettingsSize, false);
            }
            case SoundContinuationBlockType:
                if (!haveFormat_) {
                    return refuse(block, "continues no sound block");
                }
                if (block.present == 0) {
                    continue;
                }
                return samples(block, 0, true);
            case SilenceBlockType: {
                std::uint8_t body[SilenceBlockBodySize];
                if (const Settings got =
                        readSettings(block, body, sizeof body, "length and time constant");
                    got != Settings::Read) {
                    if (got == Settings::CutOff) {
                        continue;
                    }
                    return endStep_;
                }
                // Counted at the silence's own rate; it lasts as long at the sound's.
                const double count = silenceSampleCount(body);
                const double silenceRate = exactRateOf(body[2]);
                const double rate = streamRate_ > 0.0 ? streamRate_ : silenceRate;
                const auto length =
                    static_cast<std::uint64_t>(std::llround(count * rate / silenceRate));
                if (length == 0) {
                    continue;
                }
                piece = VocSoundPiece{};
                piece.kind = VocSoundPiece::Kind::Silence;
                piece.silenceCount = length;
                return Step::Piece;
            }
            case MarkerBlockType:
            case TextBlockType:
            case RepeatStartBlockType:
            case RepeatEndBlockType:
                continue;  // no sound; a repeated part is taken once
            case ExtendedBlockType: {
                std::uint8_t body[ExtendedBodySize];
                if (const Settings got = readSettings(block, body, sizeof body, "settings");
                    got != Settings::Read) {
                    if (got == Settings::CutOff) {
                        continue;
                    }
                    return endStep_;
                }
                const unsigned pack = body[2];
                const unsigned channels = body[3] + 1u;
                if (pack != 0) {
                    return refuse(block, packedRefusal("pack type", pack, packTypeName(pack)));
                }
                if (channels > 2) {
                    return refuse(block, "mode " + std::to_string(body[3]) +
                                             " is neither mono (0) nor stereo (1)");
                }
                // The time constant counts the frames of all channels together.
                extended_ = VocSampleFormat{};
                extended_.rate = 256000000.0 / ((65536.0 - little16(body)) * channels);
                extended_.channels = channels;
                extendedPending_ = true;
                continue;
            }
            case NewSoundDataBlockType: {
                std::uint8_t settings[NewSoundSettingsSize];
                if (const Settings got = readSettings(block, settings, sizeof settings, "settings");
                    got != Settings::Read) {
                    if (got == Settings::CutOff) {
                        continue;
                    }
                    return endStep_;
                }
                const std::uint32_t rate = little32(settings);
                const unsigned bits = settings[4];
                const unsigned channels = settings[5];
                const unsigned codec = little16(settings + 6);
                if (channels != 1 && channels != 2) {
                    return refuse(block, channelRefusal(channels));
                }
                VocSampleFormat format;
                if (codec == UnsignedEightBitCodec && bits == 8) {
                    format.bytesPerSample = 1;
                } else if (codec == SignedSixteenBitCodec && bits == 16) {
                    format.bytesPerSample = 2;
                } else if (codec == UnsignedEightBitCodec || codec == SignedSixteenBitCodec) {
                    return refuse(block, std::to_string(bits) + "-bit samples in a " +
                                             (codec == 0 ? "8" : "16") + "-bit codec");
                } else {
                    return refuse(block, packedRefusal("codec", codec, codecName(codec)));
                }
                format.rate = rate;
                format.channels = channels;
                if (const std::string why = sourceRateRefusal(format.rate); !why.empty()) {
                    return refuse(block, why);
                }
                if (!takeFormat(format)) {
                    return rateChange(block, format.rate);
                }
                if (block.present == NewSoundSettingsSize) {
                    continue;
                }
                return samples(block, NewSoundSettingsSize, false);
            }
            default:
                return refuse(block, "not a block type of voice files");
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
    std::uint64_t declaredPartialFrame = 0;
    while (count.next(piece) == VocPieceWalker::Step::Piece) {
        if (piece.kind == VocSoundPiece::Kind::Silence) {
            samples_ += piece.silenceCount;
            declaredSamples_ += piece.silenceCount;
            partialFrame = declaredPartialFrame = 0;
            continue;
        }
        const std::uint64_t frameBytes = piece.format.frameBytes();
        const std::uint64_t held = (piece.continues ? partialFrame : 0) + piece.byteCount;
        samples_ += held / frameBytes;
        partialFrame = held % frameBytes;
        const std::uint64_t declared =
            (piece.continues ? declaredPartialFrame : 0) + piece.declaredBytes;
        declaredSamples_ += declared / frameBytes;
        declaredPartialFrame = declared % frameBytes;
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
