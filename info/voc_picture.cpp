/*
 * Gathers what a picture of a voice file needs while its sound goes by, then draws it as an SVG
 * text. PictureTimeline turns frames and marks into seconds, silences included, and both the
 * gathering and the drawing place things through it. BlockStarts and WaveformColumns are fed piece
 * by piece: the first thins itself to a bounded list, the second folds samples into columns and
 * copies the values at the frames that edgeFramesOf picked. PictureWriter then appends layer after
 * layer to one string, so the order of its calls decides what lies on top. The marks must be
 * complete before a timeline is built, and the edge frames must rise, as both their readers count
 * on it.
 */
#include "info/voc_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "info/voc_info.h"
#include "text/utf8.h"
#include "voc/voc_format.h"

namespace voxthin {

// Walks the marks once in file order and carries the seconds of silence passed so far, as a
// silence takes time but holds no frames. With 16000 frames at 8000 Hz and a silence of 4000
// samples at 8000 Hz at frame 8000, the mark stands at 1.0 s and the total is 2.5 s. A rate of
// zero or below becomes 1, so that the divisions hold.
PictureTimeline::PictureTimeline(const std::vector<StructureMark>& marks, std::uint64_t frames,
                                 double rate)
    : frames_(frames), rate_(rate > 0.0 ? rate : 1.0) {
    double silence = 0.0;
    markSeconds_.reserve(marks.size());
    for (const StructureMark& mark : marks) {
        // Taken before this mark's own silence is added: a silence stands where it begins, and a
        // later mark at the same frame stands after it.
        markSeconds_.push_back(static_cast<double>(mark.position) / rate_ + silence);
        if (mark.kind == StructureMark::Kind::Silence && mark.silenceRate > 0.0) {
            silence += static_cast<double>(mark.silenceSamples) / mark.silenceRate;
            // Each entry holds the sum up to and including its own silence, so a lookup needs one
            // entry and no adding up.
            silences_.push_back({mark.position, silence});
        }
    }
    total_ = static_cast<double>(frames_) / rate_ + silence;
}

// A frame at a silence's position is the first one after it, so that silence counts for it. In the
// example of the constructor frame 7999 stands at 0.999875 s and frame 8000 at 1.5 s.
double PictureTimeline::frameSeconds(std::uint64_t frame) const {
    // The silences in file order stand at rising positions: the last at or before the
    // frame has every silence before the frame behind it.
    const auto after = std::upper_bound(
        silences_.begin(), silences_.end(), frame,
        [](std::uint64_t at, const Silence& silence) { return at < silence.position; });
    // Of several silences at one position the search ends behind the last, whose sum holds them
    // all. Before the first silence there is no entry to step back to.
    const double silence = after == silences_.begin() ? 0.0 : std::prev(after)->seconds;
    return static_cast<double>(frame) / rate_ + silence;
}

// Scales a frame's time to the columns. With a total of 2.5 s and 10 columns, frame 7999 of the
// example falls in column 3 and frame 8000 in column 6: columns 4 and 5 lie wholly within the
// silence and get no frame.
std::size_t PictureTimeline::columnOf(std::uint64_t frame, std::size_t columns) const {
    // An empty sound without silences has no time to divide by, and with no columns the `columns -
    // 1` below would wrap around.
    if (total_ <= 0.0 || columns == 0) {
        return 0;
    }
    const double column = std::floor(frameSeconds(frame) / total_ * static_cast<double>(columns));
    if (column <= 0.0) {
        return 0;
    }
    // The last frame ends the time: it and anything past it lie in the last column.
    return column >= static_cast<double>(columns - 1) ? columns - 1
                                                      : static_cast<std::size_t>(column);
}

// Keeps the starts whose rank is a multiple of the stride, and doubles the stride each time the
// list grows past its bound. Were MostKept 4, the fifth start would leave ranks 0, 2 and 4 and a
// stride of 2, and the next one kept would be rank 6.
void BlockStarts::add(const BlockStart& start) {
    // The rank counts the dropped starts too; counting those kept would break the even spacing
    // after the first thinning.
    const std::uint64_t rank = seen_++;
    if (rank % stride_ != 0) {
        return;
    }
    kept_.push_back(start);
    if (kept_.size() > MostKept) {
        // Those kept stand every stride apart: every other one stays.
        std::size_t to = 0;
        // Thinning in place works because `to` never gets ahead of `from`: no entry is overwritten
        // before it is read.
        for (std::size_t from = 0; from < kept_.size(); from += 2) {
            kept_[to++] = kept_[from];
        }
        kept_.resize(to);
        stride_ *= 2;
    }
}

// Picks the frames whose exact values the search for clicks asks for: the first and last of the
// sound, those on both sides of a silence, and both ends of a repeated part. It must stay in step
// with PictureWriter::drawClicks, which finds no value for a frame that is not listed here.
std::vector<std::uint64_t> edgeFramesOf(const std::vector<StructureMark>& marks,
                                        std::uint64_t frames) {
    std::vector<std::uint64_t> edges;
    // Without frames there is no last one, and `frames - 1` would wrap around.
    if (frames == 0) {
        return edges;
    }
    edges.push_back(0);
    edges.push_back(frames - 1);
    std::vector<std::uint64_t> repeatStarts;
    for (const StructureMark& mark : marks) {
        const std::uint64_t at = mark.position;
        switch (mark.kind) {
            case StructureMark::Kind::Silence:
                // A silence at frame 0 has no frame before it, and one at the end of the sound has
                // a frame before it but none after.
                if (at > 0 && at <= frames) {
                    edges.push_back(at - 1);
                }
                if (at < frames) {
                    edges.push_back(at);
                }
                break;
            case StructureMark::Kind::RepeatStart:
                repeatStarts.push_back(at);
                break;
            case StructureMark::Kind::RepeatEnd:
                // The start last opened belongs to this end, so nested parts pair from the inside
                // out. An end with no open start is passed over.
                if (!repeatStarts.empty()) {
                    const std::uint64_t start = repeatStarts.back();
                    repeatStarts.pop_back();
                    // An empty part, or one that ends past the sound, adds no frames, but its
                    // start is off the stack all the same.
                    if (at > start && at <= frames) {
                        edges.push_back(start);
                        edges.push_back(at - 1);
                    }
                }
                break;
            default:
                break;
        }
    }
    // A part whose end never comes repeats from the end of the sound, the last frame.
    for (const std::uint64_t start : repeatStarts) {
        if (start < frames) {
            edges.push_back(start);
        }
    }
    // WaveformColumns::add walks the list with a cursor that goes forward, so it must rise.
    // Duplicates are common: in a sound of 100 frames a silence at 100 adds frame 99, which is
    // already there as the last one.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

// The sums are sized from `columns_` and `channels_` after these were brought into range. Members
// are initialised in the order of their declaration, so the two must stay declared before `sums_`.
WaveformColumns::WaveformColumns(const PictureTimeline& timeline, unsigned channels,
                                 std::vector<std::uint64_t> edgeFrames, std::size_t columns)
    : timeline_(timeline),
      channels_(std::clamp(channels, 1u, 2u)),
      columns_(std::max<std::size_t>(columns, 1)),
      edgeFrames_(std::move(edgeFrames)),
      sums_(columns_ * channels_) {
    // With the limits the wrong way round, the first sample of a column replaces both.
    for (Sums& sums : sums_) {
        sums.lowest = std::numeric_limits<float>::infinity();
        sums.highest = -std::numeric_limits<float>::infinity();
    }
}

// Searches by halves for the first frame that lies in a later column than `column_`, or gives the
// largest number when the rest of the sound stays in this one. The column found need not be the
// next: from frame 6000 of the example, in column 3 of 10, it gives frame 8000 in column 6.
std::uint64_t WaveformColumns::nextColumnStart() const {
    constexpr std::uint64_t None = std::numeric_limits<std::uint64_t>::max();
    // The columns rise with the frames: the first frame of a later one is searched for.
    std::uint64_t low = frame_ + 1;
    std::uint64_t high = timeline_.frames();
    // The order of the tests matters: `high - 1` is taken when at least one frame is left, so it
    // cannot wrap around.
    if (low >= high || timeline_.columnOf(high - 1, columns_) <= column_) {
        return None;
    }
    --high;  // a frame of a later column
    while (low < high) {
        // `middle` stays below `high`, so either branch narrows the range and the loop ends.
        const std::uint64_t middle = low + (high - low) / 2;
        if (timeline_.columnOf(middle, columns_) > column_) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// Takes `count` frames of interleaved channels, `count` times `channels_` values, and cuts them
// into runs that stay within one column. The column is thus looked up once for each run's column
// and not for each frame. The place in the sound is kept between calls, so a piece may end
// anywhere, in the middle of a column too.
void WaveformColumns::add(const float* frames, std::size_t count) {
    std::size_t at = 0;
    while (at < count) {
        // Reached when the last run filled its column to the end; a run cut short by the end of a
        // piece goes on in the same column.
        if (frame_ >= columnEnd_) {
            column_ = timeline_.columnOf(frame_, columns_);
            columnEnd_ = nextColumnStart();
        }
        const std::uint64_t left = count - at;
        // The shorter of what the column still takes and what the piece still holds. The column's
        // end lies past `frame_` here, so the difference does not wrap around.
        const std::uint64_t runEnd =
            columnEnd_ - frame_ < left ? columnEnd_ : frame_ + left;  // within this column
        const auto run = static_cast<std::size_t>(runEnd - frame_);
        // The cursor is kept between calls, so each edge frame is met once, in the run that holds
        // it.
        for (; nextEdge_ < edgeFrames_.size() && edgeFrames_[nextEdge_] < runEnd; ++nextEdge_) {
            const std::uint64_t edge = edgeFrames_[nextEdge_];
            // The values of a frame behind this run are gone, and the subtraction below would wrap
            // around.
            if (edge < frame_) {
                continue;
            }
            EdgeSample sample;
            sample.frame = edge;
            // With `at` 10, `frame_` 500 and edge frame 503 in stereo, the values begin at (10 +
            // 3) * 2 = 26.
            const float* values = frames + (at + (edge - frame_)) * channels_;
            for (unsigned channel = 0; channel < channels_; ++channel) {
                sample.values[channel] = values[channel];
            }
            edges_.push_back(sample);
        }
        // Goes through the run once for each channel, stepping over the other channel's values.
        for (unsigned channel = 0; channel < channels_; ++channel) {
            Sums& sums = sums_[column_ * channels_ + channel];
            const float* value = frames + at * channels_ + channel;
            float lowest = sums.lowest;
            float highest = sums.highest;
            // Summed as a double: a float would lose small samples against a sum grown large.
            double sum = 0.0;
            for (std::size_t n = 0; n < run; ++n, value += channels_) {
                lowest = std::min(lowest, *value);
                highest = std::max(highest, *value);
                sum += *value;
            }
            sums.lowest = lowest;
            sums.highest = highest;
            // Added, not set, as one column may be filled by several pieces.
            sums.sum += sum;
            sums.count += run;
            total_[channel] += sum;
        }
        at += run;
        frame_ = runEnd;
    }
}

// Turns the sums into levels and means. It changes nothing in the object and clears no sums.
Waveform WaveformColumns::finish() const {
    Waveform waveform;
    waveform.channels = channels_;
    waveform.columns = columns_;
    waveform.levels.resize(sums_.size());
    for (std::size_t n = 0; n < sums_.size(); ++n) {
        const Sums& sums = sums_[n];
        // A column without samples, as within a long silence, is left unmarked, so its starting
        // infinities never get into the picture.
        if (sums.count > 0) {
            ColumnLevels& levels = waveform.levels[n];
            levels.any = true;
            levels.lowest = sums.lowest;
            levels.highest = sums.highest;
            levels.mean = static_cast<float>(sums.sum / static_cast<double>(sums.count));
        }
    }
    // The mean is over the frames received. Silences hold none, so they do not pull it towards
    // zero.
    for (unsigned channel = 0; channel < channels_ && frame_ > 0; ++channel) {
        waveform.mean[channel] = total_[channel] / static_cast<double>(frame_);
    }
    waveform.edges = edges_;
    return waveform;
}

namespace {

// One pixel for each of PictureColumns: a waveform gathered in that many columns gets a column of
// pixels each.
constexpr double PlotWidth = static_cast<double>(PictureColumns);
constexpr double PictureRight = 64.0;  // room for the DC labels
constexpr double PictureWidth = PictureLeft + PlotWidth + PictureRight;
// The rows of labels above the lanes: the title's, then those of the sound blocks, the
// markers and the texts; below them the time axis and the legend.
constexpr double TitleRow = 18.0;
// The rows are the baselines of their labels; a mark's line begins 3 pixels below its row.
constexpr double BlockRow = 38.0;
constexpr double MarkerRow = 52.0;
constexpr double TextRow = 66.0;
constexpr double AxisLabelDrop = 18.0;
constexpr double LegendDrop = 40.0;
constexpr double BottomMargin = 52.0;
// The width of a character of the labels, at their 11 pixels, for keeping them apart.
constexpr double CharacterWidth = 6.5;
// The pixels between sound blocks' starts, on average, below which their lines would
// hide the waveform.
constexpr double DenseBlockPixels = 4.0;
// The characters of a text's label; the whole text is its mark's title.
constexpr std::size_t TextLabelCharacters = 24;

constexpr char WaveColour[] = "#2b6cb0";
constexpr char MeanColour[] = "#1a365d";
constexpr char BlockColour[] = "#718096";
constexpr char MarkerColour[] = "#dd6b20";
constexpr char TextColour[] = "#2f855a";
constexpr char RepeatColour[] = "#805ad5";
constexpr char SilenceColour[] = "#a0aec0";
constexpr char DcColour[] = "#e53e3e";
constexpr char ClickColour[] = "#c53030";
constexpr char CentreColour[] = "#cbd5e0";

// A number as the picture's attributes hold it: at most two decimals, no zeros at the end.
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string shown = text;
    // Infinity and "nan" are printed without a point and have no zeros to take away. The point
    // also stops the loop: "12.50" becomes "12.5" and "3.00" first "3." and then "3".
    if (shown.find('.') != std::string::npos) {
        while (shown.back() == '0') {
            shown.pop_back();
        }
        if (shown.back() == '.') {
            shown.pop_back();
        }
    }
    // A small negative such as -0.001 is printed as "-0.00" and cut to "-0".
    return shown == "-0" ? "0" : shown;
}

// The printable form of a file's bytes (printableText) as XML character data: the
// markup characters as entities, and U+FFFE and U+FFFF, which XML does not take, as the
// \xNN of their bytes.
std::string xmlText(const std::string& bytes) {
    // Done first, so that control characters and broken bytes are already \xNN and the decoding
    // below meets valid UTF-8.
    const std::string printable = printableText(bytes);
    std::string out;
    for (std::size_t at = 0; at < printable.size();) {
        const char c = printable[at];
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default: {
                const DecodedCharacter decoded = decodeUtf8(printable, at);
                // At least one byte, so that the loop moves on whatever the decoder says.
                const std::size_t length = std::max<std::size_t>(decoded.length, 1);
                if (decoded.character == 0xFFFE || decoded.character == 0xFFFF) {
                    // U+FFFE, the bytes EF BF BE, comes out as \xef\xbf\xbe.
                    static constexpr char Hex[] = "0123456789abcdef";
                    for (std::size_t n = 0; n < length; ++n) {
                        const auto byte = static_cast<unsigned char>(printable[at + n]);
                        out += "\\x";
                        out += Hex[byte >> 4];
                        out += Hex[byte & 0xF];
                    }
                } else {
                    out.append(printable, at, length);
                }
                at += length;
                // The character's whole length is already passed; the step at the loop's end is
                // for the markup characters of one byte.
                continue;
            }
        }
        ++at;
    }
    return out;
}

// The first `most` characters of a valid UTF-8 text, and "..." when that is not all.
std::string shortened(const std::string& text, std::size_t most) {
    // Counts characters and steps by their bytes, so the cut never falls inside one.
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < most; ++characters) {
        at += std::max<std::size_t>(decodeUtf8(text, at).length, 1);
    }
    // A text of exactly `most` characters is given whole, without the dots.
    return at >= text.size() ? text : text.substr(0, at) + "...";
}

// The characters of a valid UTF-8 text, for the width of its label.
std::size_t characterCount(const std::string& text) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++characters) {
        at += std::max<std::size_t>(decodeUtf8(text, at).length, 1);
    }
    return characters;
}

