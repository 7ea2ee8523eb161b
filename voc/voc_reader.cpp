#include "voc/voc_reader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "voc/packed_sound.h"

namespace voxthin {

namespace {

// The headers of containers that some games put before a voice file. VTLK (SCUMM's talkie
// files): the tag, a 32-bit big-endian size of the whole, then the voice file. VCTL (the
// lip-sync block before each voice file in SCUMM's MONSTER.SOU): the tag and a 32-bit
// big-endian size that counts those 8 bytes and the sync times after them; the voice file,
// or a VTLK container of it, follows.
struct ContainerPrefix {
    const char* tag;    // 4 characters
    bool sizedByField;  // its length is its size field, not its own 8 bytes
};
constexpr ContainerPrefix ContainerPrefixes[] = {{VocContainerTag, false}, {VocSyncTag, true}};
constexpr std::uint64_t ContainerHeaderSize = 8;  // the tag and the size field
// A VCTL block, then a VTLK container, at the most.
constexpr std::size_t MostContainerPrefixes = 2;

// The length of the container prefix that `bytes` (at least 8 of them) begin, and its
// tag; 0 for none.
std::uint64_t containerPrefixLength(const std::uint8_t* bytes, const char*& tag) {
    for (const ContainerPrefix& prefix : ContainerPrefixes) {
        if (std::memcmp(bytes, prefix.tag, 4) != 0) {
            continue;
        }
        tag = prefix.tag;
        if (!prefix.sizedByField) {
            return ContainerHeaderSize;
        }
        const std::uint64_t size = static_cast<std::uint64_t>(bytes[4]) << 24 |
                                   static_cast<std::uint64_t>(bytes[5]) << 16 |
                                   static_cast<std::uint64_t>(bytes[6]) << 8 | bytes[7];
        return size < ContainerHeaderSize ? 0 : size;
    }
    return 0;
}

// Whether a block of `type` and a length field of 0 is read as running to the end of the
// file: a sound block that begins with settings, which no length of 0 holds. A
// continuation block of length 0 holds no samples yet, as its writer leaves it until it
// patches the length.
bool readsLengthZeroToEnd(std::uint8_t type) {
    return type == SoundDataBlockType || type == NewSoundDataBlockType;
}

// The settings each block type begins with.
constexpr std::uint32_t MarkerBodySize = 2;
constexpr std::uint32_t RepeatStartBodySize = 2;
// 16-bit time constant, pack type, mode (0 mono, 1 stereo).
constexpr std::uint32_t ExtendedBodySize = 4;

// A widespread writer puts the new-format block's length this many bytes short: the
// last bytes of its data then stand between the stated end and the terminator.
constexpr std::uint32_t NewSoundLengthShortfall = 8;

std::uint32_t little32(const std::uint8_t* at) {
    return readLittle16(at) | readLittle16(at + 2) << 16;
}

// The encoding of a pack type: of 8-bit sound, as sound and extended blocks store it, and
// as the first codes of the new-format block.
VocEncoding encodingOfPackType(std::uint32_t pack) {
    switch (pack) {
        case 0:
            return VocEncoding::UnsignedEightBit;
        case 1:
            return VocEncoding::CreativeAdpcm4;
        case 2:
            return VocEncoding::CreativeAdpcm3;
        case 3:
            return VocEncoding::CreativeAdpcm2;
        default:
            return VocEncoding::Unknown;
    }
}

VocSoundFormat formatOfNewSound(const std::uint8_t* settings) {
    VocSoundFormat format;
    format.rate = little32(settings);
    format.bits = settings[4];
    format.channels = settings[5];
    format.code = static_cast<std::uint16_t>(readLittle16(settings + 6));
    switch (format.code) {
        case UnsignedEightBitCodec:
            format.encoding =
                format.bits == 8 ? VocEncoding::UnsignedEightBit : VocEncoding::Unknown;
            break;
        case SignedSixteenBitCodec:
            format.encoding =
                format.bits == 16 ? VocEncoding::SignedSixteenBit : VocEncoding::Unknown;
            break;
        case ALawCodec:
            format.encoding = VocEncoding::ALaw;
            break;
        case MuLawCodec:
            format.encoding = VocEncoding::MuLaw;
            break;
        case CreativeAdpcm16Codec:
            format.encoding = VocEncoding::CreativeAdpcm16;
            break;
        default:
            format.encoding = encodingOfPackType(format.code);
            if (format.code == 0) {
                format.encoding = VocEncoding::Unknown;
            }
            break;
    }
    return format;
}

}  // namespace

bool sameVocRate(double first, double other) {
    // The time constants of the extended and the plain sound blocks do not give exactly
    // the same rate for the same intent: a thousandth apart is one rate.
    constexpr double SameRateTolerance = 1e-3;
    return std::fabs(first - other) <= first * SameRateTolerance;
}

std::uint32_t VocSoundFormat::pcmFrameBytes() const {
    switch (encoding) {
        case VocEncoding::UnsignedEightBit:
            return channels;
        case VocEncoding::SignedSixteenBit:
            return 2 * channels;
        default:
            return 0;
    }
}

double VocSoundFormat::codingBits() const {
    switch (encoding) {
        case VocEncoding::UnsignedEightBit:
        case VocEncoding::ALaw:
        case VocEncoding::MuLaw:
            return 8;
        case VocEncoding::SignedSixteenBit:
            return 16;
        case VocEncoding::CreativeAdpcm4:
        case VocEncoding::CreativeAdpcm16:
            return 4;
        case VocEncoding::CreativeAdpcm3:
            return 2.6;
        case VocEncoding::CreativeAdpcm2:
            return 2;
        case VocEncoding::Unknown:
            break;
    }
    return bits;
}

bool isDocumentedVocVersion(std::uint16_t version) {
    return version == VocVersion110 || version == VocVersion120;
}

double VocPiece::silenceRate() const {
    return exactRateOfTimeConstant(silenceTimeConstant);
}

bool isVocFault(VocOddity kind) {
    switch (kind) {
        case VocOddity::HeaderSizeTooSmall:
        case VocOddity::CheckWordWrong:
        case VocOddity::NoTerminator:
        case VocOddity::TrailingBytes:
        case VocOddity::NewSoundLengthShort:
        case VocOddity::RateChange:
        case VocOddity::LayoutChange:
        case VocOddity::SamplesAfterSound:
        case VocOddity::ContainerPrefix:
        case VocOddity::OtherSignature:
        case VocOddity::UnknownVersion:
        case VocOddity::LengthZero:
        case VocOddity::RepeatEndWithoutLength:
            return false;  // as some program writes its files: read as far as they go
        default:
            return true;
    }
}

VocReader::VocReader(ByteSource& file) : file_(file) {
    std::uint8_t start[VocHeaderSize] = {};
    bool readFailed = false;
    const bool found = findHeader(start, readFailed);
    if (readFailed) {
        note(VocOddity::ReadFailed, header_.start);
        end(Step::Failed);
        return;
    }
    if (!found) {
        note(VocOddity::NotVoiceFile, 0);
        end(Step::End);
        return;
    }
    const std::uint64_t at = header_.start;
    header_.signature = true;
    header_.text.assign(reinterpret_cast<const char*>(start), VocSignatureTextSize);
    if (!header_.creativeText) {
        note(VocOddity::OtherSignature, at, -1, 0, 0, header_.text);
    }
    header_.size = static_cast<std::uint16_t>(readLittle16(start + VocHeaderSizeOffset));
    header_.version = static_cast<std::uint16_t>(readLittle16(start + VocVersionOffset));
    header_.checkWord = static_cast<std::uint16_t>(readLittle16(start + VocCheckWordOffset));
    header_.firstBlock = at + (header_.size < VocHeaderSize ? VocHeaderSize : header_.size);
    if (header_.size < VocHeaderSize) {
        note(VocOddity::HeaderSizeTooSmall, at, -1, header_.size);
    }
    if (!header_.checkWordMatches()) {
        note(VocOddity::CheckWordWrong, at + VocCheckWordOffset, -1, header_.checkWord,
             static_cast<std::uint16_t>(~header_.version + 0x1234u));
    } else if (!isDocumentedVocVersion(header_.version)) {
        note(VocOddity::UnknownVersion, at + VocVersionOffset, -1, header_.version);
    }
    const std::uint64_t size = file_.size();
    offset_ = header_.firstBlock;
    if (offset_ > size) {
        // No block begins inside the file: the end it names lies beyond the file's.
        note(VocOddity::HeaderSizePastEnd, size, -1, header_.size);
        end(Step::End);
    }
}

bool VocReader::findHeader(std::uint8_t* start, bool& readFailed) {
    const std::uint64_t size = file_.size();
    const std::size_t have = size < VocHeaderSize ? static_cast<std::size_t>(size) : VocHeaderSize;
    if (!file_.readAt(0, start, have)) {
        readFailed = true;
        return false;
    }
    if (have < VocHeaderSize) {
        return false;
    }
    struct Prefix {
        const char* tag;
        std::uint64_t offset;
        std::uint64_t length;
    };
    Prefix prefixes[MostContainerPrefixes] = {};
    std::size_t count = 0;
    std::uint64_t at = 0;
    // A prefix is taken only where a header follows it.
    while (!headerAt(at, start, readFailed)) {
        const char* tag = nullptr;
        const std::uint64_t length =
            readFailed || count == MostContainerPrefixes ? 0 : containerPrefixLength(start, tag);
        if (length == 0 || length > size - at - VocHeaderSize) {
            return false;
        }
        prefixes[count++] = {tag, at, length};
        at += length;
        if (!file_.readAt(at, start, VocHeaderSize)) {
            readFailed = true;
            return false;
        }
    }
    if (readFailed) {
        return false;
    }
    for (std::size_t n = 0; n < count; ++n) {
        note(VocOddity::ContainerPrefix, prefixes[n].offset, -1,
             static_cast<double>(prefixes[n].length), 0, prefixes[n].tag);
    }
    header_.start = at;
    return true;
}

bool VocReader::headerAt(std::uint64_t at, const std::uint8_t* bytes, bool& readFailed) {
    if (bytes[VocEndOfFileMarkOffset] != VocEndOfFileMark) {
        return false;
    }
    if (std::memcmp(bytes, VocSignatureText, VocSignatureTextSize) == 0) {
        header_.creativeText = true;
        return true;  // whatever the rest holds, as a voice file has always been read
    }
    // Another text (another firm's, another case, a byte of a game's own): the rest of
    // the header must hold, so that no file that merely has 0x1A there is taken.
    const auto version = static_cast<std::uint16_t>(readLittle16(bytes + VocVersionOffset));
    const auto checkWord = static_cast<std::uint16_t>(readLittle16(bytes + VocCheckWordOffset));
    const std::uint32_t headerSize = readLittle16(bytes + VocHeaderSizeOffset);
    if (checkWord != static_cast<std::uint16_t>(~version + 0x1234u) || headerSize < VocHeaderSize ||
        headerSize > file_.size() - at) {
        return false;
    }
    return whatBeginsAt(at + headerSize, readFailed) == Begins::Block;
}

VocReader::Begins VocReader::whatBeginsAt(std::uint64_t at, bool& readFailed) {
    const std::uint64_t size = file_.size();
    if (at >= size) {
        return Begins::Nothing;
    }
    std::uint8_t header[BlockHeaderSize];
    const std::size_t have =
        size - at < BlockHeaderSize ? static_cast<std::size_t>(size - at) : BlockHeaderSize;
    if (!file_.readAt(at, header, have)) {
        readFailed = true;
        return Begins::Nothing;
    }
    if (header[0] == TerminatorBlockType) {
        return at + 1 == size ? Begins::Terminator : Begins::Nothing;
    }
    if (!isVocBlockType(header[0]) || have < BlockHeaderSize) {
        return Begins::Nothing;
    }
    const std::uint32_t length = readLength24(header + 1);
    const bool toTheEnd = length == 0 && readsLengthZeroToEnd(header[0]);
    return toTheEnd || length <= size - at - BlockHeaderSize ? Begins::Block : Begins::Nothing;
}

bool VocReader::repeatEndWithoutLength(std::uint64_t at, bool& readFailed) {
    const std::uint64_t size = file_.size();
    if (size - at >= BlockHeaderSize) {
        std::uint8_t field[3];
        if (!file_.readAt(at + 1, field, sizeof field)) {
            readFailed = true;
            return false;
        }
        const std::uint32_t length = readLength24(field);
        if (length == 0) {
            return false;  // the length a repeat end has
        }
        const std::uint64_t statedEnd = at + BlockHeaderSize + length;
        if (statedEnd == size ||
            (statedEnd < size && whatBeginsAt(statedEnd, readFailed) != Begins::Nothing)) {
            return false;  // a repeat end of some bytes, that go before a block
        }
    }
    return !readFailed && whatBeginsAt(at + 1, readFailed) != Begins::Nothing;
}

void VocReader::note(VocOddity kind, std::uint64_t offset, int blockType, double first,
                     double second, std::string text) {
    VocOddityNote entry{kind, offset, blockType, first, second, std::move(text)};
    if (notes_.size() < MostNotes) {
        notes_.push_back(entry);
    }
    ++noteCount_;
    if (isVocFault(kind) && !faulty_) {
        faulty_ = true;
        firstFault_ = std::move(entry);
    }
}

VocReader::Step VocReader::end(Step step) {
    ended_ = true;
    endStep_ = step;
    return step;
}

bool VocReader::readBody(const VocBlock& block, std::uint8_t* bytes, std::uint32_t size) {
    if (block.length < size) {
        note(VocOddity::BlockTooShort, block.offset, block.type, block.length, size);
        return false;
    }
    if (block.present < size) {
        return false;  // cut off, which LengthPastEnd has said
    }
    if (!file_.readAt(block.bodyOffset(), bytes, size)) {
        note(VocOddity::ReadFailed, block.bodyOffset());
        end(Step::Failed);
        return false;
    }
    return true;
}

void VocReader::takeSound(const VocBlock& block, const VocSoundFormat& format,
                          std::uint32_t settingsSize, VocPiece& piece) {
    piece.kind = VocPiece::Kind::Sound;
    piece.format = format;
    piece.dataOffset = block.bodyOffset() + settingsSize;
    piece.dataLength = block.present - settingsSize;
    if (haveSound_) {
        if (!sameVocRate(sound_.rate, format.rate)) {
            note(VocOddity::RateChange, block.offset, block.type, sound_.rate, format.rate);
        }
        if (sound_.encoding != format.encoding || sound_.channels != format.channels) {
            note(VocOddity::LayoutChange, block.offset, block.type);
        }
    }
    sound_ = format;
    haveSound_ = true;
}

bool VocReader::cleanBlocksBetween(std::uint64_t from, std::uint64_t terminator) {
    // Whether the bytes from `from` read as whole blocks of defined types up to the
    // terminator at `terminator`, each inside the file.
    std::uint64_t at = from;
    while (at < terminator) {
        std::uint8_t header[BlockHeaderSize];
        if (terminator - at < BlockHeaderSize || !file_.readAt(at, header, sizeof header)) {
            return false;
        }
        if (header[0] == TerminatorBlockType || !isVocBlockType(header[0])) {
            return false;
        }
        at += BlockHeaderSize + readLength24(header + 1);
    }
    return at == terminator;
}

VocReader::Step VocReader::next(VocPiece& piece) {
    if (ended_) {
        return endStep_;
    }
    for (;;) {
        if (ended_) {
            return endStep_;  // a body that could not be read
        }
        const std::uint64_t size = file_.size();
        if (offset_ >= size) {
            note(VocOddity::NoTerminator, offset_);
            return end(Step::End);
        }
        std::uint8_t header[BlockHeaderSize];
        if (!file_.readAt(offset_, header, 1)) {
            note(VocOddity::ReadFailed, offset_);
            return end(Step::Failed);
        }
        VocBlock block;
        block.offset = offset_;
        block.type = header[0];
        if (block.type == TerminatorBlockType) {
            terminator_ = static_cast<std::int64_t>(offset_);
            if (size - offset_ > 1) {
                note(VocOddity::TrailingBytes, offset_, -1,
                     static_cast<double>(size - offset_ - 1));
            }
            return end(Step::End);
        }
        if (!isVocBlockType(block.type)) {
            note(VocOddity::UnknownBlockType, offset_, block.type, block.type);
            return end(Step::End);
        }
        if (block.type == RepeatEndBlockType && openRepeats_ > 0) {
            bool readFailed = false;
            const bool lengthless = repeatEndWithoutLength(offset_, readFailed);
            if (readFailed) {
                note(VocOddity::ReadFailed, offset_);
                return end(Step::Failed);
            }
            if (lengthless) {
                block.headerSize = 1;
                ++blocks_;
                --openRepeats_;
                note(VocOddity::RepeatEndWithoutLength, offset_, block.type);
                piece = VocPiece{};
                piece.kind = VocPiece::Kind::RepeatEnd;
                piece.block = block;
                offset_ = block.bodyOffset();
                return Step::Piece;
            }
        }
        if (size - offset_ < BlockHeaderSize) {
            note(VocOddity::HeaderCutOff, offset_);
            return end(Step::End);
        }
        if (!file_.readAt(offset_ + 1, header + 1, BlockHeaderSize - 1)) {
            note(VocOddity::ReadFailed, offset_ + 1);
            return end(Step::Failed);
        }
        block.length = readLength24(header + 1);
        if (block.length == 0 && readsLengthZeroToEnd(block.type) && size > block.bodyOffset()) {
            // Its writer never came back to put the length in: it runs to the end of the
            // file, and a terminator as the file's last byte ends it.
            std::uint8_t last = 1;
            if (!file_.readAt(size - 1, &last, 1)) {
                note(VocOddity::ReadFailed, size - 1);
                return end(Step::Failed);
            }
            const std::uint64_t dataEnd = last == TerminatorBlockType ? size - 1 : size;
            const std::uint64_t rest = dataEnd - block.bodyOffset();
            if (rest > 0) {
                block.length = rest > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(rest);
                block.lengthZero = true;
                note(VocOddity::LengthZero, block.offset, block.type, block.length,
                     dataEnd < size ? 1 : 0);
            }
        }
        ++blocks_;
        const std::uint64_t available = size - block.bodyOffset();
        block.present =
            available < block.length ? static_cast<std::uint32_t>(available) : block.length;

        piece = VocPiece{};
        piece.block = block;
        std::uint8_t body[NewSoundSettingsSize];
        bool yield = false;
        switch (block.type) {
            case SoundDataBlockType:
                yield = readBody(block, body, SoundBlockSettingsSize);
                if (yield) {
                    VocSoundFormat format;
                    if (extendedPending_) {
                        // The extended block before it sets rate, packing and channels;
                        // the block's own settings count for nothing.
                        format = extended_;
                        extendedPending_ = false;
                    } else {
                        format.code = body[1];
                        format.encoding = encodingOfPackType(body[1]);
                        format.rate = exactRateOfTimeConstant(body[0]);
                        format.hasTimeConstant = true;
                        format.timeConstant = body[0];
                        if (format.encoding == VocEncoding::Unknown) {
                            note(VocOddity::UnknownCoding, block.offset, block.type, format.code,
                                 format.bits);
                        }
                    }
                    takeSound(block, format, SoundBlockSettingsSize, piece);
                }
                break;
            case SoundContinuationBlockType:
                if (!haveSound_) {
                    note(VocOddity::ContinuationFirst, block.offset, block.type);
                    break;
                }
                yield = true;
                piece.kind = VocPiece::Kind::Sound;
                piece.format = sound_;
                piece.dataOffset = block.bodyOffset();
                piece.dataLength = block.present;
                piece.continuation = true;
                break;
            case SilenceBlockType:
                yield = readBody(block, body, SilenceBlockBodySize);
                if (yield) {
                    piece.kind = VocPiece::Kind::Silence;
                    piece.silenceSamples = silenceSampleCount(body);
                    piece.silenceTimeConstant = body[2];
                }
                break;
            case MarkerBlockType:
            case RepeatStartBlockType:
                yield =
                    readBody(block, body,
                             block.type == MarkerBlockType ? MarkerBodySize : RepeatStartBodySize);
                if (yield) {
                    piece.kind = block.type == MarkerBlockType ? VocPiece::Kind::Marker
                                                               : VocPiece::Kind::RepeatStart;
                    piece.value = static_cast<std::uint16_t>(readLittle16(body));
                    openRepeats_ += block.type == RepeatStartBlockType ? 1 : 0;
                }
                break;
            case TextBlockType: {
                std::string text(block.present, '\0');
                if (block.present > 0 &&
                    !file_.readAt(block.bodyOffset(), reinterpret_cast<std::uint8_t*>(&text[0]),
                                  block.present)) {
                    note(VocOddity::ReadFailed, block.bodyOffset());
                    return end(Step::Failed);
                }
                text.resize(std::strlen(text.c_str()));  // up to its terminating zero
                piece.kind = VocPiece::Kind::Text;
                piece.text = std::move(text);
                yield = true;
                break;
            }
            case RepeatEndBlockType:
                piece.kind = VocPiece::Kind::RepeatEnd;
                openRepeats_ -= openRepeats_ > 0 ? 1 : 0;
                yield = true;
                break;
            case ExtendedBlockType:
                yield = readBody(block, body, ExtendedBodySize);
                if (yield && body[3] > 1) {
                    note(VocOddity::BadChannelCount, block.offset, block.type, body[3] + 1);
                    yield = false;
                }
                if (yield) {
                    VocSoundFormat format;
                    format.channels = body[3] + 1u;
                    format.code = body[2];
                    format.encoding = encodingOfPackType(body[2]);
                    format.hasWideTimeConstant = true;
                    format.wideTimeConstant = static_cast<std::uint16_t>(readLittle16(body));
                    format.rate = extendedBlockRate(format.wideTimeConstant, format.channels);
                    if (format.encoding == VocEncoding::Unknown) {
                        note(VocOddity::UnknownCoding, block.offset, block.type, format.code,
                             format.bits);
                    }
                    extended_ = format;
                    extendedPending_ = true;
                    piece.kind = VocPiece::Kind::Settings;
                    piece.format = format;
                }
                break;
            case NewSoundDataBlockType: {
                // The length 8 short of the data: the data's last bytes, then the
                // terminator as the file's last byte (or the end of the file, where the
                // terminator has been cut off), where no blocks would read. It is looked
                // for first, as a block of a few samples is then shorter than its own
                // settings.
                const std::uint64_t statedEnd = block.bodyOffset() + block.length;
                const std::uint64_t longerEnd = statedEnd + NewSoundLengthShortfall;
                const std::uint32_t longerLength = block.length + NewSoundLengthShortfall;
                std::uint8_t last = 1;
                const bool endsThere = longerEnd == size || (longerEnd + 1 == size &&
                                                             file_.readAt(longerEnd, &last, 1) &&
                                                             last == TerminatorBlockType);
                const bool shortfall = !block.runsPastEnd() && longerLength <= LargestBlockLength &&
                                       longerLength >= NewSoundSettingsSize && endsThere &&
                                       !cleanBlocksBetween(statedEnd, longerEnd);
                VocBlock longer = block;
                longer.length = longer.present = longerLength;
                if (shortfall && block.length < NewSoundSettingsSize) {
                    yield = readBody(longer, body, NewSoundSettingsSize);
                } else {
                    yield = readBody(block, body, NewSoundSettingsSize);
                }
                if (!yield) {
                    break;
                }
                const VocSoundFormat format = formatOfNewSound(body);
                if (format.channels == 0) {
                    note(VocOddity::BadChannelCount, block.offset, block.type, 0);
                    yield = false;
                    break;
                }
                if (format.encoding == VocEncoding::Unknown) {
                    note(VocOddity::UnknownCoding, block.offset, block.type, format.code,
                         format.bits);
                }
                const std::uint32_t frame = format.pcmFrameBytes();
                if (shortfall &&
                    (frame == 0 || (longerLength - NewSoundSettingsSize) % frame == 0)) {
                    note(VocOddity::NewSoundLengthShort, block.offset, block.type, block.length,
                         longerLength);
                    block.present = longerLength;
                    piece.block.present = block.present;
                } else if (block.length < NewSoundSettingsSize) {
                    note(VocOddity::BlockTooShort, block.offset, block.type, block.length,
                         NewSoundSettingsSize);
                    yield = false;
                    break;
                }
                takeSound(block, format, NewSoundSettingsSize, piece);
                break;
            }
            default:
                break;
        }
        if (block.runsPastEnd()) {
            note(VocOddity::LengthPastEnd, block.offset, block.type, block.length, block.present);
        }
        offset_ = block.bodyOffset() + block.present;
        if (yield) {
            return Step::Piece;
        }
    }
}

std::uint64_t vocFramesIn(const VocSoundFormat& format, std::uint64_t bytes, bool withReference) {
    if (format.encoding == VocEncoding::UnsignedEightBit ||
        format.encoding == VocEncoding::SignedSixteenBit) {
        return bytes / format.pcmFrameBytes();
    }
    if (format.encoding == VocEncoding::Unknown) {
        return 0;
    }
    const unsigned channels = format.channels == 0 ? 1 : format.channels;
    return packedFramesIn(format.encoding, channels, bytes,
                          withReference ? streamReferenceBytes(format.encoding, channels) : 0);
}

}  // namespace voxthin
