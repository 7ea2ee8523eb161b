#pragma once
// Measuring tones, for the tests, the benchmarks and the pictures: the level of a tone by
// a discrete Fourier transform under a window, written here on its own, apart from the
// conversion it measures.
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace voxthin::measure {

// The 4-term Blackman-Harris window at n of `length`: its side lobes lie 92 dB down, so
// one tone hides no other more than 92 dB below it.
inline double blackmanHarris(std::size_t n, std::size_t length) {
    const double x = 2.0 * M_PI * static_cast<double>(n) / static_cast<double>(length - 1);
    return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) -
           0.01168 * std::cos(3.0 * x);
}

// The amplitude (1.0: full scale) of the tone at `frequency` Hz in `samples` taken at
// `rate`, read at that one frequency of the windowed transform.
inline double toneAmplitude(const std::vector<double>& samples, double rate, double frequency) {
    const std::size_t length = samples.size();
    if (length < 2) {
        return 0.0;
    }
    std::complex<double> sum = 0.0;
    double windowSum = 0.0;
    const double step = 2.0 * M_PI * frequency / rate;
    for (std::size_t n = 0; n < length; ++n) {
        const double w = blackmanHarris(n, length);
        const double phase = step * static_cast<double>(n);
        sum += w * samples[n] * std::complex<double>(std::cos(phase), -std::sin(phase));
        windowSum += w;
    }
    return 2.0 * std::abs(sum) / windowSum;
}

// The same in dB relative to full scale; -400 for nothing at all.
inline double toneLevelDb(const std::vector<double>& samples, double rate, double frequency) {
    const double amplitude = toneAmplitude(samples, rate, frequency);
    return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -400.0;
}

// Unsigned 8-bit samples (silence at 128) scaled to full scale at -1 and 1.
inline std::vector<double> fromUnsigned8(const std::vector<unsigned char>& bytes) {
    std::vector<double> samples(bytes.size());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        samples[n] = (static_cast<double>(bytes[n]) - 128.0) / 128.0;
    }
    return samples;
}

// Where a tone of `frequency` Hz lands after sampling at `rate`: folded into 0 to rate / 2.
inline double foldedFrequency(double frequency, double rate) {
    double folded = std::fmod(frequency, rate);
    if (folded > rate / 2.0) {
        folded = rate - folded;
    }
    return folded;
}

}  // namespace voxthin::measure
