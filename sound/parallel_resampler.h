#pragma once
// The band-limited conversion of a long stream on two threads: the stream is cut into
// segments of about a million samples, each converted by a libsoxr instance of its own
// with a margin of the neighbouring input either side, and the outputs, trimmed of what
// the margins gave, are joined in order. A segment begins at a whole period of the rate
// ratio (p input samples to q output samples), so each output sample is computed at the
// very time, from the very input, that one instance over the whole stream computes it;
// the margins outlast the filter's reach, so the joined output is that of one instance.
// Where the ratio has no period short enough, one instance converts on the caller's
// thread. Memory stays bounded: a few segments at a time.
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
    ParallelResampler(double inputRate, double outputRate);
    ~ParallelResampler();
    ParallelResampler(const ParallelResampler&) = delete;
    ParallelResampler& operator=(const ParallelResampler&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // True when the stream is converted in segments on worker threads.
    bool segmented() const { return period_ > 0; }

    // As BandLimitedResampler: takes all input, replaces `output` with what is ready.
    void process(const float* input, std::size_t count, std::vector<float>& output);
    void flush(std::vector<float>& output);

    // The input period p and output period q of a ratio, if p is at most `largestPeriod`.
    static bool ratePeriod(double inputRate, double outputRate, std::uint64_t largestPeriod,
                           std::uint64_t& p, std::uint64_t& q);

  private:
    struct Converter;
    void dispatch(bool last);
    void collect(std::vector<float>& output, bool all);

    std::string error_;
    std::uint64_t period_ = 0;        // p: input samples per period; 0 when not segmented
    std::uint64_t outputPeriod_ = 0;  // q
    std::size_t segment_ = 0;         // input samples of a segment's own part
    std::size_t margin_ = 0;          // input samples either side
    std::vector<std::unique_ptr<Converter>> converters_;  // one per segment in flight
    std::size_t nextConverter_ = 0;
    std::unique_ptr<Converter> single_;  // when not segmented
    // The first input sample of the own part of the segment being gathered.
    std::uint64_t nextSegmentStart_ = 0;
    // The input that the segment being gathered shares with the one before it.
    std::vector<float> overlap_;
    std::deque<std::future<void>> inFlight_;
    std::deque<Converter*> inFlightConverters_;  // of the segments in inFlight_, in order
};

}  // namespace voxthin
