/*
 * Describes a voice file as lines of text or as one JSON document. reportVocFile() emits the
 * header, pulls pieces from a VocReader one at a time, lets entryOf() add sample count, rate and
 * seconds, and emits each through blockLine() or blockJson(); endText() or endJson() closes the
 * report. The JSON parts are fragments that form a valid document only in that order. The total
 * duration and the mark that a sound stream has begun live in reportVocFile() and carry over from
 * block to block.
 */
#include "info/voc_info.h"

#include <cmath>
#include <cstdio>

#include "fileio/failure.h"

namespace voxthin {

namespace {

std::string printf3(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Pads to four digits, so 0x1F is shown as 0x001F; a larger value would get more digits.
std::string hex4(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// 0x010A as "1.10": the major byte, then the minor one.
std::string versionOf(std::uint16_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02u", static_cast<unsigned>(version >> 8),
                  static_cast<unsigned>(version & 0xFFu));
    return text;
}

// "type 1 (sound data)".
std::string typeOf(const VocBlock& block) {
    // The name may be null; then the number stands alone.
    const char* name = blockTypeName(block.type);
    return "type " + std::to_string(block.type) +
           (name != nullptr ? std::string(" (") + name + ")" : std::string());
}

std::string channelsOf(std::uint32_t channels) {
    if (channels == 1) {
        return "mono";
    }
    if (channels == 2) {
        return "stereo";
    }
    return std::to_string(channels) + " channels";
}

// The rate and what it comes from: a time constant, or the block's own number.
std::string rateOf(const VocSoundFormat& format) {
    std::string text = printf3("%.3f Hz", format.rate);
    // The narrow time constant goes first if both flags are set. With neither, the rate is shown
    // without a source.
    if (format.hasTimeConstant) {
        text += " (time constant " + std::to_string(format.timeConstant) + ")";
    } else if (format.hasWideTimeConstant) {
        text += " (time constant " + std::to_string(format.wideTimeConstant) + " of 16 bits)";
    }
    return text;
}

std::string lengthOf(const VocInfoBlock& block) {
    return std::to_string(block.samples) + " samples, " + printf3("%.3f s", block.seconds);
}

std::string blockLine(const VocInfoBlock& entry) {
    const VocPiece& piece = entry.piece;
    std::string line = "  offset " + std::to_string(piece.block.offset) + ": " +
                       typeOf(piece.block) + ", length " + std::to_string(piece.block.length) +
                       ": ";
    switch (piece.kind) {
        case VocPiece::Kind::Sound:
            line += describeVocEncoding(piece.format) + ", " + channelsOf(piece.format.channels) +
                    ", " + rateOf(piece.format) + ", " + lengthOf(entry);
            break;
        case VocPiece::Kind::Settings:
            // This kind has a format but no samples or duration of its own, so lengthOf() is left
            // out; entryOf() works those out for sound and silence only.
            line += "for the next sound block " + describeVocEncoding(piece.format) + ", " +
                    channelsOf(piece.format.channels) + ", " + rateOf(piece.format);
            break;
        case VocPiece::Kind::Silence:
            line += "silence at " + printf3("%.3f Hz", entry.rate) + " (time constant " +
                    std::to_string(piece.silenceTimeConstant) + "), " + lengthOf(entry);
            break;
        case VocPiece::Kind::Marker:
            line += "marker " + std::to_string(piece.value);
            break;
        case VocPiece::Kind::Text:
            line += "text \"" + printableFileName(piece.text) + "\"";
            break;
        case VocPiece::Kind::RepeatStart:
            // 0xFFFF is the mark for an endless repeat and not a count; other values are shown as
            // they stand in the piece.
            line += piece.value == 0xFFFF ? std::string("repeat without end")
                                          : "repeat count " + std::to_string(piece.value);
            break;
        case VocPiece::Kind::RepeatEnd:
            line += "end of the repeated part";
            break;
    }
    return line + "\n";
}

// A JSON string of any bytes: valid UTF-8 as it is, other bytes as the code points of
// their value.
std::string jsonString(const std::string& bytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out = "\"";
    auto escapeCodePoint = [&](unsigned value) {
        out += "\\u00";
        out += Hex[(value >> 4) & 0xF];
        out += Hex[value & 0xF];
    };
    // The loop header does not advance `at`; each branch must do so itself, by one byte or by a
    // whole sequence.
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
            ++at;
            continue;
        }
        // JSON forbids raw control characters in strings. Escaping them also keeps a line break in
        // a name or text from splitting the document, which has to stay on one line.
        if (byte < 0x20 || byte == 0x7F) {
            escapeCodePoint(byte);
            ++at;
            continue;
        }
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++at;
            continue;
        }
        // The length of a valid UTF-8 sequence that starts here, or 0.
        std::size_t length = 0;
        // The bytes that fit none of these ranges cannot start a sequence: 0x80 to 0xBF only
        // continue one, 0xC0 and 0xC1 would be overlong forms of ASCII, and those from 0xF5 up lie
        // beyond Unicode's last code point. Their length stays 0.
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
        }
        // The end is checked before the loop looks at the following bytes, so a sequence cut off
        // by the end of the string is never read past it.
        bool valid = length > 0 && at + length <= bytes.size();
        for (std::size_t n = 1; valid && n < length; ++n) {
            // A continuation byte has the form 10xxxxxx.
            valid = (static_cast<unsigned char>(bytes[at + n]) & 0xC0) == 0x80;
        }
        if (valid && length == 3) {
            const auto second = static_cast<unsigned char>(bytes[at + 1]);
            // After 0xE0 a second byte below 0xA0 is an overlong form; after 0xED one from 0xA0 up
            // encodes a surrogate, as ED A0 80 would give U+D800. UTF-8 allows neither.
            valid = !(byte == 0xE0 && second < 0xA0) && !(byte == 0xED && second >= 0xA0);
        }
        if (valid && length == 4) {
            const auto second = static_cast<unsigned char>(bytes[at + 1]);
            // After 0xF0 a second byte below 0x90 is overlong, and after 0xF4 one from 0x90 up
            // lies above U+10FFFF.
            valid = !(byte == 0xF0 && second < 0x90) && !(byte == 0xF4 && second >= 0x90);
        }
        if (valid) {
            out.append(bytes, at, length);
            at += length;
        } else {
            escapeCodePoint(byte);
            ++at;
        }
    }
    return out + "\"";
}

