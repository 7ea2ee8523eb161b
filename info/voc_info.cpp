/*
 * Reports what one sound file holds, as text lines or as one JSON document, through the caller's
 * emit function. reportSourceFile looks for the voice file signature: with it the file goes to
 * reportVocFile, otherwise, unless empty, to reportOtherFile, which reads it through libsndfile.
 * reportVocFile emits the header, then the blocks from inside the survey's callback, then what the
 * finished survey tells: oddities, totals and the readers' verdicts. PlayingTime and SoundRun
 * carry state from block to block and need the blocks in file order. Many JSON helpers return
 * fragments that form a valid document only when joined in the order used here.
 */
#include "info/voc_info.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "fileio/failure.h"
#include "sound/sndfile_source.h"
#include "text/utf8.h"
#include "voc/voc_reader.h"
#include "voc/voc_survey.h"
#include "words/source_words.h"

namespace voxthin {

namespace {

// At least four digits, filled with zeros: 26 gives "0x001A". Sixteen characters also hold the
// prefix and the eight digits of a full 32-bit value.
std::string hex4(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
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

// The length of the valid UTF-8 sequence that begins at `at`, or 0.
std::size_t utf8Length(std::string_view bytes, std::size_t at) {
    return decodeUtf8(bytes, at).length;
}

// Whether the valid UTF-8 sequence at `at` is a C1 control character (U+0080 to U+009F),
// which some terminals take as the start of an escape sequence.
bool isC1Control(std::string_view bytes, std::size_t at) {
    // U+0080 to U+009F are encoded as 0xC2 and a second byte of 0x80 to 0x9F, so in a valid
    // sequence the upper bound is test enough: 0xC2 0x9B is a control character, 0xC2 0xA0
    // (U+00A0) is not. The size is compared first, so that a 0xC2 at the very end does not lead to
    // a read past the view.
    return static_cast<unsigned char>(bytes[at]) == 0xC2 && at + 1 < bytes.size() &&
           static_cast<unsigned char>(bytes[at + 1]) < 0xA0;
}

// A JSON string of any bytes, appended to `out`: valid UTF-8 as it is (control characters
// escaped), other bytes as the code points of their value.
void appendJsonString(std::string& out, std::string_view bytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    out += '"';
    auto escapeCodePoint = [&](unsigned value) {
        out += "\\u00";
        out += Hex[(value >> 4) & 0xF];
        out += Hex[value & 0xF];
    };
    // Saves reallocations while plain bytes are copied; it is no limit, as an escape takes more
    // room than the byte it stands for.
    out.reserve(out.size() + bytes.size() + 2);
    for (std::size_t at = 0; at < bytes.size();) {
        // A run of printable ASCII but the quote and the backslash goes as it is, at once.
        std::size_t end = at;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
               static_cast<unsigned char>(bytes[end]) < 0x7F && bytes[end] != '"' &&
               bytes[end] != '\\') {
            ++end;
        }
        if (end > at) {
            out.append(bytes.substr(at, end - at));
            at = end;
            continue;
        }
        // The run above was empty, so this byte is a quote, a backslash, a control character, 0x7F
        // or a byte from 0x80 up. Each branch below must move `at` forward, or the loop would not
        // end.
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
            ++at;
            continue;
        }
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
        const std::size_t length = utf8Length(bytes, at);
        if (length > 0 && isC1Control(bytes, at)) {
            escapeCodePoint(static_cast<unsigned char>(bytes[at + 1]));
            at += length;
        } else if (length > 0) {
            out.append(bytes.substr(at, length));
            at += length;
        } else {
            escapeCodePoint(byte);
            ++at;
        }
    }
    out += '"';
}

std::string jsonString(std::string_view bytes) {
    std::string out;
    appendJsonString(out, bytes);
    return out;
}

// JSON has no way to write an infinity or a NaN, so they become null. Seventeen significant digits
// are enough to read the same double back; the price is that 0.1 is written as
// 0.10000000000000001.
std::string jsonNumber(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[64];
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
    // Serves a value that is none of the enumerators; each of them has its case above.
    return "sound";
}

}  // namespace

// For people to read, not to be turned back into bytes: a backslash in the input stays as it is,
// so the four characters \x1b in a text look the same as an escaped byte 0x1B. The JSON report
// uses appendJsonString instead, which escapes the backslash.
std::string printableText(const std::string& bytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string shown;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        // A byte below 0x80 is a sequence of its own, so just the higher bytes go through the
        // decoder. A length of 0 marks a byte that begins no valid sequence.
        const std::size_t length = byte >= 0x80 ? utf8Length(bytes, at) : 1;
        if (byte >= 0x20 && byte != 0x7F && length > 0 && !isC1Control(bytes, at)) {
            shown.append(bytes, at, length);
            at += length;
            continue;
        }
        // One byte is escaped at a time. Of a C1 character this turn takes the 0xC2; its second
        // byte cannot begin a sequence and is escaped on the next turn, so U+009B shows as
        // \xc2\x9b.
        shown += "\\x";
        shown += Hex[byte >> 4];
        shown += Hex[byte & 0xF];
        ++at;
    }
    return shown;
}