// A row of labels, each left of the next with room between: a label that would overlap
// the one before is left out (its mark keeps it as its title).
class LabelRow {
  public:
    // Labels must come from left to right. One of 3 characters at x 100 holds the row up to 100 +
    // 19.5 + 4 = 123.5: the next is refused at 120 and taken at 124. A refused label leaves the
    // row as it was.
    bool takes(double x, std::size_t characters) {
        if (x < end_) {
            return false;
        }
        end_ = x + static_cast<double>(characters) * CharacterWidth + 4.0;
        return true;
    }

  private:
    double end_ = -std::numeric_limits<double>::infinity();
};

// A value's levels in a sample of `bits`, signed: "+22", "-3", "0".
std::string levelsOf(double value, unsigned bits) {
    // Bits other than 8 are all measured as 16. A value of 0.1 is "+13" in 8 bits (12.8 rounded)
    // and "+3277" in 16.
    const double scale = bits == 8 ? 128.0 : 32768.0;
    const long long levels = std::llround(value * scale);
    return levels > 0 ? "+" + std::to_string(levels) : std::to_string(levels);
}

// The step of the time axis: 1, 2 or 5 times a power of ten, about a tenth of `total`.
double tickStep(double total) {
    if (total <= 0.0) {
        return 1.0;
    }
    // For 2.5 s the rough step is 0.25 and the power 0.1: 0.1 and 0.2 are too small, so the step
    // is 0.5. For 62 s the rough step is 6.2, above 5 times 1, so it is 10.
    const double rough = total / 10.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double times : {1.0, 2.0, 5.0}) {
        if (times * power >= rough) {
            return times * power;
        }
    }
    return 10.0 * power;
}

