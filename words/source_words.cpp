/*
 * Turns typed facts about sound files (oddity notes, failures, layouts, counts) into English
 * phrases, and keeps no state between calls. Small builders name a block, a coding or a number,
 * and oddityWords joins them into one line for a note. soundProblemWords does the same for a
 * Failure, copying it into a note for some problems so that a refusal and a warning read alike,
 * and sourceRefusalWords puts it into a wider sentence. The phrases about structure meet in
 * countedMarks, which counts by StructureMark::Kind. The generic fields of a note or failure
 * (first, second, problemCode) change their meaning with the kind, so each case must read them as
 * the code that fills them in wrote them.
 */
#include "words/source_words.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace voxthin {

namespace {

// A whole number without a fraction, any other to three places.
std::string number(double value) {
    char text[64];
    // A whole value below 1e15 prints exactly: 8000.0 gives "8000", while 2.5 gives "2.500". NaN
    // is unequal to its own floor and an infinity fails the size test, so both take the other
    // branch.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%.3f", value);
    }
    return text;
}

const char* settingsOf(int blockType) {
    // The words finish the phrase "too short to hold its ..." in oddityWords, so they carry no
    // article. A type without a case of its own gets the general word.
    switch (blockType) {
        case SoundDataBlockType:
            return "time constant and pack type";
        case SilenceBlockType:
            return "length and time constant";
        case MarkerBlockType:
            return "marker number";
        case RepeatStartBlockType:
            return "repeat count";
        default:
            return "settings";
    }
}

// "a WAV", "an AIFF": the format of a file that libsndfile reads, with its article.
std::string formatWithArticle(SoundFileFormat format, const std::string& libraryName) {
    // Without a default, a compiler can warn when a format is added and not named here. Other, and
    // a number cast from a failure that matches no format, go on to the library's own name below.
    switch (format) {
        case SoundFileFormat::Wav:
            return "a WAV";
        case SoundFileFormat::Wave64:
            return "a Wave64";
        case SoundFileFormat::Rf64:
            return "an RF64";
        case SoundFileFormat::Aiff:
            return "an AIFF";
        case SoundFileFormat::Flac:
            return "a FLAC";
        case SoundFileFormat::Ogg:
            return "an Ogg";
        case SoundFileFormat::Au:
            return "an AU";
        case SoundFileFormat::Caf:
            return "a CAF";
        case SoundFileFormat::Mp3:
            return "an MP3";
        case SoundFileFormat::Other:
            break;
    }
    // Callers append " file of ...", so with no name the phrase still reads as "a sound file of
    // ...".
    if (libraryName.empty()) {
        return "a sound";
    }
    // toupper is defined only for EOF and the values of unsigned char, so a plain char that is
    // negative has to be cast first. The article goes by the first letter in either case: "iff"
    // gives "an iff", and a digit or consonant gives "a".
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(libraryName[0])));
    const bool vowel = first == 'A' || first == 'E' || first == 'I' || first == 'O' || first == 'U';
    return std::string(vowel ? "an " : "a ") + libraryName;
}

std::string formatOfFailure(const Failure& failure) {
    // For the problems that call this, problemCode holds a SoundFileFormat and detail the
    // library's name for the format. Other problems put a pack type, an encoding or a time
    // constant in problemCode, so their cases must not call it.
    return formatWithArticle(static_cast<SoundFileFormat>(failure.problemCode), failure.detail);
}

// "no rate", "a rate of 0.5 samples per second", as the file declares it.
std::string declaredRateWords(double rate) {
    // NaN needs its own test because it compares unequal to everything, zero included. Negative
    // zero equals 0.0 and so counts as no rate too.
    if (std::isnan(rate) || rate == 0.0) {
        return "no rate";
    }
    // Caught before printing, since snprintf would write "inf" into the middle of the sentence.
    if (std::isinf(rate)) {
        return rate > 0 ? "an infinite rate" : "a rate of minus infinity";
    }
    // As the file has it: whole rates without a fraction, others to 6 digits.
    char text[64];
    // %g drops trailing zeros, so 0.5 stays "0.5" and 800 has no fraction, where number() would
    // give "0.500" for the first.
    std::snprintf(text, sizeof text, "%.6g", rate);
    return std::string("a rate of ") + text + " samples per second";
}

std::string channelsWords(double channels) {
    // Only exactly 1 is singular, so 0 gives "0 channels".
    return number(channels) + (channels == 1 ? " channel" : " channels");
}