std::string jsonNumber(double value) {
    // JSON has no way to write infinity or NaN.
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[64];
    // 17 significant digits are enough to get the same double back when the number is read.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

const char* kindName(VocPiece::Kind kind) {
    switch (kind) {
        case VocPiece::Kind::Sound:
            return "sound";
        case VocPiece::Kind::Silence:
            return "silence";
        case VocPiece::Kind::Marker:
            return "marker";
        case VocPiece::Kind::Text:
            return "text";
        case VocPiece::Kind::RepeatStart:
            return "repeat start";
        case VocPiece::Kind::RepeatEnd:
            return "repeat end";
        case VocPiece::Kind::Settings:
            return "settings";
    }
    return "sound";
}

// Returns members that each begin with a comma, so the result can only follow a member already
// written.
std::string formatJson(const VocSoundFormat& format) {
    std::string json = ",\"encoding\":" + jsonString(describeVocEncoding(format)) +
                       ",\"code\":" + std::to_string(format.code) +
                       ",\"bits\":" + std::to_string(format.bits) +
                       ",\"channels\":" + std::to_string(format.channels) +
                       ",\"rate\":" + jsonNumber(format.rate);
    // Both widths share one key, and only one of them is written, since a key must not appear
    // twice in an object.
    if (format.hasTimeConstant) {
        json += ",\"time_constant\":" + std::to_string(format.timeConstant);
    } else if (format.hasWideTimeConstant) {
        json += ",\"time_constant\":" + std::to_string(format.wideTimeConstant);
    }
    return json;
}

// Gives the object without a separator; the caller puts the comma between blocks. The members up
// to "kind" are written for every block, and what the switch adds depends on the kind.
std::string blockJson(const VocInfoBlock& entry) {
    const VocPiece& piece = entry.piece;
    const char* name = blockTypeName(piece.block.type);
    std::string json = "{\"offset\":" + std::to_string(piece.block.offset) +
                       ",\"type\":" + std::to_string(piece.block.type) +
                       ",\"name\":" + jsonString(name != nullptr ? name : "") +
                       ",\"length\":" + std::to_string(piece.block.length) +
                       ",\"present\":" + std::to_string(piece.block.present) +
                       ",\"kind\":" + jsonString(kindName(piece.kind));
    switch (piece.kind) {
        case VocPiece::Kind::Sound:
            json += formatJson(piece.format) +
                    ",\"continuation\":" + (piece.continuation ? "true" : "false") +
                    ",\"data_offset\":" + std::to_string(piece.dataOffset) +
                    ",\"data_length\":" + std::to_string(piece.dataLength) +
                    ",\"samples\":" + std::to_string(entry.samples) +
                    ",\"duration\":" + jsonNumber(entry.seconds);
            break;
        case VocPiece::Kind::Settings:
            json += formatJson(piece.format);
            break;
        case VocPiece::Kind::Silence:
            json += ",\"rate\":" + jsonNumber(entry.rate) +
                    ",\"time_constant\":" + std::to_string(piece.silenceTimeConstant) +
                    ",\"samples\":" + std::to_string(entry.samples) +
                    ",\"duration\":" + jsonNumber(entry.seconds);
            break;
        case VocPiece::Kind::Marker:
            json += ",\"marker\":" + std::to_string(piece.value);
            break;
        case VocPiece::Kind::Text:
            json += ",\"text\":" + jsonString(piece.text);
            break;
        case VocPiece::Kind::RepeatStart:
            // The raw number stays in the output, so an endless repeat reads as a count of 65535
            // with "endless" true.
            json += ",\"repeat_count\":" + std::to_string(piece.value) +
                    ",\"endless\":" + (piece.value == 0xFFFF ? "true" : "false");
            break;
        case VocPiece::Kind::RepeatEnd:
            break;
    }
    return json + "}";
}

}  // namespace

