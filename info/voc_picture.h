#pragma once
// The picture of a source's sound that voxthin-info draws, as SVG text: the waveform (the
// lowest and highest sample of each column, a lane for each channel), with where its
// sound blocks begin, its markers, texts, repeated parts and silence, its DC offset and
// the edges that click marked, over a time axis in seconds. Pure: the samples come
// reduced to the columns in one pass (WaveformColumns), and what else the file holds
// from its survey, so that memory stays the same however long the sound is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "voc/voc_survey.h"

namespace voxthin {

// The columns of the waveform, one pixel wide each.
constexpr std::size_t PictureColumns = 1000;
// How far from silence a sound may start or stop, and how far a repeated part's last
// sample may be from its first, before the edge clicks: of full scale, 8 levels of 8-bit
// sound.
constexpr float ClickLevel = 1.0f / 16.0f;

// When the frames and marks of a sound play, in seconds, in file order (a repeated part
// once): its frames at its rate, each silence taking its own time where it stands.
class PictureTimeline {
  public:
    // `marks` in file order, at the frames of sound before each; `frames` of sound at
    // `rate` frames per second.
    PictureTimeline(const std::vector<StructureMark>& marks, std::uint64_t frames, double rate);

    // The whole time: the sound and the silence.
    double total() const { return total_; }
    std::uint64_t frames() const { return frames_; }
    // When `frame` plays: after the silence that stands before it.
    double frameSeconds(std::uint64_t frame) const;
    // When mark `index` of `marks` stands; a silence's, when it begins.
    double markSeconds(std::size_t index) const { return markSeconds_[index]; }
    // The column of `columns` across the whole time that `frame` falls in.
    std::size_t columnOf(std::uint64_t frame, std::size_t columns) const;

  private:
    struct Silence {
        std::uint64_t position = 0;  // the frames of sound before it
        double seconds = 0.0;        // of this silence and every one before it
    };
    std::uint64_t frames_;
    double rate_;
    std::vector<Silence> silences_;
    std::vector<double> markSeconds_;
    double total_ = 0.0;
};

// Where a sound block begins: its place among the file's blocks (as --json counts them,
// from 0), its offset in the file and the frames of sound before it.
struct BlockStart {
    std::uint64_t index = 0;
    std::uint64_t offset = 0;
    std::uint64_t position = 0;
};

// The sound blocks' starts of a file, for the picture: every one up to MostKept, beyond
// that every stride()-th, so that memory stays bounded for a file of any number of
// blocks (a picture of PictureColumns could show no more apart).
class BlockStarts {
  public:
    static constexpr std::size_t MostKept = 2 * PictureColumns;

    void add(const BlockStart& start);
    const std::vector<BlockStart>& kept() const { return kept_; }
    // 1 while every start is kept.
    std::uint64_t stride() const { return stride_; }
    std::uint64_t seen() const { return seen_; }

  private:
    std::vector<BlockStart> kept_;
    std::uint64_t stride_ = 1;
    std::uint64_t seen_ = 0;
};

// The levels of one column of one channel, full scale at -1 and 1.
struct ColumnLevels {
    float lowest = 0.0f;
    float highest = 0.0f;
    float mean = 0.0f;
    bool any = false;  // whether a sample falls in the column
};

// A sample that the click marks look at: its frame, and its value in each channel.
struct EdgeSample {
    std::uint64_t frame = 0;
    float values[2] = {0.0f, 0.0f};
};

// What the picture takes of the samples.
struct Waveform {
    unsigned channels = 1;
    std::size_t columns = PictureColumns;
    std::vector<ColumnLevels> levels;  // [column * channels + channel]
    double mean[2] = {0.0, 0.0};       // of each channel's whole sound
    std::vector<EdgeSample> edges;     // in order of their frames, of those read
};

// The frames whose samples tell whether a sound of `frames` frames with `marks` clicks:
// its first and last, those either side of each silence, and the first and last of each
// repeated part. In order, each once.
std::vector<std::uint64_t> edgeFramesOf(const std::vector<StructureMark>& marks,
                                        std::uint64_t frames);

// Reduces a sound's frames, given in order, to the columns of its timeline in one pass.
class WaveformColumns {
  public:
    // `timeline` outlives this; `channels` 1 or 2; `edgeFrames` in order.
    WaveformColumns(const PictureTimeline& timeline, unsigned channels,
                    std::vector<std::uint64_t> edgeFrames, std::size_t columns = PictureColumns);
    // `count` frames of `channels` samples each, interleaved.
    void add(const float* frames, std::size_t count);
    // The waveform of the frames given.
    Waveform finish() const;

  private:
    struct Sums {
        float lowest = 0.0f;
        float highest = 0.0f;
        double sum = 0.0;
        std::uint64_t count = 0;
    };
    // The first frame past `frame_` that falls in a later column than `column_`.
    std::uint64_t nextColumnStart() const;

    const PictureTimeline& timeline_;
    unsigned channels_;
    std::size_t columns_;
    std::vector<std::uint64_t> edgeFrames_;
    std::size_t nextEdge_ = 0;
    std::vector<EdgeSample> edges_;
    std::vector<Sums> sums_;  // [column * channels + channel]
    double total_[2] = {0.0, 0.0};
    std::uint64_t frame_ = 0;  // the next frame's number
    std::size_t column_ = 0;
    std::uint64_t columnEnd_ = 0;  // the first frame of a later column
};

// What a picture shows.
struct PictureFacts {
    std::string name;       // the file's name, as its title
    double rate = 0.0;      // frames per second
    unsigned channels = 1;  // 1 or 2: one lane each
    // The bits of a sample as the source holds it, in whose levels the DC offset is
    // given: 8, else 16 (also for wider samples and for codings of no fixed width).
    unsigned bits = 8;
    std::uint64_t frames = 0;
    std::vector<StructureMark> marks;
    BlockStarts blocks;
    Waveform waveform;
};

// The picture as a complete SVG document.
std::string pictureSvg(const PictureFacts& facts);

// Where the waveform lies in the picture, in its pixels: the whole time runs from
// PictureLeft across PictureColumns, and each channel's lane, LaneHeight high, from
// PictureTop down, LaneGap apart.
constexpr double PictureLeft = 64.0;
constexpr double PictureTop = 76.0;
constexpr double LaneHeight = 160.0;
constexpr double LaneGap = 10.0;

}  // namespace voxthin