// "BLOCK: what", or "what" of the file itself where no block is named.
std::string aboutBlock(const Failure& failure, const std::string& what, const std::string& ofFile) {
    // A negative type marks a failure of the file as a whole. The caller has built both sentences
    // by then, so building the unused one must do no harm for either sort of failure.
    if (failure.blockType < 0) {
        return ofFile;
    }
    return blockWords(failure.offset, failure.blockType) + ": " + what;
}

}  // namespace

std::string blockTypeWords(std::uint8_t type) {
    // blockWords takes the empty string of the default as a sign to leave out the parentheses, so
    // an unknown type must not get a placeholder name here.
    switch (type) {
        case TerminatorBlockType:
            return "terminator";
        case SoundDataBlockType:
            return "sound data";
        case SoundContinuationBlockType:
            return "sound continuation";
        case SilenceBlockType:
            return "silence";
        case MarkerBlockType:
            return "marker";
        case TextBlockType:
            return "text";
        case RepeatStartBlockType:
            return "repeat start";
        case RepeatEndBlockType:
            return "repeat end";
        case ExtendedBlockType:
            return "extended";
        case NewSoundDataBlockType:
            return "new sound data";
        default:
            return {};
    }
}

std::string blockWords(std::uint64_t offset, int type) {
    // This test has to come before the cast below, which would turn -1 into type 255.
    if (type < 0) {
        return "offset " + std::to_string(offset);
    }
    std::string text = "block type " + std::to_string(type);
    // The cast keeps the low 8 bits while the number printed is the whole int, so a type must lie
    // within 0 to 255 for its name to fit its number. Type 98 has no name and stays "block type 98
    // at offset ...".
    if (const std::string name = blockTypeWords(static_cast<std::uint8_t>(type)); !name.empty()) {
        text += " (" + name + ")";
    }
    return text + " at offset " + std::to_string(offset);
}

std::string vocVersionWords(std::uint16_t version) {
    char text[16];
    // The high byte is the major version and the low byte the minor one, in decimal and padded to
    // two digits: 0x0114 gives 1 and 20, so "1.20", and 0x0105 gives "1.05". The longest result,
    // "255.255", fits the buffer.
    std::snprintf(text, sizeof text, "%u.%02u", static_cast<unsigned>(version >> 8),
                  static_cast<unsigned>(version & 0xFFu));
    return text;
}

std::string headerTextWords(const std::string& text) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string shown = "\"";
    for (const char c : text) {
        // char may be signed, and a negative value shifted by 4 would index before the start of
        // Hex. As an unsigned byte, 0xE9 gives the indexes 14 and 9, so it is written \xE9.
        const auto byte = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped although they are printable. Otherwise a quote
        // in the text would look like its end, and a literal backslash like the start of an
        // escape.
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            shown += c;
        } else {
            shown += "\\x";
            shown += Hex[byte >> 4];
            shown += Hex[byte & 0xF];
        }
    }
    return shown + "\"";
}

std::string encodingWords(VocEncoding encoding, std::uint16_t code, std::uint32_t bits) {
    // A known encoding is named without a look at code and bits, so callers that have one may
    // leave both at their defaults. Passing Unknown on purpose forces the numeric form, as
    // oddityWords and soundProblemWords do.
    switch (encoding) {
        case VocEncoding::UnsignedEightBit:
            return "8-bit unsigned PCM";
        case VocEncoding::SignedSixteenBit:
            return "16-bit signed PCM";
        case VocEncoding::CreativeAdpcm4:
            return "4-bit ADPCM";
        case VocEncoding::CreativeAdpcm3:
            return "2.6-bit ADPCM";
        case VocEncoding::CreativeAdpcm2:
            return "2-bit ADPCM";
        case VocEncoding::CreativeAdpcm16:
            return "16-bit ADPCM";
        case VocEncoding::ALaw:
            return "A-law";
        case VocEncoding::MuLaw:
            return "mu-law";
        case VocEncoding::Unknown:
            break;
    }
    char text[64];
    // The longest text, four hex digits and a ten-digit bit count, takes 33 characters and so fits
    // the buffer.
    std::snprintf(text, sizeof text, "codec 0x%04X with %u bits", static_cast<unsigned>(code),
                  static_cast<unsigned>(bits));
    return text;
}