namespace {

// "type 1 (sound data)".
std::string typeOf(std::uint8_t type) {
    // A type that has no words is shown by its number alone, without empty parentheses.
    const std::string name = blockTypeWords(type);
    return "type " + std::to_string(type) + (name.empty() ? std::string() : " (" + name + ")");
}

// The rate and what it comes from: a time constant, or the block's own number.
std::string rateOf(const VocSoundFormat& format) {
    // The rate is shown in any case; the parentheses follow just when the block gave it as a time
    // constant. Without them the rate is the block's own number.
    std::string text = formatNumber("%.3f Hz", format.rate);
    if (format.hasTimeConstant) {
        text += " (time constant " + std::to_string(format.timeConstant) + ")";
    } else if (format.hasWideTimeConstant) {
        text += " (time constant " + std::to_string(format.wideTimeConstant) + " of 16 bits)";
    }
    return text;
}

// "16 bits", "2.6 bits".
std::string bitsOf(double bits) {
    char text[32];
    std::snprintf(text, sizeof text, bits == std::floor(bits) ? "%.0f bits" : "%.1f bits", bits);
    return text;
}

// The duration is handed in and not worked out from the samples, because SoundRun passes the sum
// over many blocks.
std::string lengthOf(std::uint64_t samples, double seconds) {
    return sampleCountWords(samples) + ", " + formatNumber("%.3f s", seconds);
}

// One block as the report shows it: its piece, and the samples and duration of its sound
// or silence.
struct InfoBlock {
    VocPiece piece;
    std::uint64_t samples = 0;  // frames of sound, or samples of silence
    double rate = 0.0;          // of those samples
    // Stays 0 together with the rate for markers, texts, repeats and settings, which take no
    // playing time.
    double seconds = 0.0;
};

std::string soundWords(const VocSoundFormat& format) {
    return encodingWords(format) + ", " + channelsOf(format.channels) + ", " + rateOf(format);
}

// One complete line with its line break. The offset, type and length lead for every kind of piece,
// and the switch adds what that kind holds. The length is block.length; block.present appears in
// the JSON form alone.
std::string blockLine(const InfoBlock& entry) {
    const VocPiece& piece = entry.piece;
    std::string line = "  offset " + std::to_string(piece.block.offset) + ": " +
                       typeOf(piece.block.type) + ", length " + std::to_string(piece.block.length) +
                       ": ";
    switch (piece.kind) {
        case VocPiece::Kind::Sound:
            line += soundWords(piece.format) + ", " + lengthOf(entry.samples, entry.seconds);
            break;
        case VocPiece::Kind::Settings:
            // Has neither samples nor a duration of its own: the piece describes the sound block
            // that comes after it.
            line += "for the next sound block " + soundWords(piece.format);
            break;
        case VocPiece::Kind::Silence:
            line += "silence at " + formatNumber("%.3f Hz", entry.rate) + " (time constant " +
                    std::to_string(piece.silenceTimeConstant) + "), " +
                    lengthOf(entry.samples, entry.seconds);
            break;
        case VocPiece::Kind::Marker:
            line += "marker " + std::to_string(piece.value);
            break;
        case VocPiece::Kind::Text:
            line += "text \"" + printableText(piece.text) + "\"";
            break;
        case VocPiece::Kind::RepeatStart:
            // The count is of the repeats after the first playing, so 3 reads "plays 4 times".
            // EndlessRepeat must be tested first, as it stands for no number of times.
            line += piece.value == EndlessRepeat
                        ? std::string("repeat without end")
                        : "repeat count " + std::to_string(piece.value) + " (plays " +
                              std::to_string(piece.value + 1) + " times)";
            break;
        case VocPiece::Kind::RepeatEnd:
            line += "end of the repeated part";
            break;
    }
    return line + "\n";
}

// Begins with a comma, so it can only follow a field that is already written. Both widths of time
// constant go under the one key "time_constant"; the key is missing when the block gives its rate
// as a number.
std::string formatJson(const VocSoundFormat& format) {
    std::string json = ",\"encoding\":" + jsonString(encodingWords(format)) +
                       ",\"code\":" + std::to_string(format.code) +
                       ",\"bits\":" + jsonNumber(format.codingBits()) +
                       ",\"channels\":" + std::to_string(format.channels) +
                       ",\"rate\":" + jsonNumber(format.rate);
    if (format.hasTimeConstant) {
        json += ",\"time_constant\":" + std::to_string(format.timeConstant);
    } else if (format.hasWideTimeConstant) {
        json += ",\"time_constant\":" + std::to_string(format.wideTimeConstant);
    }
    return json;
}

// Returns the object without a separator; reportVocFile puts the comma before every block but the
// first. The fields up to "kind" are there for all pieces, and the later ones depend on the kind,
// so a program that reads the document has to look at "kind" first. A type without words has an
// empty "name".
std::string blockJson(const InfoBlock& entry) {
    const VocPiece& piece = entry.piece;
    std::string json = "{\"offset\":" + std::to_string(piece.block.offset) +
                       ",\"type\":" + std::to_string(piece.block.type) +
                       ",\"name\":" + jsonString(blockTypeWords(piece.block.type)) +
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
            json += ",\"repeat_count\":" + std::to_string(piece.value) +
                    ",\"endless\":" + (piece.value == EndlessRepeat ? "true" : "false");
            // "plays" is left out for a repeat without end, which has no number of plays;
            // "repeat_count" still gives the value as stored.
            if (piece.value != EndlessRepeat) {
                json += ",\"plays\":" + std::to_string(piece.value + 1);
            }
            break;
        case VocPiece::Kind::RepeatEnd:
            break;
    }
    return json + "}";
}