// Draws one picture from the facts, which it holds by reference: they must outlive it. Text
// reaches the output as given, so whatever comes from the file has to pass through xmlText first.
class PictureWriter {
  public:
    // Builds its own timeline from the facts. The waveform's columns lie under the right marks if
    // they were gathered on a timeline of the same marks, frames and rate.
    explicit PictureWriter(const PictureFacts& facts)
        : facts_(facts),
          timeline_(facts.marks, facts.frames, facts.rate),
          lanes_(std::clamp(facts.channels, 1u, 2u)) {}

    // Later layers cover earlier ones: the shading of repeats and silences comes before the
    // waveform, the lines and circles of the marks after it. The text is moved out at the end, so
    // one writer draws once.
    std::string draw() {
        const double height = lanesBottom() + BottomMargin;
        // The pattern defined here by the id "silence" is what drawSilence fills its rectangles
        // with.
        out_ =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
            number(PictureWidth) + "\" height=\"" + number(height) + "\" viewBox=\"0 0 " +
            number(PictureWidth) + " " + number(height) +
            "\" font-family=\"sans-serif\" font-size=\"11\">\n"
            "<defs><pattern id=\"silence\" width=\"6\" height=\"6\" "
            "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
            "<rect width=\"6\" height=\"6\" fill=\"#edf2f7\"/>"
            "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"" +
            std::string(SilenceColour) +
            "\" stroke-width=\"2\"/></pattern></defs>\n"
            "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
        drawTitle();
        drawLanes();
        drawRepeats();
        drawSilence();
        drawWaveform();
        drawDcOffset();
        drawBlocks();
        drawMarkersAndTexts();
        drawClicks();
        drawAxis();
        drawLegend();
        out_ += "</svg>\n";
        return std::move(out_);
    }