namespace {

// `streamBegun` is both read and set: the first sound block finds it false and sets it, and
// nothing here clears it again. The caller must therefore keep one flag per file and pass the
// blocks in file order.
VocInfoBlock entryOf(const VocPiece& piece, bool& streamBegun) {
    VocInfoBlock entry;
    entry.piece = piece;
    if (piece.kind == VocPiece::Kind::Sound) {
        // A packed stream's reference bytes come once, at its very start.
        entry.samples = vocFramesIn(piece.format, piece.dataLength, !streamBegun);
        streamBegun = true;
        entry.rate = piece.format.rate;
    } else if (piece.kind == VocPiece::Kind::Silence) {
        entry.samples = piece.silenceSamples;
        entry.rate = piece.silenceRate();
    }
    // Guards the division; without a rate above 0 `seconds` keeps its initial value. 22050 samples
    // at 11025 Hz give 2 seconds.
    if (entry.rate > 0.0) {
        entry.seconds = static_cast<double>(entry.samples) / entry.rate;
    }
    return entry;
}

// `shown` goes out as it is, so the caller has to make the name printable first. headerJson()
// takes the raw name instead, because jsonString() does the escaping.
std::string headerLine(const std::string& shown, const VocHeader& header) {
    return shown + ": voice file version " + versionOf(header.version) + ", header " +
           std::to_string(header.size) + " bytes, check word " + hex4(header.checkWord) +
           (header.checkWordMatches() ? " (matches the version)\n"
                                      : " (does not match the version)\n");
}

std::string headerJson(const std::string& name, const VocHeader& header) {
    std::string json = "{\"file\":" + jsonString(name) +
                       ",\"voice_file\":" + (header.signature ? "true" : "false");
    // A file without the signature gets no "header" member, but still a "blocks" array.
    if (header.signature) {
        json += ",\"header\":{\"size\":" + std::to_string(header.size) +
                ",\"version\":" + jsonString(versionOf(header.version)) +
                ",\"check_word\":" + std::to_string(header.checkWord) +
                ",\"check_word_matches\":" + (header.checkWordMatches() ? "true" : "false") + "}";
    }
    // The object and the array stay open here; endJson() closes both.
    return json + ",\"blocks\":[";
}

std::string endText(const VocReader& reader, double seconds) {
    std::string text;
    // A negative offset means that no terminator was found: the text then has no line for it, and
    // the JSON says null.
    if (reader.terminatorOffset() >= 0) {
        text += "  offset " + std::to_string(reader.terminatorOffset()) + ": type 0 (terminator)\n";
    }
    for (const VocOddityNote& note : reader.oddities()) {
        text += std::string(isVocFault(note.kind) ? "  fault: " : "  oddity: ") +
                describeVocOddity(note) + "\n";
    }
    // The count can be larger than the list of notes. With 120 counted and 100 in the list, the
    // line says that 20 more exist.
    if (reader.oddityCount() > reader.oddities().size()) {
        text += "  ... and " + std::to_string(reader.oddityCount() - reader.oddities().size()) +
                " more oddities\n";
    }
    return text + "  total duration " + formatDuration(seconds) + "\n";
}

std::string endJson(const VocReader& reader, double seconds) {
    std::string json = "],\"terminator\":" + (reader.terminatorOffset() >= 0
                                                  ? std::to_string(reader.terminatorOffset())
                                                  : std::string("null"));
    json += ",\"oddities\":[";
    const std::vector<VocOddityNote>& notes = reader.oddities();
    for (std::size_t n = 0; n < notes.size(); ++n) {
        json += std::string(n > 0 ? "," : "") + "{\"offset\":" + std::to_string(notes[n].offset) +
                ",\"fault\":" + (isVocFault(notes[n].kind) ? "true" : "false") +
                ",\"message\":" + jsonString(describeVocOddity(notes[n])) + "}";
    }
    // The total count goes beside the list, so a reader of the JSON can tell when the list is
    // shorter. The closing line break ends the document, which puts one file on each line.
    return json + "],\"oddity_count\":" + std::to_string(reader.oddityCount()) +
           ",\"fault\":" + (reader.faulty() ? "true" : "false") +
           ",\"duration\":" + jsonNumber(seconds) +
           ",\"duration_text\":" + jsonString(formatDuration(seconds)) + "}\n";
}

}  // namespace