std::string encodingWords(const VocSoundFormat& format) {
    // A time constant's block (types 1 and 8) states a pack type, of no bits of its own.
    if (format.encoding == VocEncoding::Unknown &&
        (format.hasTimeConstant || format.hasWideTimeConstant)) {
        return "pack type " + std::to_string(format.code);
    }
    return encodingWords(format.encoding, format.code, format.bits);
}

std::string oddityWords(const VocOddityNote& note) {
    // Built before the switch for the kinds that speak of a block. The kinds that concern the file
    // or its header leave it unused and word their own offset.
    const std::string where = blockWords(note.offset, note.blockType);
    switch (note.kind) {
        case VocOddity::NotVoiceFile:
            return "not a voice file: no \"Creative Voice File\" signature";
        case VocOddity::HeaderSizeTooSmall:
            // The offset of this note is where the header starts, not where a block does, so the
            // header's fixed size is added to reach the first block.
            return "header size " + number(note.first) +
                   " is below 26; the first block is taken at offset " +
                   std::to_string(note.offset + VocHeaderSize);
        case VocOddity::HeaderSizePastEnd:
            return "header size " + number(note.first) +
                   " points past the end of the file at offset " + std::to_string(note.offset) +
                   "; it holds no block and no terminator";
        case VocOddity::CheckWordWrong: {
            char text[96];
            std::snprintf(text, sizeof text,
                          "check word 0x%04X does not match the version (0x%04X)",
                          static_cast<unsigned>(note.first), static_cast<unsigned>(note.second));
            return text;
        }
        // first is the length that the block declares and second the number of bytes present,
        // which is smaller.
        case VocOddity::LengthPastEnd:
            return where + ": its length of " + number(note.first) +
                   " bytes runs past the end of the file; the " + number(note.second) +
                   " bytes there are used";
        // Kept apart from NoTerminator: here some bytes of a next block header exist but not all,
        // while there the file simply stops at the offset.
        case VocOddity::HeaderCutOff:
            return "no terminator block: the file ends inside the block header at offset " +
                   std::to_string(note.offset);
        case VocOddity::NoTerminator:
            return "no terminator block: the file ends at offset " + std::to_string(note.offset);
        case VocOddity::TrailingBytes:
            return number(note.first) + (note.first == 1 ? " byte" : " bytes") +
                   " after the terminator at offset " + std::to_string(note.offset);
        case VocOddity::NewSoundLengthShort:
            return where + ": its length of " + number(note.first) +
                   " bytes stops 8 bytes before the terminator; " + number(note.second) +
                   " are read";
        case VocOddity::RateChange:
            return where + ": the rate changes from " + number(note.first) + " to " +
                   number(note.second) + " samples per second";
        case VocOddity::LayoutChange:
            return where + ": the encoding or the channel count changes";
        case VocOddity::UnknownBlockType:
            return where + ": not a block type of voice files";
        case VocOddity::BlockTooShort:
            return where + ": too short to hold its " + settingsOf(note.blockType);
        case VocOddity::ContinuationFirst:
            return where + ": continues no sound block";
        case VocOddity::BadChannelCount:
            return where + ": " + number(note.first) + " channels";
        case VocOddity::ReadFailed:
            return "cannot be read at offset " + std::to_string(note.offset);
        case VocOddity::SamplesAfterSound:
            // The note has two shapes. With a terminator at the offset, first counts from the
            // terminator's own byte, so one is taken off to get the bytes after it: 5 gives "4
            // bytes", and 2 gives "1 byte". With no block there, the second sentence gives first
            // unchanged.
            if (note.blockType == TerminatorBlockType) {
                return number(note.first - 1) + (note.first == 2 ? " byte" : " bytes") +
                       " after the terminator at offset " + std::to_string(note.offset) +
                       " are converted as samples, as every byte after offset 32 of a "
                       "single-block file is";
            }
            return "the sound block's length ends at offset " + std::to_string(note.offset) +
                   ", where no block follows: the " + number(note.first) +
                   " bytes from there to the end are converted as samples";
        // The offset is the container's start and first the length of what precedes the voice
        // file, so their sum is where reading begins: 0 and 44 give offset 44. The cast keeps the
        // sum an integer, which to_string prints without a fraction.
        case VocOddity::ContainerPrefix:
            return "a " + note.text + " container's " + number(note.first) + " bytes at offset " +
                   std::to_string(note.offset) +
                   " come before the voice file, which is read from offset " +
                   std::to_string(note.offset + static_cast<std::uint64_t>(note.first));
        case VocOddity::OtherSignature:
            return "the header's text is " + headerTextWords(note.text) +
                   ", not \"Creative Voice File\"; its size, version, check word and first "
                   "block hold, so it is read as a voice file";
        case VocOddity::UnknownVersion: {
            // first carries the raw version word, shown both decoded and in hex: 0x0200 gives
            // "version 2.00 (0x0200)".
            const auto version = static_cast<std::uint16_t>(note.first);
            char code[16];
            std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(version));
            return "version " + vocVersionWords(version) + " (" + code +
                   ") is none that the format's documents define (" +
                   vocVersionWords(VocVersion110) + " and " + vocVersionWords(VocVersion120) +
                   "); its check word matches it, and the file is read as any other";
        }
        case VocOddity::LengthZero:
            // first is the number of bytes taken in place of the zero length. second serves only
            // as a flag here: nonzero means that the bytes stop at a terminator ending the file.
            return where + ": its length is 0, read as running to the end of the file: " +
                   number(note.first) + " bytes" +
                   (note.second != 0 ? ", up to the terminator that ends the file" : "");
        // A block without a length field is its type byte alone, so the next one starts one byte
        // on: a repeat end at offset 500 puts it at 501.
        case VocOddity::RepeatEndWithoutLength:
            return where +
                   ": no length field follows its type byte; the next block begins at "
                   "offset " +
                   std::to_string(note.offset + 1);
        case VocOddity::UnknownCoding:
            return where + ": " +
                   (note.blockType == NewSoundDataBlockType
                        ? encodingWords(VocEncoding::Unknown,
                                        static_cast<std::uint16_t>(note.first),
                                        static_cast<std::uint32_t>(note.second))
                        : "pack type " + number(note.first)) +
                   " is none that voice files define";
    }
    // Each case above returns, so only a kind without a case arrives here. It still gets its place
    // in the file, but no explanation, so a new kind needs its own case.
    return where;
}