  private:
    // Without any time everything stands at the left edge, and nothing is divided by zero.
    double x(double seconds) const {
        const double total = timeline_.total();
        return PictureLeft + (total > 0.0 ? seconds / total * PlotWidth : 0.0);
    }
    double laneTop(unsigned lane) const {
        return PictureTop + static_cast<double>(lane) * (LaneHeight + LaneGap);
    }
    // There is at least one lane, so `lanes_ - 1` does not wrap around.
    double lanesBottom() const { return laneTop(lanes_ - 1) + LaneHeight; }
    // The y of a sample's value in a lane: full scale 2 pixels within its edges.
    double y(unsigned lane, double value) const {
        const double half = LaneHeight / 2.0;
        // SVG's y grows downwards, hence the minus: a value of 1 stands 2 pixels below the lane's
        // top, 0 in its middle. Values past full scale are held at the edge and do not run into
        // the next lane.
        return laneTop(lane) + half - std::clamp(value, -1.0, 1.0) * (half - 2.0);
    }
    std::string laneName(unsigned lane) const {
        return lanes_ == 1 ? "mono" : lane == 0 ? "left" : "right";
    }
    // Opens a mark: a group of `kind` with its title.
    void openMark(const char* kind, const std::string& title) {
        // The title must be ready for XML, and the caller closes the group with "</g>".
        out_ += std::string("<g class=\"") + kind + "\"><title>" + title + "</title>";
    }
    void label(double atX, double atY, const char* colour, const std::string& text,
               const char* anchor = "start") {
        out_ += "<text x=\"" + number(atX) + "\" y=\"" + number(atY) + "\" fill=\"" + colour +
                "\" text-anchor=\"" + anchor + "\">" + text + "</text>";
    }
    // `more` holds further attributes and must begin with a space.
    void line(double x1, double y1, double x2, double y2, const char* colour,
              const char* more = "") {
        out_ += "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
                "\" y2=\"" + number(y2) + "\" stroke=\"" + colour + "\"" + more + "/>";
    }