// The duration as it plays: a repeated part as often as its count says, one without end
// once (and noted), one whose end never comes up to the end of the file.
class PlayingTime {
  public:
    // Seconds go to the innermost open part, or straight to the total when no part is open. They
    // reach the total from a part when that part is closed and multiplied.
    void add(double seconds) { (open_.empty() ? total_ : open_.back().seconds) += seconds; }
    void repeatStart(std::uint16_t count) { open_.push_back({count, 0.0}); }
    void repeatEnd() {
        if (open_.empty()) {
            return;  // an end without a start repeats nothing
        }
        // The part is taken off the stack before its time is added, so that the time lands in the
        // part around it. Take an outer part of count 1 that holds 2 s of sound and an inner part
        // of count 2 with 1 s. The inner one closes with 1 * 3 = 3 s, the outer one then holds 5 s
        // and closes with 5 * 2 = 10 s.
        const Part part = open_.back();
        open_.pop_back();
        double plays = static_cast<double>(part.count) + 1.0;
        // The count is a sign here and not a number, and multiplying by it would give an absurd
        // duration. One pass is counted, and its length is also noted for the totals to name.
        if (part.count == EndlessRepeat) {
            endless_ = true;
            endlessSeconds_ += part.seconds;
            plays = 1.0;
        }
        add(part.seconds * plays);
    }
    // Closes the parts whose end never came.
    double total() {
        // This changes the object. A part without an end is counted only as it is closed here, so
        // endless() and endlessSeconds() are complete only after total() has been called.
        while (!open_.empty()) {
            repeatEnd();
        }
        return total_;
    }
    bool endless() const { return endless_; }
    double endlessSeconds() const { return endlessSeconds_; }

  private:
    struct Part {
        std::uint16_t count;
        // One pass of the part, with the repeats of the parts already closed inside it counted in.
        double seconds;
    };
    std::vector<Part> open_;
    double total_ = 0.0;
    bool endless_ = false;
    double endlessSeconds_ = 0.0;
};

// Consecutive sound blocks of one coding, layout and rate, for one line.
class SoundRun {
  public:
    bool empty() const { return blocks_ == 0; }
    // An empty run takes nothing, which makes the caller begin one with start(). Anything but a
    // sound block is refused too, and so ends the run.
    bool takes(const InfoBlock& entry) const {
        if (empty() || entry.piece.kind != VocPiece::Kind::Sound) {
            return false;
        }
        const VocSoundFormat& a = first_.piece.format;
        const VocSoundFormat& b = entry.piece.format;
        // The line of a run words the format of its first block for all of them, so a block that
        // differs in a field compared here must not join. The rates are compared exactly: the
        // smallest difference begins a new run.
        return a.encoding == b.encoding && a.channels == b.channels && a.rate == b.rate &&
               a.code == b.code && a.hasTimeConstant == b.hasTimeConstant &&
               a.timeConstant == b.timeConstant;
    }
    // Drops whatever the run held, so the caller emits take() first. The block is then counted
    // through add() like every later one.
    void start(const InfoBlock& entry) {
        *this = SoundRun{};
        first_ = entry;
        add(entry);
    }
    void add(const InfoBlock& entry) {
        ++blocks_;
        // Continuation blocks are counted apart from the others, because a sound that goes on in
        // continuation blocks forms one run of two types.
        ++ofType_[entry.piece.block.type == SoundContinuationBlockType ? 1 : 0];
        lastOffset_ = entry.piece.block.offset;
        samples_ += entry.samples;
        seconds_ += entry.seconds;
    }
    // The run as one line, or its one block's line; nothing when empty. Empties it.
    std::string take() {
        if (empty()) {
            return {};
        }
        std::string line;
        // A single block is shown by its own line, with its length, which a line for many blocks
        // has no place for.
        if (blocks_ == 1) {
            line = blockLine(first_);
        } else {
            const std::uint8_t type = first_.piece.block.type;
            std::string types;
            // When one of the two counts is the whole run, a single type is named. Otherwise both
            // are: a block of type 1 followed by three continuations gives "1 of type 1 and 3 of
            // type 2".
            if (ofType_[1] == blocks_ || ofType_[0] == blocks_) {
                types = "type " + std::to_string(type == SoundContinuationBlockType ? 2 : type);
            } else {
                types = std::to_string(ofType_[0]) + " of type " +
                        std::to_string(type == SoundContinuationBlockType ? 1 : type) + " and " +
                        std::to_string(ofType_[1]) + " of type 2";
            }
            line = "  offset " + std::to_string(first_.piece.block.offset) + " to " +
                   std::to_string(lastOffset_) + ": " + std::to_string(blocks_) +
                   " sound blocks (" + types + "): " + soundWords(first_.piece.format) + ", " +
                   lengthOf(samples_, seconds_) + "\n";
        }
        *this = SoundRun{};
        return line;
    }

  private:
    // Lends its format, type and first offset to the line of the whole run; the samples and
    // seconds of that line come from the sums below.
    InfoBlock first_;
    std::uint64_t blocks_ = 0;
    std::uint64_t ofType_[2] = {};  // sound data (and new sound data), continuation
    std::uint64_t lastOffset_ = 0;
    std::uint64_t samples_ = 0;
    double seconds_ = 0.0;
};

std::string headerLine(const std::string& shown, const VocHeader& header) {
    // The place is named only when the header does not begin at the first byte of the file.
    const std::string at =
        header.start != 0 ? " at offset " + std::to_string(header.start) : std::string();
    return shown + ": voice file version " + vocVersionWords(header.version) + at + ", header " +
           std::to_string(header.size) + " bytes, check word " + hex4(header.checkWord) +
           (header.checkWordMatches() ? " (matches the version)\n"
                                      : " (does not match the version)\n");
}