const char* oddityName(VocOddity kind) {
    // These are identifiers for programs to read, unlike the sentences of oddityWords. The wording
    // there can change freely, but a changed name here breaks whatever matches on it. The literals
    // live as long as the program, so the pointer needs no owner.
    switch (kind) {
        case VocOddity::NotVoiceFile:
            return "not_voice_file";
        case VocOddity::HeaderSizeTooSmall:
            return "header_size_too_small";
        case VocOddity::HeaderSizePastEnd:
            return "header_size_past_end";
        case VocOddity::CheckWordWrong:
            return "check_word_wrong";
        case VocOddity::LengthPastEnd:
            return "length_past_end";
        case VocOddity::HeaderCutOff:
            return "header_cut_off";
        case VocOddity::NoTerminator:
            return "no_terminator";
        case VocOddity::TrailingBytes:
            return "trailing_bytes";
        case VocOddity::NewSoundLengthShort:
            return "new_sound_length_short";
        case VocOddity::RateChange:
            return "rate_change";
        case VocOddity::LayoutChange:
            return "layout_change";
        case VocOddity::UnknownBlockType:
            return "unknown_block_type";
        case VocOddity::BlockTooShort:
            return "block_too_short";
        case VocOddity::ContinuationFirst:
            return "continuation_first";
        case VocOddity::BadChannelCount:
            return "bad_channel_count";
        case VocOddity::ReadFailed:
            return "read_failed";
        case VocOddity::SamplesAfterSound:
            return "samples_after_sound";
        case VocOddity::ContainerPrefix:
            return "container_prefix";
        case VocOddity::OtherSignature:
            return "other_signature";
        case VocOddity::UnknownVersion:
            return "unknown_version";
        case VocOddity::LengthZero:
            return "length_zero";
        case VocOddity::RepeatEndWithoutLength:
            return "repeat_end_without_length";
        case VocOddity::UnknownCoding:
            return "unknown_coding";
    }
    return "unknown";
}