    void drawTitle() {
        std::string summary = lanes_ == 1 ? "mono" : "stereo";
        // The total counts each silence once and a repeated part once, however often it plays.
        summary += ", " + formatNumber("%.3f Hz", facts_.rate) + ", " +
                   formatNumber("%.3f s", timeline_.total()) + " in file order";
        out_ += "<text x=\"" + number(PictureLeft) + "\" y=\"" + number(TitleRow) +
                "\" font-size=\"13\" font-weight=\"bold\">" + xmlText(facts_.name) +
                "</text><text x=\"" + number(PictureLeft + PlotWidth) + "\" y=\"" +
                number(TitleRow) + "\" text-anchor=\"end\" fill=\"#4a5568\">" + summary +
                "</text>\n";
    }

    void drawLanes() {
        for (unsigned lane = 0; lane < lanes_; ++lane) {
            const double top = laneTop(lane);
            out_ += "<g class=\"lane\"><title>" + laneName(lane) + "</title><rect x=\"" +
                    number(PictureLeft) + "\" y=\"" + number(top) + "\" width=\"" +
                    number(PlotWidth) + "\" height=\"" + number(LaneHeight) +
                    "\" fill=\"#f7fafc\" stroke=\"#e2e8f0\"/>";
            line(PictureLeft, y(lane, 0.0), PictureLeft + PlotWidth, y(lane, 0.0), CentreColour);
            label(PictureLeft - 6.0, top + LaneHeight / 2.0 + 4.0, "#4a5568", laneName(lane),
                  "end");
            out_ += "</g>\n";
        }
    }

    // Each repeated part, shaded from its start to its end (the end of the sound for one
    // whose end never comes), with how often it plays.
    void drawRepeats() {
        // The starts still open, as indices of marks: the index gives both the mark's value and
        // its time.
        std::vector<std::size_t> unended;
        auto shade = [&](std::size_t start, double endSeconds) {
            const StructureMark& mark = facts_.marks[start];
            const std::uint32_t plays = playsOfRepeat(mark.value);
            const std::string times =
                plays == 0 ? "\xE2\x88\x9E" : "\xC3\x97" + std::to_string(plays);
            const double from = x(timeline_.markSeconds(start));
            const double to = x(endSeconds);
            openMark("repeat", plays == 0 ? "repeated part, without end"
                                          : "repeated part, plays " + std::to_string(plays) +
                                                (plays == 1 ? " time" : " times"));
            // A width below zero is an error in SVG, so it is held at zero.
            out_ += "<rect x=\"" + number(from) + "\" y=\"" + number(PictureTop) + "\" width=\"" +
                    number(std::max(to - from, 0.0)) + "\" height=\"" +
                    number(lanesBottom() - PictureTop) + "\" fill=\"" + RepeatColour +
                    "\" fill-opacity=\"0.14\" stroke=\"" + RepeatColour +
                    "\" stroke-opacity=\"0.5\"/>";
            label(from + 3.0, PictureTop + 13.0, RepeatColour, times);
            out_ += "</g>\n";
        };
        // Pairs starts and ends from the inside out, as edgeFramesOf does. The shading is
        // translucent, so a nested part shows darker than the one around it.
        for (std::size_t n = 0; n < facts_.marks.size(); ++n) {
            const StructureMark& mark = facts_.marks[n];
            if (mark.kind == StructureMark::Kind::RepeatStart) {
                unended.push_back(n);
            } else if (mark.kind == StructureMark::Kind::RepeatEnd && !unended.empty()) {
                shade(unended.back(), timeline_.markSeconds(n));
                unended.pop_back();
            }
        }
        for (const std::size_t start : unended) {
            shade(start, timeline_.total());
        }
    }
    void drawSilence() {
        for (std::size_t n = 0; n < facts_.marks.size(); ++n) {
            const StructureMark& mark = facts_.marks[n];
            // The same test as in PictureTimeline's constructor: a silence that takes no time
            // there gets no rectangle here.
            if (mark.kind != StructureMark::Kind::Silence || mark.silenceRate <= 0.0) {
                continue;
            }
            const double seconds = static_cast<double>(mark.silenceSamples) / mark.silenceRate;
            const double from = x(timeline_.markSeconds(n));
            const double width = x(timeline_.markSeconds(n) + seconds) - from;
            const std::string duration = formatNumber("%.3f s", seconds);
            openMark("silence", "silence, " + duration);
            out_ += "<rect x=\"" + number(from) + "\" y=\"" + number(PictureTop) + "\" width=\"" +
                    number(width) + "\" height=\"" + number(lanesBottom() - PictureTop) +
                    "\" fill=\"url(#silence)\" fill-opacity=\"0.8\"/>";
            // The length is written where it fits: "0.500 s" has 7 characters and needs 7 * 6.5 +
            // 4 = 49.5 pixels.
            if (width >= static_cast<double>(duration.size()) * CharacterWidth + 4.0) {
                label(from + width / 2.0, lanesBottom() - 6.0, "#4a5568", duration, "middle");
            }
            out_ += "</g>\n";
        }
    }