// Leaves both the document and its "blocks" array open. The blocks are emitted next, and the tail
// that reportVocFile emits after the survey closes the array and then the document.
std::string headerJson(const std::string& name, const VocHeader& header) {
    return "{\"file\":" + jsonString(name) +
           ",\"voice_file\":true,\"header\":{\"offset\":" + std::to_string(header.start) +
           ",\"signature\":" + jsonString(header.text) +
           ",\"size\":" + std::to_string(header.size) +
           ",\"version\":" + jsonString(vocVersionWords(header.version)) +
           ",\"check_word\":" + std::to_string(header.checkWord) +
           ",\"check_word_matches\":" + (header.checkWordMatches() ? "true" : "false") +
           "},\"blocks\":[";
}

// What the totals of a voice file say.
struct VocTotals {
    // Taken from the survey, whereas the seconds of a file read as blocks come from PlayingTime
    // with its repeats counted. Do not work out one from the other.
    std::uint64_t samples = 0;
    // Shown only when hasSound is set.
    VocSoundFormat sound;
    bool hasSound = false;
    double seconds = 0.0;
    bool endless = false;
    double endlessSeconds = 0.0;
};

std::string totalsText(const VocTotals& totals) {
    std::string text;
    if (totals.hasSound) {
        text += "  total: " + sampleCountWords(totals.samples) + " of " +
                encodingWords(totals.sound) + ", " + channelsOf(totals.sound.channels) + ", " +
                bitsOf(totals.sound.codingBits()) + ", " +
                formatNumber("%.3f Hz", totals.sound.rate) + "\n";
    } else {
        text += "  total: no sound\n";
    }
    // Printed also when there is no sound, since silence blocks take time as well.
    text += "  total duration " + formatDuration(totals.seconds);
    if (totals.endless) {
        text +=
            ", of which " + formatNumber("%.3f s", totals.endlessSeconds) + " repeat without end";
    }
    return text + "\n";
}

// Without sound the keys for encoding, rate, channels and bits are missing, not null; the samples
// and the duration keys are there in both cases.
std::string totalsJson(const VocTotals& totals) {
    std::string json = ",\"totals\":{\"samples\":" + std::to_string(totals.samples);
    if (totals.hasSound) {
        json += ",\"encoding\":" + jsonString(encodingWords(totals.sound)) +
                ",\"rate\":" + jsonNumber(totals.sound.rate) +
                ",\"channels\":" + std::to_string(totals.sound.channels) +
                ",\"bits\":" + jsonNumber(totals.sound.codingBits());
    }
    return json + ",\"duration\":" + jsonNumber(totals.seconds) +
           ",\"endless\":" + (totals.endless ? "true" : "false") +
           ",\"endless_duration\":" + jsonNumber(totals.endlessSeconds) + "}";
}

std::string oddityLines(const VocSurvey& survey, const std::vector<VocOddityNote>& extra) {
    std::string text;
    for (const VocOddityNote& note : survey.oddities) {
        text += std::string(isVocFault(note.kind) ? "  fault: " : "  oddity: ") +
                oddityWords(note) + "\n";
    }
    // The survey can count more oddities than it keeps notes of. With 120 counted and 100 kept,
    // the line says that there are 20 more.
    if (survey.oddityCount > survey.oddities.size()) {
        text += "  ... and " + std::to_string(survey.oddityCount - survey.oddities.size()) +
                " more oddities\n";
    }
    // These notes are the ones reportVocFile picks from the survey's warnings. They are not part
    // of survey.oddityCount, and they are called oddities without asking isVocFault.
    for (const VocOddityNote& note : extra) {
        text += "  oddity: " + oddityWords(note) + "\n";
    }
    return text;
}

// "oddity_count" can be larger than the length of the array, because it includes the oddities that
// the survey counted without keeping a note.
std::string odditiesJson(const VocSurvey& survey, const std::vector<VocOddityNote>& extra) {
    std::string json = ",\"oddities\":[";
    bool first = true;
    // Both lists go through this one function, so that `first` puts the commas right across them,
    // also when the survey's list is empty.
    auto add = [&](const VocOddityNote& note) {
        json += std::string(first ? "" : ",") + "{\"offset\":" + std::to_string(note.offset) +
                ",\"kind\":" + jsonString(oddityName(note.kind)) +
                ",\"fault\":" + (isVocFault(note.kind) ? "true" : "false") +
                ",\"message\":" + jsonString(oddityWords(note)) + "}";
        first = false;
    };
    for (const VocOddityNote& note : survey.oddities) {
        add(note);
    }
    for (const VocOddityNote& note : extra) {
        add(note);
    }
    return json + "],\"oddity_count\":" + std::to_string(survey.oddityCount + extra.size());
}

// Where a reader meets what it does not play as the file has it, and what it does there,
// appended to `line`: the header, a block (and how many more like it) or a feature of a
// block ("4-bit ADPCM in block type 1 (sound data) at offset 26"), then the row's words.
void appendReaderEventWords(std::string& line, KnownReader reader, const ReaderEvent& event) {
    if (isHeaderFeature(event.feature)) {
        line += "the header: ";
        line += vocFeatureWords(event.feature);
    } else {
        // The comparison leans on the order of the enumerators: the features up to NewSound are
        // taken as block types, and so are RepeatEnd and UnknownBlock. blockWords names such a
        // feature already, so naming it here too would say it twice. An enumerator inserted before
        // NewSound would be taken for a block type.
        const bool ofBlockType = event.feature <= VocFeature::NewSound ||
                                 event.feature == VocFeature::RepeatEnd ||
                                 event.feature == VocFeature::UnknownBlock;
        if (!ofBlockType) {
            line += vocFeatureWords(event.feature);
            line += event.blockType < 0 ? " at " : " in ";  // of no block: the file's end
        }
        line += blockWords(event.offset, event.blockType);
        // The count includes the block just named: 3 gives "and 2 more like it".
        if (event.count > 1) {
            line += " and ";
            line += std::to_string(event.count - 1);
            line += " more like it";
        }
    }
    // The words come from the table's row for this reader and feature. A row has two wordings, and
    // the event tells whether the one for "before any sound" applies.
    const ReaderRow& row = readerRow(reader, event.feature);
    line += ": ";
    line += event.beforeSound ? row.beforeSoundWords : row.words;
}