std::string formatDuration(double seconds) {
    // Rounding comes before the split, so that it carries over: 59.9996 becomes 60000 ms and shows
    // as 0:01:00.000, where rounding the seconds alone would show 60 of them.
    const auto milliseconds = static_cast<std::uint64_t>(std::llround(seconds * 1000.0));
    char text[64];
    std::snprintf(text, sizeof text, "%llu:%02u:%02u.%03u",
                  static_cast<unsigned long long>(milliseconds / 3600000),
                  static_cast<unsigned>(milliseconds / 60000 % 60),
                  static_cast<unsigned>(milliseconds / 1000 % 60),
                  static_cast<unsigned>(milliseconds % 1000));
    return text;
}

bool reportVocFile(ByteSource& file, const std::string& name, bool json,
                   const std::function<void(const std::string&)>& emit) {
    VocReader reader(file);
    const VocHeader& header = reader.header();
    // Only the text form stops here. JSON goes on without a signature, so that its consumer gets a
    // complete document with the same closing members.
    if (!json && !header.signature) {
        std::string text = printableFileName(name) + ": not a voice file\n";
        for (const VocOddityNote& note : reader.oddities()) {
            // A failed read can be the reason why no signature was seen, so it is told; the other
            // notes are left out for a file of another kind.
            if (note.kind == VocOddity::ReadFailed) {
                text += "  fault: " + describeVocOddity(note) + "\n";
            }
        }
        emit(text);
        return reader.faulty();
    }
    emit(json ? headerJson(name, header) : headerLine(printableFileName(name), header));
    double seconds = 0.0;
    bool streamBegun = false;
    bool first = true;
    VocPiece piece;
    // Each block is written as it is read: memory stays flat however many there are.
    while (reader.next(piece) == VocReader::Step::Piece) {
        const VocInfoBlock entry = entryOf(piece, streamBegun);
        // Repeat counts do not enter the sum: a block of 2 seconds adds 2 each time the reader
        // hands it over, whatever count a repeat block holds.
        seconds += entry.seconds;
        // The comma goes before each block but the first, as the number of blocks is not known in
        // advance.
        emit(json ? (first ? "" : ",") + blockJson(entry) : blockLine(entry));
        first = false;
    }
    // Runs however the loop ended, so the JSON is closed even when reading stopped at a fault.
    emit(json ? endJson(reader, seconds) : endText(reader, seconds));
    // Asked after the loop, since faults can turn up while the blocks are read.
    return reader.faulty();
}

}  // namespace voxthin