    // Each column from its lowest sample to its highest, and a line through the columns'
    // means.
    void drawWaveform() {
        const Waveform& wave = facts_.waveform;
        // The levels lie interleaved by the channels that the waveform holds, which may be fewer
        // than the lanes; a lane without a channel stays empty.
        const unsigned held = std::clamp(wave.channels, 1u, 2u);
        for (unsigned lane = 0; lane < lanes_ && lane < held; ++lane) {
            std::string columns;
            std::string means;
            bool meanGoes = false;
            for (std::size_t column = 0; column < wave.columns; ++column) {
                const std::size_t at = column * held + lane;
                // A gap ends the line of means, and the next column with sound begins a new one,
                // so no line is drawn across a silence.
                if (at >= wave.levels.size() || !wave.levels[at].any) {
                    meanGoes = false;
                    continue;
                }
                const ColumnLevels& levels = wave.levels[at];
                // The middle of the column: with columns one pixel wide, the stroke covers its own
                // pixel and not half of two.
                const double atX = PictureLeft + (static_cast<double>(column) + 0.5) * PlotWidth /
                                                     static_cast<double>(wave.columns);
                double top = y(lane, levels.highest);
                double bottom = y(lane, levels.lowest);
                // Equal samples would give a path of no length, which does not show; it is widened
                // to one pixel around its middle.
                if (bottom - top < 1.0) {
                    const double middle = (top + bottom) / 2.0;
                    top = middle - 0.5;
                    bottom = middle + 0.5;
                }
                columns += "M" + number(atX) + " " + number(top) + "V" + number(bottom);
                means += (meanGoes ? "L" : "M") + number(atX) + " " + number(y(lane, levels.mean));
                meanGoes = true;
            }
            openMark("wave", laneName(lane) + ": the lowest to the highest sample of each column");
            if (!columns.empty()) {
                out_ += "<path d=\"" + columns + "\" stroke=\"" + WaveColour +
                        "\" stroke-width=\"1\" fill=\"none\"/><path d=\"" + means + "\" stroke=\"" +
                        MeanColour +
                        "\" stroke-width=\"0.6\" stroke-opacity=\"0.6\" fill=\"none\"/>";
            }
            out_ += "</g>\n";
        }
    }

    unsigned levelBits() const { return facts_.bits == 8 ? 8 : 16; }

    // Draws each lane's mean as a dashed line, with its value in the margin on the right. A mean
    // of 0.01 reads "DC +1" in 8 bits and "DC +328" in 16.
    void drawDcOffset() {
        for (unsigned lane = 0; lane < lanes_; ++lane) {
            const double mean = facts_.waveform.mean[lane];
            const std::string value = "DC " + levelsOf(mean, levelBits());
            openMark("dc", laneName(lane) + ": the mean of the sound, " + value + " levels of " +
                               std::to_string(levelBits()) + " bits");
            line(PictureLeft, y(lane, mean), PictureLeft + PlotWidth, y(lane, mean), DcColour,
                 " stroke-dasharray=\"6 3\" stroke-width=\"1\"");
            label(PictureLeft + PlotWidth + 2.0, y(lane, mean) + 4.0, DcColour, value);
            out_ += "</g>\n";
        }
    }