std::string soundProblemWords(const Failure& failure) {
    // The oddity that stopped the conversion, in the reader's words.
    auto oddity = [&](VocOddity kind) {
        // The note's text stays unset. That is enough for the three kinds passed in below, whose
        // words need only the offset and block type, but kinds such as ContainerPrefix or
        // OtherSignature also read the text and could not be made this way.
        VocOddityNote note;
        note.kind = kind;
        note.offset = failure.offset;
        note.blockType = failure.blockType;
        note.first = failure.first;
        note.second = failure.second;
        return oddityWords(note);
    };
    switch (failure.problem) {
        // None has no words of its own and leaves the switch for the general sentence at the end,
        // as does a value that matches no case.
        case SoundProblem::None:
            break;
        case SoundProblem::Empty:
            return "is empty";
        case SoundProblem::NotSound:
            return "not a voice file, nor a sound file that libsndfile reads (" + failure.detail +
                   ")";
        case SoundProblem::LibraryUnloadable:
            return "cannot be read without libsndfile: " + failure.detail;
        case SoundProblem::NoSound:
            return "not a voice file of sound: it holds no sound block";
        case SoundProblem::UnknownBlockType:
            return oddity(VocOddity::UnknownBlockType);
        case SoundProblem::BlockTooShort:
            return oddity(VocOddity::BlockTooShort);
        case SoundProblem::ContinuationFirst:
            return oddity(VocOddity::ContinuationFirst);
        case SoundProblem::ChannelCount:
            // The first sentence follows a block's name and so begins with the count, while the
            // second follows the file's name and needs a verb: "is a WAV file of 3 channels". The
            // format in problemCode matters only to the second.
            return aboutBlock(
                failure, number(failure.first) + " channels: mono and stereo sound is converted",
                "is " + formatOfFailure(failure) + " file of " + number(failure.first) +
                    " channels; mono and stereo sound is converted");
        case SoundProblem::PackingNotConverted: {
            const std::string what =
                failure.blockType == NewSoundDataBlockType
                    ? encodingWords(VocEncoding::Unknown,
                                    static_cast<std::uint16_t>(failure.problemCode),
                                    static_cast<std::uint32_t>(failure.first))
                    : "pack type " + std::to_string(failure.problemCode);
            return aboutBlock(failure, what + " is not converted; PCM, ADPCM, A-law and mu-law are",
                              what + " is not converted");
        }
        case SoundProblem::PackingInStereo: {
            // problemCode is a VocEncoding here, not a raw code from the file, so the cast gives
            // back the name. An Unknown one would come out with zeros for codec and bits.
            const std::string what = encodingWords(static_cast<VocEncoding>(failure.problemCode)) +
                                     " in stereo is not converted; in mono it is";
            // The same words serve both places, as the sentence reads equally well after a block
            // and after the file's name.
            return aboutBlock(failure, what, what);
        }
        case SoundProblem::PackingChanges: {
            // problemCode and first describe the block that differs, otherProblemCode and second
            // the first sound block. With a stereo 16-bit block after a mono 8-bit one this reads
            // "16-bit signed PCM, 2 channels; the first sound block has 8-bit unsigned PCM, 1
            // channel".
            const std::string what =
                "changes the packing (" +
                encodingWords(static_cast<VocEncoding>(failure.problemCode)) + ", " +
                channelsWords(failure.first) + "; the first sound block has " +
                encodingWords(static_cast<VocEncoding>(failure.otherProblemCode)) + ", " +
                channelsWords(failure.second) + "); sound of one packing only is converted";
            return aboutBlock(failure, what, what);
        }
        case SoundProblem::RateChanges: {
            // The exact way joins blocks of one time constant; the filter takes rates.
            const std::string what =
                failure.reason == FailureReason::JoinRefused
                    ? "changes the rate (time constant " + std::to_string(failure.problemCode) +
                          ", the first block has " + std::to_string(failure.otherProblemCode) +
                          "); blocks of one rate only are joined"
                    : "changes the rate (" + std::to_string(failure.first) +
                          " samples per second, the first sound block has " +
                          std::to_string(failure.second) + "); sound of one rate only is converted";
            return aboutBlock(failure, what, what);
        }
        case SoundProblem::RateNotConverted: {
            // The phrase has to fit after "is a WAV file of" as well as after a block's name,
            // which is why declaredRateWords gives a noun with its article, or "no rate".
            const std::string rate =
                declaredRateWords(failure.first) + "; rates from 1000 to 768000 are converted";
            return aboutBlock(failure, rate, "is " + formatOfFailure(failure) + " file of " + rate);
        }
        case SoundProblem::TooManySamples:
            return "its sound comes to " + number(failure.first) +
                   " samples; fewer than 2^31 are converted";
    }
    // Reached by None and by a problem without a case, so that a refused source still gets a full
    // sentence, never an empty one.
    return "holds a sound that is not converted";
}