const char* readerOutcomeWords(ReaderVerdict::Outcome outcome) {
    switch (outcome) {
        case ReaderVerdict::Outcome::PlaysWhole:
            return "plays whole";
        case ReaderVerdict::Outcome::PlaysPart:
            return "plays part";
        case ReaderVerdict::Outcome::Refuses:
            return "refuses";
    }
    return "refuses";
}

// What a reader makes of the file, in one line without the reader's name, appended to
// `line`: "plays whole"; "refuses it: block type 4 (marker) at offset 1032: ..."; "plays
// 0:00:00.100 of 0:00:00.250: block type 3 (silence) at offset 1032: ...; stops at ...".
void appendReaderVerdictWords(std::string& line, const ReaderVerdict& verdict) {
    switch (verdict.outcome) {
        case ReaderVerdict::Outcome::PlaysWhole:
            line += readerOutcomeWords(verdict.outcome);
            return;
        case ReaderVerdict::Outcome::Refuses:
            // A crash is kept as a refusal and told apart by its action alone, so the outcome in
            // the JSON document is "refuses" for both.
            line +=
                verdict.refusal.action == ReaderAction::Crashes ? "crashes at " : "refuses it: ";
            appendReaderEventWords(line, verdict.reader, verdict.refusal);
            return;
        case ReaderVerdict::Outcome::PlaysPart:
            break;
    }
    line += "plays ";
    line += formatDuration(verdict.seconds);
    line += " of ";
    line += formatDuration(verdict.fileSeconds);
    // The first thing told follows a colon and each later one a semicolon. The stop below uses the
    // same variable, so it gets the colon when there were no events before it.
    const char* separator = ": ";
    for (const ReaderEvent& event : verdict.events) {
        line += separator;
        appendReaderEventWords(line, verdict.reader, event);
        separator = "; ";
    }
    if (verdict.stopped) {
        line += separator;
        line += readerActionWords(verdict.stop.action);
        line += ' ';
        appendReaderEventWords(line, verdict.reader, verdict.stop);
    }
}

std::string readerLines(const std::vector<ReaderVerdict>& verdicts) {
    std::string text;
    for (const ReaderVerdict& verdict : verdicts) {
        text += "  ";
        text += knownReaderName(verdict.reader);
        text += ": ";
        appendReaderVerdictWords(text, verdict);
        text += '\n';
    }
    return text;
}

void appendNumber(std::string& json, std::uint64_t value) {
    char digits[24];
    // to_chars writes no terminating zero, so the end it returns bounds the append. The largest
    // 64-bit value has 20 digits and fits, which is why the error code is not looked at.
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    json.append(digits, end.ptr);
}

void appendReaderEventJson(std::string& json, const ReaderEvent& event) {
    json += "{\"feature\":";
    appendJsonString(json, vocFeatureWords(event.feature));
    json += ",\"action\":";
    appendJsonString(json, readerActionWords(event.action));
    json += ",\"offset\":";
    appendNumber(json, event.offset);
    json += ",\"type\":";
    // A negative type means that the event belongs to no block. It has to be caught before the
    // cast, which would turn it into a huge number.
    if (event.blockType < 0) {
        json += "null";
    } else {
        appendNumber(json, static_cast<std::uint64_t>(event.blockType));
    }
    json += ",\"count\":";
    appendNumber(json, event.count);
    json += '}';
}

// `fileSeconds`: the document's duration, whose JSON number is `fileSecondsJson`; most
// readers play that or nothing, whose numbers are then not worked out again.
std::string readersJson(const std::vector<ReaderVerdict>& verdicts, double fileSeconds,
                        const std::string& fileSecondsJson) {
    std::string json = ",\"readers\":[";
    // One buffer for the messages of all verdicts, cleared before each, so its memory can be used
    // again.
    std::string words;
    for (std::size_t n = 0; n < verdicts.size(); ++n) {
        const ReaderVerdict& verdict = verdicts[n];
        json += n > 0 ? ",{\"reader\":" : "{\"reader\":";
        appendJsonString(json, knownReaderName(verdict.reader));
        json += ",\"outcome\":";
        appendJsonString(json, readerOutcomeWords(verdict.outcome));
        json += ",\"plays_whole\":";
        json += verdict.outcome == ReaderVerdict::Outcome::PlaysWhole ? "true" : "false";
        json += ",\"frames\":";
        appendNumber(json, verdict.frames);
        json += ",\"duration\":";
        // Comparing doubles exactly does no harm here: when they differ, even slightly, the number
        // is formatted in the last branch. The first two branches just spare that work.
        if (verdict.seconds == fileSeconds) {
            json += fileSecondsJson;
        } else if (verdict.seconds == 0.0) {
            json += '0';
        } else {
            json += jsonNumber(verdict.seconds);
        }
        json += ",\"file_frames\":";
        appendNumber(json, verdict.fileFrames);
        json += ",\"refusal\":";
        // "refusal" and "stop" are written for every reader, with null where there is none, so a
        // program that reads the document finds the same keys each time.
        if (verdict.outcome == ReaderVerdict::Outcome::Refuses) {
            appendReaderEventJson(json, verdict.refusal);
        } else {
            json += "null";
        }
        json += ",\"stop\":";
        if (verdict.stopped) {
            appendReaderEventJson(json, verdict.stop);
        } else {
            json += "null";
        }
        json += ",\"events\":[";
        for (std::size_t e = 0; e < verdict.events.size(); ++e) {
            if (e > 0) {
                json += ',';
            }
            appendReaderEventJson(json, verdict.events[e]);
        }
        json += "],\"message\":";
        // The message is the same sentence that the text report prints after the reader's name.
        words.clear();
        appendReaderVerdictWords(words, verdict);
        appendJsonString(json, words);
        json += '}';
    }
    json += ']';
    return json;
}

