#pragma once
// The band-limited conversion of a long stream, in segments: the stream is cut into
// segments, each converted by a libsoxr instance of its own with a margin of the
// neighbouring input either side, and the outputs, trimmed of what the margins gave, are
// joined in order. A segment begins at a whole period of the rate ratio (p input samples to
// q output samples), so each output sample is computed at the very time, from the very
// input, that one instance over the whole stream computes it; the margins outlast the
// filter's reach, so the joined output is that of one instance, for every length.
// The segments are the same whatever number of threads converts them, so the output does
// not depend on it. Where the ratio has no period short enough, one instance converts on
// the caller's thread.
// Memory stays bounded whatever the ratio and the length: a segment's input and output
// are both within a constant, and a few segments are in flight at a time.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace voxthin {

class ParallelResampler {
  public:
    // `threads`: the threads that the conversion may keep busy, the caller's included (1:
    // every segment is converted on the caller's thread).
    ParallelResampler(double inputRate, double outputRate, unsigned threads);
    ~ParallelResampler();
    ParallelResampler(const ParallelResampler&) = delete;
    ParallelResampler& operator=(const ParallelResampler&) = delete;

    bool ok() const { return ok_; }
    // As BandLimitedResampler's, of the first instance, once not ok().
    bool unloadable() const { return unloadable_; }
    const std::string& error() const { return error_; }
    // True when the stream is converted in segments.
    bool segmented() const { return period_ > 0; }
    // The segments' own part and margin, in input samples (0 when not segmented): for
    // tests, which try the lengths at their edges.
    std::size_t segmentLength() const { return segment_; }
    std::size_t marginLength() const { return margin_; }

    // As BandLimitedResampler: takes all input, replaces `output` with what is ready.
    // Failures of libsoxr throw, as BandLimitedResampler's do.
    void process(const float* input, std::size_t count, std::vector<float>& output);
    void flush(std::vector<float>& output);

    // The input period p and output period q of a ratio, if p is at most `largestPeriod`.
    static bool ratePeriod(double inputRate, double outputRate, std::uint64_t largestPeriod,
                           std::uint64_t& p, std::uint64_t& q);

  private:
    struct Converter;
    struct Pending {
        std::future<void> done;
        Converter* converter;
        bool onWorker;  // false: converted on the caller's thread when collected
    };
    void dispatch(bool last);
    void collect(std::vector<float>& output, bool all);

    bool ok_ = true;
    bool unloadable_ = false;
    std::string error_;
    std::uint64_t period_ = 0;        // p: input samples per period; 0 when not segmented
    std::uint64_t outputPeriod_ = 0;  // q
    std::size_t segment_ = 0;         // input samples of a segment's own part
    std::size_t margin_ = 0;          // input samples either side
    // One per segment in flight, used in turn; as many as the threads, up to a few.
    std::vector<std::unique_ptr<Converter>> converters_;
    std::size_t nextConverter_ = 0;
    std::size_t workersInFlight_ = 0;
    std::unique_ptr<Converter> single_;  // when not segmented
    // The first input sample of the own part of the segment being gathered.
    std::uint64_t nextSegmentStart_ = 0;
    // The input that the segment being gathered shares with the one before it.
    std::vector<float> overlap_;
    std::deque<Pending> inFlight_;
};

}  // namespace voxthin