std::string sourceRefusalWords(const Failure& failure) {
    switch (failure.reason) {
        case FailureReason::SourceIsDirectory:
            return "is a directory, not a voice file";
        case FailureReason::SourceNotAFile:
            return "is not a plain file";
        case FailureReason::SoundRefused:
            return soundProblemWords(failure);
        case FailureReason::JoinRefused:
            // The reason inside the failure stays JoinRefused, and soundProblemWords looks at it
            // again to speak of time constants where the blocks' rates differ.
            return "cannot join its blocks: " + soundProblemWords(failure);
        case FailureReason::JoinedTooLarge:
            return "its joined samples come to 2 GiB or more; joined sources below 2 GiB are "
                   "converted";
        case FailureReason::FilterRefused:
            // Must be caught here: soundProblemWords words the same problem as a lack of
            // libsndfile, whereas the library that failed to load for the filter is libsoxr.
            if (failure.problem == SoundProblem::LibraryUnloadable) {
                return "cannot be filtered: libsoxr cannot be loaded: " + failure.detail;
            }
            return "cannot be filtered: " + (failure.detail.empty()
                                                 ? std::string("libsoxr refused the rates")
                                                 : failure.detail);
        // An empty string tells the caller that this reason is not worded here, so the caller has
        // to supply its own text.
        default:
            return {};
    }
}

std::string soundLayoutWords(const SoundLayout& layout) {
    // Any count but 2 reads as mono, so the layout must be one of mono or stereo sound.
    const std::string channels = layout.channels == 2 ? "stereo" : "mono";
    if (layout.voiceFile) {
        std::string coding;
        // The two plain PCM encodings are shortened because "sound" follows: "a voice file of
        // 8-bit mono sound". The others use their full name, as in "A-law stereo sound". An
        // Unknown one would show zeros, since no code or bits are passed on.
        switch (layout.encoding) {
            case VocEncoding::UnsignedEightBit:
                coding = "8-bit";
                break;
            case VocEncoding::SignedSixteenBit:
                coding = "16-bit";
                break;
            default:
                coding = encodingWords(layout.encoding);
                break;
        }
        return "a voice file of " + coding + " " + channels + " sound";
    }
    // Other files are described by the names stored in the layout, and an unlisted format falls
    // back on formatName with an article chosen to suit it.
    return formatWithArticle(layout.format, layout.formatName) + " file of " + layout.codingName +
           ", " + channels;
}

std::string sampleCountWords(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " sample" : " samples");
}

std::vector<std::string> warningParts(const SourceDefects& defects) {
    std::vector<std::string> parts;
    const std::string ends = defects.damaged ? "is damaged after " : "ends after ";
    // Tested before damage so that a file both damaged and short gives one part, not two: "is
    // damaged after 500 of the 800 samples its header declares, which are converted". Damage
    // without a shortfall gives "is damaged after 500 samples, which are converted".
    if (defects.cutShort()) {
        parts.push_back(ends + std::to_string(defects.samplesFound) + " of the " +
                        sampleCountWords(defects.samplesDeclared) +
                        " its header declares, which are converted");
    } else if (defects.damaged) {
        parts.push_back(ends + sampleCountWords(defects.samplesFound) + ", which are converted");
    }
    if (defects.notANumber > 0) {
        parts.push_back(sampleCountWords(defects.notANumber) + " not a number, taken as silence");
    }
    if (defects.beyondFullScale > 0) {
        parts.push_back(sampleCountWords(defects.beyondFullScale) +
                        " infinite or beyond full scale, clipped to full scale");
    }
    if (defects.clipped > 0) {
        parts.push_back(sampleCountWords(defects.clipped) + " clipped at the limits of 8 bits");
    }
    // The oddities come after the parts about samples and keep the order in which they were noted.
    for (const VocOddityNote& note : defects.notes) {
        parts.push_back(oddityWords(note));
    }
    return parts;
}