// Of a file that is no voice file: the readers of the table read none of it as one.
std::string notVoiceFileReaders(const std::vector<KnownReader>& readers, bool json) {
    // The JSON form begins with a comma and is a complete field, ready to be put in before the
    // last brace of a document. Its entries have fewer keys than those of readersJson, as nothing
    // of the file was played or measured.
    static constexpr char Words[] = "refuses it: is no voice file";
    std::string text = json ? ",\"readers\":[" : "";
    for (std::size_t n = 0; n < readers.size(); ++n) {
        if (json) {
            text +=
                std::string(n > 0 ? "," : "") +
                "{\"reader\":" + jsonString(knownReaderName(readers[n])) +
                ",\"outcome\":\"refuses\",\"plays_whole\":false,\"message\":" + jsonString(Words) +
                "}";
        } else {
            text += std::string("  ") + knownReaderName(readers[n]) + ": " + Words + "\n";
        }
    }
    return json ? text + "]" : text;
}

// Returns true when something is wrong, the reverse of reportOtherFile. `findings` may be null;
// otherwise it receives the start of each sound block during the survey and the survey itself at
// the end.
bool reportVocFile(ByteSource& file, const std::string& name, const InfoOptions& options,
                   const std::function<void(const std::string&)>& emit, ReportFindings* findings) {
    const bool json = options.json;
    // The header goes out before the survey runs, because the survey's callback emits the blocks
    // and they must come after it.
    emit(json ? headerJson(name, VocReader(file).header())
              : headerLine(printableFileName(name), VocReader(file).header()));
    // Set by the first sound block and not cleared again, so a later block does not have reference
    // bytes taken off a second time.
    bool streamBegun = false;
    bool firstBlock = true;
    PlayingTime playing;
    SoundRun run;
    std::uint64_t pieces = 0;
    ReaderCheck readers(options.readers);
    // Each block is written as it is read: memory stays flat however many there are.
    VocSurvey survey = surveyVocFile(file, [&](const VocPiece& piece, std::uint64_t framesBefore) {
        if (findings != nullptr && piece.kind == VocPiece::Kind::Sound) {
            findings->blocks.add({pieces, piece.block.offset, framesBefore});
        }
        // Raised after the block's start is noted, so the first piece has index 0. Pieces of every
        // kind are counted, not just the sound blocks.
        ++pieces;
        if (!options.readers.empty()) {
            readers.add(piece);
        }
        InfoBlock entry;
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
        // Pieces without sound or silence have rate 0 and must not be divided by it; their seconds
        // stay 0.
        if (entry.rate > 0.0) {
            entry.seconds = static_cast<double>(entry.samples) / entry.rate;
        }
        // A piece that begins or ends a repeat adds 0 seconds, so it does not matter that this
        // comes before the part is opened or closed below.
        playing.add(entry.seconds);
        if (piece.kind == VocPiece::Kind::RepeatStart) {
            playing.repeatStart(piece.value);
        } else if (piece.kind == VocPiece::Kind::RepeatEnd) {
            playing.repeatEnd();
        }
        // JSON lists every block whether or not everyBlock is set; joining alike blocks is for the
        // text report.
        if (json) {
            emit((firstBlock ? "" : ",") + blockJson(entry));
        } else if (options.everyBlock) {
            emit(blockLine(entry));
        } else if (run.takes(entry)) {
            run.add(entry);
        } else {
            // The block does not fit the run, so the run's line has to go out before anything
            // about this block, or the lines would leave the order of the file. With an empty run
            // this emits an empty string.
            emit(run.take());
            if (piece.kind == VocPiece::Kind::Sound) {
                run.start(entry);
            } else {
                emit(blockLine(entry));
            }
        }
        firstBlock = false;
    });
    if (!json) {
        // No later block pushes the last run out. Without this, the sound blocks at the end of the
        // file would be missing from the report.
        emit(run.take());
    }

    VocTotals totals;
    totals.hasSound = survey.hasSound;
    totals.sound = survey.sound;
    // total() has to come before the two calls below it: it closes the parts left open, and one of
    // those may be the part without end.
    totals.seconds = playing.total();
    totals.endless = playing.endless();
    totals.endlessSeconds = playing.endlessSeconds();
    totals.samples = survey.frames;
    // A file read whole: what the programs read of it, not the blocks it seems to hold.
    std::vector<VocOddityNote> extra;
    if (survey.layout == VocLayout::WholeFile) {
        // Replaces the count and the playing time gathered from the blocks. The time is now just
        // frames over rate, without repeats: 22050 frames at 11025 Hz make 2 s.
        totals.samples = survey.soundFrames();
        totals.seconds = static_cast<double>(totals.samples) / survey.sound.rate;
        for (const VocOddityNote& note : survey.warnings) {
            // The other warnings of the survey are left out of the report.
            if (note.kind == VocOddity::SamplesAfterSound) {
                extra.push_back(note);
            }
        }
    }
    bool allWhole = true;
    if (!options.readers.empty()) {
        // The verdicts are read only after finish() has been given the completed survey; until
        // then the check has seen nothing but single pieces.
        readers.finish(survey);
        for (const ReaderVerdict& verdict : readers.verdicts()) {
            allWhole = allWhole && verdict.outcome == ReaderVerdict::Outcome::PlaysWhole;
        }
    }
    if (json) {
        // Closes the array of blocks that headerJson opened. A negative terminatorOffset means
        // that there is no terminator to show. "fault" is about the file alone: a reader that does
        // not play it whole changes the returned value below, but not this key.
        emit("],\"terminator\":" +
             (survey.terminatorOffset >= 0 ? std::to_string(survey.terminatorOffset)
                                           : std::string("null")) +
             odditiesJson(survey, extra) + ",\"fault\":" + (survey.faulty ? "true" : "false") +
             totalsJson(totals) + ",\"duration\":" + jsonNumber(totals.seconds) +
             ",\"duration_text\":" + jsonString(formatDuration(totals.seconds)) +
             (options.readers.empty()
                  ? std::string()
                  : readersJson(readers.verdicts(), totals.seconds, jsonNumber(totals.seconds))) +
             "}\n");
    } else {
        std::string text;
        if (survey.terminatorOffset >= 0) {
            text +=
                "  offset " + std::to_string(survey.terminatorOffset) + ": type 0 (terminator)\n";
        }
        emit(text + oddityLines(survey, extra) + totalsText(totals));
        if (!options.readers.empty()) {
            emit(readerLines(readers.verdicts()));
        }
    }
    // Wider than the "fault" of the document: a failed read counts, and so does any asked reader
    // that does not play the file whole.
    const bool faulty = survey.faulty || survey.layout == VocLayout::ReadFailed || !allWhole;
    if (findings != nullptr) {
        // Moved from, so this must stay behind the last use of `survey`; the result was worked out
        // above for that reason.
        findings->survey = std::move(survey);
    }
    return faulty;
}