    void drawBlocks() {
        const BlockStarts& blocks = facts_.blocks;
        // More than one a few pixels apart would hide the waveform: those are ticks above
        // the lanes.
        const bool dense = static_cast<double>(blocks.kept().size()) > PlotWidth / DenseBlockPixels;
        const double bottom = dense ? PictureTop : lanesBottom();
        LabelRow row;
        for (const BlockStart& start : blocks.kept()) {
            // Placed by its frame: a block whose sound follows a silence stands after that
            // silence.
            const double atX = x(timeline_.frameSeconds(start.position));
            const std::string index = std::to_string(start.index);
            openMark("block", "block " + index + " at offset " + std::to_string(start.offset) +
                                  ": sound from sample " + std::to_string(start.position));
            line(atX, BlockRow + 3.0, atX, bottom, BlockColour, " stroke-width=\"0.6\"");
            if (row.takes(atX, index.size())) {
                label(atX + 2.0, BlockRow, BlockColour, index);
            }
            out_ += "</g>\n";
        }
    }

    void drawMarkersAndTexts() {
        // Each kind has a row of its own, so a marker's label never crowds out a text's.
        LabelRow markers;
        LabelRow texts;
        for (std::size_t n = 0; n < facts_.marks.size(); ++n) {
            const StructureMark& mark = facts_.marks[n];
            // Taken by the mark's index and not by its frame: a marker just before a silence
            // shares its frame with the sound after it, and would otherwise be drawn on the far
            // side.
            const double atX = x(timeline_.markSeconds(n));
            if (mark.kind == StructureMark::Kind::Marker) {
                const std::string value = std::to_string(mark.value);
                openMark("marker",
                         "marker " + value + " at sample " + std::to_string(mark.position));
                line(atX, MarkerRow + 3.0, atX, lanesBottom(), MarkerColour,
                     " stroke-width=\"1.2\"");
                if (markers.takes(atX, value.size())) {
                    label(atX + 2.0, MarkerRow, MarkerColour, value);
                }
                out_ += "</g>\n";
            } else if (mark.kind == StructureMark::Kind::Text) {
                const std::string whole = xmlText(mark.text);
                // Cut before the markup is escaped: the cut cannot split an entity, and the width
                // counts the characters that are seen.
                const std::string shown = shortened(printableText(mark.text), TextLabelCharacters);
                openMark("text",
                         "text \"" + whole + "\" at sample " + std::to_string(mark.position));
                line(atX, TextRow + 3.0, atX, lanesBottom(), TextColour,
                     " stroke-width=\"0.8\" stroke-dasharray=\"2 2\"");
                if (texts.takes(atX, characterCount(shown))) {
                    label(atX + 2.0, TextRow, TextColour, xmlText(shown));
                }
                out_ += "</g>\n";
            }
        }
    }

    // The value of `frame` in `lane`, when it was read.
    const EdgeSample* edge(std::uint64_t frame) const {
        // The samples rise by frame, as WaveformColumns stored them, so a search by halves finds
        // one. The result is null for a frame that was not picked or whose sound was never read,
        // and callers must test for it.
        const std::vector<EdgeSample>& edges = facts_.waveform.edges;
        const auto found = std::lower_bound(
            edges.begin(), edges.end(), frame,
            [](const EdgeSample& sample, std::uint64_t at) { return sample.frame < at; });
        return found != edges.end() && found->frame == frame ? &*found : nullptr;
    }

    void click(double atX, unsigned lane, float value, const std::string& what) {
        openMark("click", laneName(lane) + ": " + what + ": it clicks");
        out_ += "<circle cx=\"" + number(atX) + "\" cy=\"" + number(y(lane, value)) +
                "\" r=\"3.5\" fill=\"none\" stroke=\"" + ClickColour + "\" stroke-width=\"1.5\"/>";
        out_ += "</g>\n";
    }