namespace {

// "2 markers, 1 text and 1 repeated part" of counts by StructureMark::Kind.
std::string countedMarks(const std::size_t (&counts)[5]) {
    // The rows are indexed by the number of a StructureMark::Kind, so they must follow the order
    // of its enumerators. The last row has no words: that kind may be counted, but the loop below
    // must not visit it, as its null pointers would be added to a string.
    static constexpr const char* Names[5][2] = {{"silence block", "silence blocks"},
                                                {"marker", "markers"},
                                                {"text", "texts"},
                                                {"repeated part", "repeated parts"},
                                                {nullptr, nullptr}};
    std::vector<std::string> parts;
    // The order of reading, not of the enumerators: markers, texts, repeated parts, then silence
    // blocks. Kinds with a count of zero are skipped, so counts that are all zero give an empty
    // string.
    for (const std::size_t kind :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{0}}) {
        if (counts[kind] > 0) {
            parts.push_back(std::to_string(counts[kind]) + " " +
                            Names[kind][counts[kind] == 1 ? 0 : 1]);
        }
    }
    std::string text;
    for (std::size_t n = 0; n < parts.size(); ++n) {
        // The first part gets no separator, the last one " and " and those between a comma: three
        // parts read "a, b and c", two read "a and b".
        text += (n == 0 ? "" : (n + 1 == parts.size() ? " and " : ", ")) + parts[n];
    }
    return text;
}

constexpr std::size_t kindIndex(StructureMark::Kind kind) {
    // The result indexes arrays of five, so a further kind means enlarging counts and Names
    // together.
    return static_cast<std::size_t>(kind);
}

}  // namespace

std::string structureWords(const std::vector<StructureMark>& marks,
                           const StructureLeftOut& leftOut) {
    std::size_t counts[5] = {};
    for (const StructureMark& mark : marks) {
        ++counts[kindIndex(mark.kind)];
    }
    auto less = [&](StructureMark::Kind kind, std::uint32_t count) {
        std::size_t& kept = counts[kindIndex(kind)];
        // The counts are unsigned, so no more is taken away than is there: 1 kept less 3 left out
        // gives 0, where plain subtraction would wrap to a huge number.
        kept -= std::min<std::size_t>(kept, count);
    };
    less(StructureMark::Kind::Marker, leftOut.markers);
    less(StructureMark::Kind::Text, leftOut.texts);
    // A repeated part is counted by its start mark alone, so one loop left out takes away one
    // start.
    less(StructureMark::Kind::RepeatStart, leftOut.loops);
    return countedMarks(counts);
}

std::string playedOutWords(const PlayedStructure& played) {
    std::vector<std::string> parts;
    std::size_t counts[5] = {};
    if (played.repeats > 0) {
        counts[kindIndex(StructureMark::Kind::RepeatStart)] = played.repeats;
        parts.push_back(countedMarks(counts) + " written out as " +
                        (played.repeats == 1 ? "it plays" : "they play"));
        // The same array serves the silences next. Without this reset, 1 repeat and 2 silences
        // would make the second part "1 repeated part and 2 silence blocks as samples".
        counts[kindIndex(StructureMark::Kind::RepeatStart)] = 0;
    }
    if (played.silences > 0) {
        counts[kindIndex(StructureMark::Kind::Silence)] = played.silences;
        parts.push_back(countedMarks(counts) + " as samples");
    }
    // With nothing left out, leftOutWords gives an empty string and a bare " left out" would
    // remain, hence the test.
    if (played.leftOut.any()) {
        parts.push_back(leftOutWords(played.leftOut) + " left out");
    }
    std::string text;
    for (const std::string& part : parts) {
        // Empty text marks the first part, which works because no part added above is empty.
        text += (text.empty() ? "" : "; ") + part;
    }
    return text;
}

std::string endlessRepeatWords(std::uint32_t count) {
    StructureLeftOut parts;
    // Only the loops are filled in, so the words speak of repeated parts alone as long as the
    // other counts start at zero. The count must be at least 1, since 0 would leave just " without
    // end".
    parts.loops = count;
    return leftOutWords(parts) + " without end";
}

std::string leftOutWords(const StructureLeftOut& leftOut) {
    // The silence slot stays at zero, as silence is not among the counts taken from
    // StructureLeftOut here. When all three are zero the result is empty, and callers that add
    // words of their own must check for that first.
    std::size_t counts[5] = {};
    counts[kindIndex(StructureMark::Kind::Marker)] = leftOut.markers;
    counts[kindIndex(StructureMark::Kind::Text)] = leftOut.texts;
    counts[kindIndex(StructureMark::Kind::RepeatStart)] = leftOut.loops;
    return countedMarks(counts);
}

}  // namespace voxthin