const char* loopModeOf(SoundFileDetails::Loop::Mode mode) {
    switch (mode) {
        case SoundFileDetails::Loop::Mode::None:
            return "none";
        case SoundFileDetails::Loop::Mode::Forward:
            return "forward";
        case SoundFileDetails::Loop::Mode::Backward:
            return "backward";
        case SoundFileDetails::Loop::Mode::Alternating:
            return "alternating";
    }
    return "forward";
}

// A file of another format, as libsndfile reads it; false when it cannot be read.
bool reportOtherFile(ByteSource& file, const std::string& name, const InfoOptions& options,
                     const std::function<void(const std::string&)>& emit) {
    SndfileSoundSource sound(file);
    sound.open();
    // Whether the file can be reported is asked here, after open(). A readable file may still hold
    // a failure, which the text report adds near its end.
    if (!sound.readable()) {
        const Failure& failure = sound.failure();
        // A refusal of the sound has words of its own. Any other failure is a matter of reading,
        // and since its shared words may be a null pointer, they are tested before the string is
        // built.
        const std::string why =
            failure.reason == FailureReason::SoundRefused
                ? soundProblemWords(failure)
                : std::string("cannot be read: ") + (sharedReasonWords(failure) != nullptr
                                                         ? sharedReasonWords(failure)
                                                         : "unexpected failure");
        emit(options.json ? "{\"file\":" + jsonString(name) +
                                ",\"voice_file\":false,\"sound_file\":false,\"fault\":true,"
                                "\"message\":" +
                                jsonString(why) + "}\n"
                          : printableFileName(name) + ": " + why + "\n");
        return false;
    }
    const SoundLayout layout = sound.layout();
    const SoundFileDetails details = sound.details();
    const bool known = sound.sampleCountKnown();
    // The 0.0 for an unknown length is not shown anywhere: each later use of `seconds` tests
    // `known` first and writes null or words instead.
    const double seconds = known ? static_cast<double>(sound.sampleCount()) / sound.rate() : 0.0;
    if (options.json) {
        std::string json =
            "{\"file\":" + jsonString(name) +
            ",\"voice_file\":false,\"sound_file\":true,\"format\":" +
            jsonString(layout.formatName) + ",\"coding\":" + jsonString(layout.codingName) +
            ",\"rate\":" + jsonNumber(sound.rate()) +
            ",\"channels\":" + std::to_string(layout.channels) +
            ",\"bits\":" + (details.bits > 0 ? std::to_string(details.bits) : "null") +
            ",\"frames\":" + (known ? std::to_string(sound.sampleCount()) : "null");
        json += ",\"cues\":[";
        for (std::size_t n = 0; n < details.cues.size(); ++n) {
            json += std::string(n > 0 ? "," : "") +
                    "{\"id\":" + std::to_string(details.cues[n].id) +
                    ",\"frame\":" + std::to_string(details.cues[n].frame) +
                    ",\"name\":" + jsonString(details.cues[n].label) + "}";
        }
        json += "],\"loops\":[";
        for (std::size_t n = 0; n < details.loops.size(); ++n) {
            const SoundFileDetails::Loop& loop = details.loops[n];
            json += std::string(n > 0 ? "," : "") +
                    "{\"mode\":" + jsonString(loopModeOf(loop.mode)) +
                    ",\"start\":" + std::to_string(loop.start) +
                    ",\"end\":" + std::to_string(loop.end) +
                    ",\"count\":" + std::to_string(loop.count) + "}";
        }
        // The totals repeat the rate, channels and bits from above, so that the document of any
        // sound file has a "totals" object and a "duration" like that of a voice file.
        json += "],\"fault\":false,\"totals\":{\"samples\":" +
                (known ? std::to_string(sound.sampleCount()) : std::string("null")) +
                ",\"rate\":" + jsonNumber(sound.rate()) +
                ",\"channels\":" + std::to_string(layout.channels) +
                ",\"bits\":" + (details.bits > 0 ? std::to_string(details.bits) : "null") +
                ",\"duration\":" + (known ? jsonNumber(seconds) : std::string("null")) +
                "},\"duration\":" + (known ? jsonNumber(seconds) : std::string("null")) + "}\n";
        emit(json);
        return true;
    }
    std::string text =
        printableFileName(name) + ": " + soundLayoutWords(layout) + ", " +
        (details.bits > 0 ? bitsOf(details.bits) + ", " : std::string()) +
        formatNumber("%.3f Hz", sound.rate()) + ", " +
        (known ? std::to_string(sound.sampleCount()) + " frames, " + formatNumber("%.3f s", seconds)
               : std::string("frames not known before it is read")) +
        "\n";
    // A label may hold any bytes, so it goes through printableText before it can reach a terminal;
    // a cue without one gets no empty quotes.
    for (const SoundFileCue& cue : details.cues) {
        text += "  cue " + std::to_string(cue.id) + " at frame " + std::to_string(cue.frame) +
                (cue.label.empty() ? std::string() : " \"" + printableText(cue.label) + "\"") +
                "\n";
    }
    for (const SoundFileDetails::Loop& loop : details.loops) {
        // A loop count of 0 stands for a loop without end; 1 and more are numbers of times.
        text += std::string("  loop ") + loopModeOf(loop.mode) + " from frame " +
                std::to_string(loop.start) + " to " + std::to_string(loop.end) + ", " +
                (loop.count == 0
                     ? std::string("without end")
                     : std::to_string(loop.count) + (loop.count == 1 ? " time" : " times")) +
                "\n";
    }
    // The facts above hold although the sound is not converted. The reason is added as a line, and
    // the file still counts as readable.
    if (sound.failure().failed()) {
        text += "  not converted: " + soundProblemWords(sound.failure()) + "\n";
    }
    text += known ? "  total duration " + formatDuration(seconds) + "\n"
                  : std::string("  total duration not known before it is read\n");
    emit(text);
    return true;
}

}  // namespace

