#pragma once
// Band-limited rate conversion of one channel of float samples, by libsoxr.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace voxthin {

struct SoxrLibrary;

// libsoxr refused a call that it took before: what it said.
class FilterFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Input samples to give one call at the most, at `outputsPerInput` target samples per
// source sample: about 64 KiB of floats go in and come out whatever the ratio, so
// fewer go in where the rate rises.
std::size_t inputPieceSamples(double outputsPerInput);

// Memory that libsoxr's state needs is checked before each call that makes it: libsoxr
// does not check its own allocations. Where the memory is not there, these throw
// std::bad_alloc, as any allocation of the conversion does.
class BandLimitedResampler {
  public:
    // From `inputRate` to `outputRate` samples per second, with the filter that a target of
    // `targetBits` (8 or 16) calls for; ok() tells whether libsoxr could be loaded and took
    // the rates.
    BandLimitedResampler(double inputRate, double outputRate, unsigned targetBits);
    ~BandLimitedResampler();
    BandLimitedResampler(const BandLimitedResampler&) = delete;
    BandLimitedResampler& operator=(const BandLimitedResampler&) = delete;

    bool ok() const { return instance_ != nullptr; }
    // Once not ok(): whether libsoxr could not be loaded, and the loader's words, or
    // libsoxr's own words of why it refused the rates (empty when it gave none).
    bool unloadable() const { return unloadable_; }
    const std::string& error() const { return error_; }

    // Takes all `count` input samples and appends to `output` the samples that are
    // ready; the filter's delay keeps some back until flush().
    void process(const float* input, std::size_t count, std::vector<float>& output);
    // Appends to `output` the samples still held, after the last input.
    void flush(std::vector<float>& output);
    // Ready for a new stream at the same rates, as if just made.
    void clear();

  private:
    void run(const float* input, std::size_t count, std::vector<float>& output);

    const SoxrLibrary* soxr_ = nullptr;
    void* instance_ = nullptr;  // soxr_t
    double ratio_;              // output samples per input sample
    std::size_t piece_;         // input samples given to libsoxr at a time
    bool fresh_ = true;         // made or cleared, and not run since: libsoxr allocates next
    bool unloadable_ = false;
    std::string error_;
};

}  // namespace voxthin
