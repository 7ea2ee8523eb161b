#pragma once
// Band-limited rate conversion of one channel of float samples, by libsoxr.
#include <cstddef>
#include <string>
#include <vector>

namespace voxthin {

class BandLimitedResampler {
  public:
    // From `inputRate` to `outputRate` samples per second; ok() tells whether libsoxr took
    // the rates.
    BandLimitedResampler(double inputRate, double outputRate);
    ~BandLimitedResampler();
    BandLimitedResampler(const BandLimitedResampler&) = delete;
    BandLimitedResampler& operator=(const BandLimitedResampler&) = delete;

    bool ok() const { return soxr_ != nullptr; }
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

    void* soxr_ = nullptr;  // soxr_t
    double ratio_;
    std::string error_;
};

}  // namespace voxthin