std::string formatNumber(const char* format, double value) {
    // `format` must have exactly one conversion, and it must take a double. A result longer than
    // 63 characters is cut off.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string formatDuration(double seconds) {
    // Rounding to whole milliseconds comes before the split, so that it carries into the larger
    // fields: 59.9996 s is 60000 ms and shows as 0:01:00.000, not as 60 seconds. 3725.5 s shows as
    // 1:02:05.500. The hours have no upper limit, and `seconds` has to be finite and not negative,
    // as the result is made unsigned.
    const auto milliseconds = static_cast<std::uint64_t>(std::llround(seconds * 1000.0));
    char text[64];
    std::snprintf(text, sizeof text, "%llu:%02u:%02u.%03u",
                  static_cast<unsigned long long>(milliseconds / 3600000),
                  static_cast<unsigned>(milliseconds / 60000 % 60),
                  static_cast<unsigned>(milliseconds / 1000 % 60),
                  static_cast<unsigned>(milliseconds % 1000));
    return text;
}

bool reportSourceFile(ByteSource& file, const std::string& name, const InfoOptions& options,
                      const std::function<void(const std::string&)>& emit,
                      ReportFindings* findings) {
    // The signature alone decides. A voice file with faults still goes this way and is not tried
    // as another format. `findings` is filled on this path only.
    if (VocReader(file).header().signature) {
        return reportVocFile(file, name, options, emit, findings);
    }
    // The readers' lines of a file that is no voice file come after its report, inside
    // its JSON document: that document is held until it is whole (it is one line).
    std::string held;
    // Text needs no holding back, since the readers' lines can simply follow the report.
    const bool hold = options.json && !options.readers.empty();
    const std::function<void(const std::string&)> report =
        hold ? std::function<void(const std::string&)>(
                   [&held](const std::string& text) { held += text; })
             : emit;
    bool problem = true;
    // Settled before libsndfile is asked, so an empty file gets a plain message. `problem` keeps
    // its starting value of true here.
    if (file.size() == 0) {
        report(options.json ? "{\"file\":" + jsonString(name) +
                                  ",\"voice_file\":false,\"sound_file\":false,\"fault\":true,"
                                  "\"message\":\"is empty\"}\n"
                            : printableFileName(name) + ": is empty\n");
    } else {
        problem = !reportOtherFile(file, name, options, report);
    }
    if (options.readers.empty()) {
        return problem;
    }
    if (hold) {
        // The last brace is the one that closes the document, whatever braces the names and labels
        // inside it hold. The readers' field goes in before it, and the rest, the brace and the
        // line break, is put back after. Without a brace the text is passed on as it is.
        const std::size_t close = held.rfind('}');
        emit(close == std::string::npos
                 ? held
                 : held.substr(0, close) + notVoiceFileReaders(options.readers, true) +
                       held.substr(close));
    } else {
        emit(notVoiceFileReaders(options.readers, false));
    }
    // When readers were asked for, a file that is no voice file is a problem even if libsndfile
    // reads it well, because each of them refuses it.
    return true;
}

}  // namespace voxthin