    // Where the sound starts or stops far from silence, and a repeated part's end far
    // from its start.
    void drawClicks() {
        // Compares the values at the edges with ClickLevel, lane by lane. A start or stop is
        // measured from zero, a repeated part's seam from its last sample to its first.
        const std::uint64_t frames = facts_.frames;
        if (frames == 0) {
            return;
        }
        const double frameSeconds = 1.0 / (facts_.rate > 0.0 ? facts_.rate : 1.0);
        std::vector<std::uint64_t> starts = {0};
        std::vector<std::uint64_t> stops = {frames - 1};
        for (const StructureMark& mark : facts_.marks) {
            if (mark.kind == StructureMark::Kind::Silence) {
                if (mark.position < frames) {
                    starts.push_back(mark.position);
                }
                if (mark.position > 0 && mark.position <= frames) {
                    stops.push_back(mark.position - 1);
                }
            }
        }
        // Two silences at one position, or one at frame 0, would otherwise draw the same circle
        // twice.
        for (std::vector<std::uint64_t>* frameList : {&starts, &stops}) {
            std::sort(frameList->begin(), frameList->end());
            frameList->erase(std::unique(frameList->begin(), frameList->end()), frameList->end());
        }
        const unsigned bits = levelBits();
        for (unsigned lane = 0; lane < lanes_; ++lane) {
            for (const std::uint64_t frame : starts) {
                if (const EdgeSample* sample = edge(frame);
                    sample != nullptr && std::fabs(sample->values[lane]) >= ClickLevel) {
                    click(x(timeline_.frameSeconds(frame)), lane, sample->values[lane],
                          "the sound starts at " + levelsOf(sample->values[lane], bits) +
                              " levels at sample " + std::to_string(frame));
                }
            }
            for (const std::uint64_t frame : stops) {
                if (const EdgeSample* sample = edge(frame);
                    sample != nullptr && std::fabs(sample->values[lane]) >= ClickLevel) {
                    // The end of the frame, reckoned from its own start. The time of the following
                    // frame would lie behind the silence, far from where the sound stops.
                    click(x(timeline_.frameSeconds(frame) + frameSeconds), lane,
                          sample->values[lane],
                          "the sound stops at " + levelsOf(sample->values[lane], bits) +
                              " levels after sample " + std::to_string(frame));
                }
            }
            // The seam of a part from `start` up to frame `end`, which stands at `seconds`.
            auto seam = [&](const StructureMark& start, std::uint64_t end, double seconds) {
                const EdgeSample* first = edge(start.position);
                // An empty part has no last frame; the test also keeps `end - 1` from wrapping
                // around.
                const EdgeSample* last = end > start.position ? edge(end - 1) : nullptr;
                if (first == nullptr || last == nullptr) {
                    return;
                }
                // The step heard when the part begins again: from a last sample of -0.3 to a first
                // of 0.2 it is 0.5, "+64" levels in 8 bits. The circle stands at the last sample's
                // level.
                const float jump = first->values[lane] - last->values[lane];
                if (std::fabs(jump) >= ClickLevel) {
                    click(x(seconds), lane, last->values[lane],
                          "the repeated part's end jumps by " + levelsOf(jump, bits) +
                              " levels to its start at sample " + std::to_string(start.position));
                }
            };
            // Made anew for each lane, as pairing uses the stack up.
            std::vector<std::size_t> unended;
            for (std::size_t n = 0; n < facts_.marks.size(); ++n) {
                const StructureMark& mark = facts_.marks[n];
                if (mark.kind == StructureMark::Kind::RepeatStart) {
                    unended.push_back(n);
                } else if (mark.kind == StructureMark::Kind::RepeatEnd && !unended.empty()) {
                    seam(facts_.marks[unended.back()], mark.position, timeline_.markSeconds(n));
                    unended.pop_back();
                }
            }
            // A part whose end never comes repeats from the end of the sound.
            for (const std::size_t start : unended) {
                seam(facts_.marks[start], frames, timeline_.total());
            }
        }
    }

    void drawAxis() {
        const double total = timeline_.total();
        const double step = tickStep(total);
        // As many decimals as the step needs: none for 2, one for 0.5, two for 0.05. The small
        // term keeps a logarithm that rounds just above a whole number, as it may for 0.1, from
        // adding a decimal.
        const int decimals =
            step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
        const double bottom = lanesBottom();
        line(PictureLeft, bottom, PictureLeft + PlotWidth, bottom, "#4a5568");
        out_ += "\n";
        // Ticks by their count, so that no sum of steps drifts past the end.
        const auto ticks = static_cast<long long>(std::floor(total / step + 1e-9));
        // The step is at least a tenth of the total, so there are at most eleven ticks. The 1e-9
        // above keeps the last one when the quotient falls just short of a whole number; a total
        // of zero gives a single tick at 0.
        for (long long n = 0; n <= ticks; ++n) {
            const double seconds = static_cast<double>(n) * step;
            char text[64];
            std::snprintf(text, sizeof text, "%.*f s", decimals, seconds);
            openMark("tick", text);
            line(x(seconds), bottom, x(seconds), bottom + 5.0, "#4a5568");
            label(x(seconds), bottom + AxisLabelDrop, "#4a5568", text, "middle");
            out_ += "</g>\n";
        }
    }

    void drawLegend() {
        const double atY = lanesBottom() + LegendDrop;
        std::string blocks = "| sound block";
        // Above 1, the list was thinned: the lines drawn are a part of the blocks, and the legend
        // says which and of how many.
        if (facts_.blocks.stride() > 1) {
            blocks += " (every " + std::to_string(facts_.blocks.stride()) + "th of " +
                      std::to_string(facts_.blocks.seen()) + ")";
        }
        const std::pair<const char*, std::string> entries[] = {
            {WaveColour, "waveform"},
            {BlockColour, blocks},
            {MarkerColour, "| marker"},
            {TextColour, "| text"},
            {RepeatColour, "\xC3\x97N plays, \xE2\x88\x9E without end"},
            {"#4a5568", "silence (hatched)"},
            {DcColour, "DC: the mean, in levels of " + std::to_string(levelBits()) + " bits"},
            {ClickColour, "\xE2\x97\x8B clicks"},
        };
        double atX = PictureLeft;
        for (const auto& [colour, text] : entries) {
            label(atX, atY, colour, text);
            // The entries are set side by side by their estimated width; characters are counted,
            // not bytes, as some signs take several.
            atX += static_cast<double>(characterCount(text)) * CharacterWidth + 16.0;
        }
        out_ += "\n";
    }

    const PictureFacts& facts_;
    PictureTimeline timeline_;
    unsigned lanes_;
    std::string out_;
};

}  // namespace

std::string pictureSvg(const PictureFacts& facts) {
    // The writer lives for this call alone, so its reference to the facts stays valid.
    return PictureWriter(facts).draw();
}

}  // namespace voxthin
