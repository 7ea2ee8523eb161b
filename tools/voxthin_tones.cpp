// voxthin-tones: sources of known tones for the quality benchmark and the pictures, and
// the levels and spectra of what the converter makes of them.
//
//   voxthin-tones write FORMAT RATE SECONDS FILE FREQUENCY[:AMPLITUDE]...
//       FORMAT voc8 (8-bit voice file, RATE rounded to a time constant), wav8, wav16,
//       wav16s (stereo, both channels alike), wavfloat, flac, aiff. Amplitude 0.45 of
//       full scale unless given. 8 and 16-bit samples are dithered (triangular, seeded).
//   voxthin-tones level FILE FREQUENCY...
//       one line per frequency: the frequency and the tone's level in dB of full scale
//   voxthin-tones svg OUT.svg TITLE LABEL=FILE...
//       the spectra of the files (8-bit voice files at one rate) as one SVG picture
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sound/open_sound_source.h"
#include "tools/memory_byte_source.h"
#include "tools/tone_level.h"
#include "tools/voc_fixture_writer.h"
#include "words/source_words.h"

namespace {

using namespace voxthin;

// At the default amplitude two tones together reach at most 0.9, still below full scale; a third
// can push the sum past it.
struct Tone {
    double frequency = 0.0;
    double amplitude = 0.45;
};

int usage() {
    std::fputs(
        "Usage: voxthin-tones write FORMAT RATE SECONDS FILE FREQUENCY[:AMPLITUDE]...\n"
        "       voxthin-tones level FILE FREQUENCY...\n"
        "       voxthin-tones svg OUT.svg TITLE LABEL=FILE...\n",
        stderr);
    return 2;
}

// Triangular dither from a seeded generator, in steps.
class Dither {
  public:
    // The sum of two even draws is triangular: from -1 up to just under 1 step, with 0 the
    // likeliest.
    double next() { return uniform() + uniform() - 1.0; }

  private:
    double uniform() {
        // Relies on unsigned arithmetic wrapping modulo 2 to the 64th.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the upper 53 bits, as many as a double holds exactly, and the divisor is
        // 2 to the 53rd, so the result lies from 0 to just below 1. The lower bits of such a
        // generator are its least random ones.
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    // A fixed start: every new Dither repeats the same sequence, so equal arguments give equal
    // samples.
    std::uint64_t state_ = 12345;
};

// Every tone starts at phase 0 and the tones are simply added. The sum is not limited here:
// integer formats are clamped later in quantised, while float samples keep values beyond 1.
std::vector<double> synthesise(double rate, double seconds, const std::vector<Tone>& tones) {
    std::vector<double> samples(static_cast<std::size_t>(std::llround(rate * seconds)));
    for (std::size_t n = 0; n < samples.size(); ++n) {
        double value = 0.0;
        for (const Tone& tone : tones) {
            value += tone.amplitude *
                     std::sin(2.0 * M_PI * tone.frequency * static_cast<double>(n) / rate);
        }
        samples[n] = value;
    }
    return samples;
}

int quantised(double value, double steps, double lowest, double highest, Dither& dither) {
    // Adding 0.5 before floor rounds to the nearest step. For 0.45 at 128 steps the level is 57.6:
    // dither of 0.2 gives 58, dither of -0.3 gives 57.
    const double level = std::floor(value * steps + dither.next() + 0.5);
    // Clamped while still a double, because converting a value outside int's range is undefined.
    // Full scale 1.0 at 128 steps would be 128, one above the highest 8-bit level.
    return static_cast<int>(std::clamp(level, lowest, highest));
}

bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool writeSndfile(const std::string& path, int format, int channels, double rate,
                  const std::vector<double>& samples) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(rate));
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        // No handle exists after a failed open, so the null argument asks for the library's error
        // from that open.
        std::fprintf(stderr, "voxthin-tones: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    // libsndfile dithers nothing by itself; integer formats get our dither first.
    const int subtype = format & SF_FORMAT_SUBMASK;
    // 0 marks a format without integer steps, whose samples pass on undithered.
    const double steps = subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_S8 ? 128.0
                         : subtype == SF_FORMAT_PCM_16                              ? 32768.0
                                                                                    : 0.0;
    Dither dither;
    std::vector<double> frames;
    frames.reserve(samples.size() * static_cast<std::size_t>(channels));
    for (double value : samples) {
        // Divided by steps again because sf_writef_double takes fractions of full scale. Dither is
        // drawn once per frame, outside the channel loop, so the channels stay identical.
        const double stored =
            steps > 0.0 ? quantised(value, steps, -steps, steps - 1.0, dither) / steps : value;
        for (int c = 0; c < channels; ++c) {
            frames.push_back(stored);
        }
    }
    const auto count = static_cast<sf_count_t>(samples.size());
    // This call counts frames, not single values, hence samples.size() rather than frames.size().
    const bool written = sf_writef_double(file, frames.data(), count) == count;
    // Closing comes first in the test so that the file is closed even when the write fell short.
    return sf_close(file) == 0 && written;
}

int write(int argc, char** argv) {
    // Program, command, four fixed arguments and at least one tone make seven.
    if (argc < 7) {
        return usage();
    }
    const std::string format = argv[2];
    const double rate = std::atof(argv[3]);
    const double seconds = std::atof(argv[4]);
    const std::string path = argv[5];
    std::vector<Tone> tones;
    for (int at = 6; at < argc; ++at) {
        Tone tone;
        // atof stops at the colon, so "1000:0.2" yields 1000 here and 0.2 below; without a colon
        // the default amplitude stands.
        tone.frequency = std::atof(argv[at]);
        if (const char* colon = std::strchr(argv[at], ':'); colon != nullptr) {
            tone.amplitude = std::atof(colon + 1);
        }
        tones.push_back(tone);
    }
    if (format == "voc8") {
        const TimeConstant tc = nearestTimeConstant(rate);
        // Made at the rate the time constant stands for, not at the one asked for; otherwise each
        // tone would shift in pitch on playback. Time constant 211, for instance, means 22222
        // samples per second.
        const std::vector<double> samples =
            synthesise(static_cast<double>(rateFromTimeConstant(tc)), seconds, tones);
        std::vector<std::uint8_t> bytes(samples.size());
        Dither dither;
        for (std::size_t n = 0; n < samples.size(); ++n) {
            // Signed levels -128 to 127 move to 0 to 255, with silence at 128.
            bytes[n] = static_cast<std::uint8_t>(
                quantised(samples[n], 128.0, -128.0, 127.0, dither) + 128);
        }
        std::vector<std::uint8_t> file = makeVocHeader();
        // The first piece needs a sound block, since it carries the time constant and the later
        // pieces do not. No samples means no pass, which leaves just the header and the
        // terminator.
        for (std::size_t from = 0; from < bytes.size(); from += MaxSamplesInOneBlock) {
            const std::size_t to = std::min(bytes.size(), from + MaxSamplesInOneBlock);
            const std::vector<std::uint8_t> piece(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                                  bytes.begin() + static_cast<std::ptrdiff_t>(to));
            if (from == 0) {
                appendSoundBlock(file, tc, piece);
            } else {
                appendContinuationBlock(file, piece);
            }
        }
        appendTerminator(file);
        return writeBytes(path, file) ? 0 : 1;
    }
    const std::vector<double> samples = synthesise(rate, seconds, tones);
    struct Kind {
        const char* name;
        int format;
        int channels;
    };
    // The name given on the command line selects the libsndfile format and channel count. A new
    // integer subtype also needs its step count in writeSndfile, or it is written without dither.
    const Kind kinds[] = {
        {"wav8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
        {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
        {"wav16s", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
        {"wavfloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1},
        {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1},
    };
    for (const Kind& kind : kinds) {
        if (format == kind.name) {
            return writeSndfile(path, kind.format, kind.channels, rate, samples) ? 0 : 1;
        }
    }
    return usage();
}

// The sound of `path` as mono samples, and its rate.
bool readSound(const std::string& path, std::vector<double>& samples, double& rate) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    // Holds only a pointer into `bytes`, so the vector has to outlive both this source and the
    // sound opened on it.
    MemoryByteSource file(bytes);
    Failure failure;
    const VocSurvey survey = surveyVocFile(file);
    auto sound = openSoundSource(file, survey, failure);
    if (sound == nullptr) {
        std::fprintf(stderr, "voxthin-tones: %s: %s\n", path.c_str(),
                     soundProblemWords(failure).c_str());
        return false;
    }
    rate = sound->rate();
    std::vector<float> piece(65536);
    // Set by each read: only that many values of the buffer are fresh, so the insert goes by count
    // and not by the buffer's size. They are added to `samples` without clearing it, so callers
    // pass an empty vector.
    std::size_t count = 0;
    while (sound->read(piece.data(), piece.size(), count) == SoundSource::Step::Samples) {
        samples.insert(samples.end(), piece.begin(),
                       piece.begin() + static_cast<std::ptrdiff_t>(count));
    }
    return true;
}

int level(int argc, char** argv) {
    if (argc < 4) {
        return usage();
    }
    std::vector<double> samples;
    double rate = 0.0;
    if (!readSound(argv[2], samples, rate)) {
        return 1;
    }
    for (int at = 3; at < argc; ++at) {
        const double frequency = std::atof(argv[at]);
        std::printf("%.3f %.3f\n", frequency, measure::toneLevelDb(samples, rate, frequency));
    }
    return 0;
}

// In-place radix-2 transform; the length is a power of two.
void transform(std::vector<std::complex<double>>& values) {
    const std::size_t length = values.size();
    // j counts along with i but with its bits mirrored, the carry running from the top bit down:
    // for length 8, i = 1, 2, 3 gives j = 4, 2, 6.
    for (std::size_t i = 1, j = 0; i < length; ++i) {
        std::size_t bit = length >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        // Each pair comes up twice, once from either side; swapping both times would undo the
        // exchange.
        if (i < j) {
            std::swap(values[i], values[j]);
        }
    }
    for (std::size_t size = 2; size <= length; size <<= 1) {
        // The rotation between neighbouring bins at this size; the minus sign makes it the forward
        // transform.
        const std::complex<double> turn = std::polar(1.0, -2.0 * M_PI / static_cast<double>(size));
        for (std::size_t start = 0; start < length; start += size) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < size / 2; ++k) {
                // Both values are taken before either slot is overwritten, which is what lets the
                // transform work in place.
                const std::complex<double> a = values[start + k];
                const std::complex<double> b = values[start + k + size / 2] * w;
                values[start + k] = a + b;
                values[start + k + size / 2] = a - b;
                w *= turn;
            }
        }
    }
}

// The level in dB of full scale at each bin from 0 to half the rate: the mean power of
// windowed segments of 8192 samples, half overlapping.
std::vector<double> spectrum(const std::vector<double>& samples) {
    constexpr std::size_t Length = 8192;
    std::vector<double> power(Length / 2 + 1, 0.0);
    double windowSum = 0.0;
    for (std::size_t n = 0; n < Length; ++n) {
        windowSum += measure::blackmanHarris(n, Length);
    }
    int segments = 0;
    for (std::size_t start = 0; start + Length <= samples.size(); start += Length / 2) {
        std::vector<std::complex<double>> values(Length);
        for (std::size_t n = 0; n < Length; ++n) {
            values[n] = samples[start + n] * measure::blackmanHarris(n, Length);
        }
        transform(values);
        for (std::size_t bin = 0; bin < power.size(); ++bin) {
            // Dividing by the window's sum undoes its attenuation, and the 2 restores the half of
            // a real tone that falls in the mirrored bins. A tone centred on a bin thus reads as
            // its own amplitude.
            const double amplitude = 2.0 * std::abs(values[bin]) / windowSum;
            power[bin] += amplitude * amplitude;
        }
        ++segments;
    }
    for (double& value : power) {
        // Under 8192 samples there are no segments: the divisor becomes 1 and the lower limit
        // keeps the logarithm finite, so every bin reads -200 dB.
        value = 10.0 * std::log10(std::max(value / std::max(segments, 1), 1e-20));
    }
    return power;
}

int svg(int argc, char** argv) {
    if (argc < 5) {
        return usage();
    }
    const std::string out = argv[2];
    const std::string title = argv[3];
    const char* colours[] = {"#c0392b", "#1f5fa8", "#2e8b57"};
    constexpr double Width = 720, Height = 360, Left = 60, Right = 20, Top = 40, Bottom = 50;
    constexpr double Floor = -110.0;
    const double plotWidth = Width - Left - Right;
    const double plotHeight = Height - Top - Bottom;
    std::string body;
    double nyquist = 0.0;
    for (int at = 4; at < argc; ++at) {
        const std::string word = argv[at];
        // Split at the first '=', so a path may contain one but a label may not.
        const auto equals = word.find('=');
        if (equals == std::string::npos) {
            return usage();
        }
        std::vector<double> samples;
        double rate = 0.0;
        if (!readSound(word.substr(equals + 1), samples, rate)) {
            return 1;
        }
        // Serves the frequency grid after the loop, where the last file's value counts. Curves are
        // spread over the full width by bin, so they match the grid and one another only at equal
        // rates.
        nyquist = rate / 2.0;
        const std::vector<double> levels = spectrum(samples);
        // One point per column of the plot: the loudest bin under it, so no tone is lost.
        std::string points;
        const std::size_t columns = static_cast<std::size_t>(plotWidth);
        for (std::size_t column = 0; column < columns; ++column) {
            // Shares 4096 bins among 640 columns, about 6.4 each: columns 0, 1 and 2 take bins 0
            // to 5, 6 to 11 and 12 to 18. The max leaves every column at least one bin. The
            // topmost bin, at half the rate, is not drawn.
            const std::size_t from = column * (levels.size() - 1) / columns;
            const std::size_t to = std::max(from + 1, (column + 1) * (levels.size() - 1) / columns);
            double loudest = Floor;
            for (std::size_t bin = from; bin < to; ++bin) {
                loudest = std::max(loudest, levels[bin]);
            }
            const double x = Left + static_cast<double>(column);
            // SVG's y grows downwards, so 0 dB lies at the top, y = 40, -55 dB at 175, and the
            // floor at 310. Anything quieter is drawn on the floor.
            const double y = Top + plotHeight * (-std::max(loudest, Floor) / -Floor);
            char point[48];
            std::snprintf(point, sizeof point, "%.1f,%.1f ", x, y);
            points += point;
        }
        // Picks the colour, starting over after the third file, and the legend row, 18 units
        // further down for each file.
        const int index = at - 4;
        char line[256];
        body += "<polyline fill=\"none\" stroke-width=\"1.2\" stroke=\"" +
                std::string(colours[index % 3]) + "\" points=\"" + points + "\"/>\n";
        std::snprintf(line, sizeof line,
                      "<text x=\"%.0f\" y=\"%.0f\" fill=\"%s\" font-size=\"13\">%s</text>\n",
                      Left + plotWidth - 250, Top + 18.0 + 18.0 * index, colours[index % 3],
                      word.substr(0, equals).c_str());
        body += line;
    }
    std::string grid;
    char line[256];
    // Lines at 0, -20 and so on to -100, placed by the same scale as the curves; a change to one
    // must be made to the other.
    for (double db = 0.0; db >= Floor; db -= 20.0) {
        const double y = Top + plotHeight * (db / Floor);
        std::snprintf(
            line, sizeof line,
            "<line x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
            "<text x=\"%.0f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\">%.0f dB</text>\n",
            Left, y, Left + plotWidth, y, Left - 6, y + 4, db);
        grid += line;
    }
    // Drawn only now because nyquist is known once the files are read. At 11111 Hz the lines run
    // from 0 to 11000, with 1000 Hz at about x = 117.6.
    for (double hz = 0.0; hz <= nyquist; hz += 1000.0) {
        const double x = Left + plotWidth * hz / nyquist;
        std::snprintf(
            line, sizeof line,
            "<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#ddd\"/>"
            "<text x=\"%.1f\" y=\"%.0f\" font-size=\"11\" text-anchor=\"middle\">%.0f</text>\n",
            x, Top, x, Top + plotHeight, x, Top + plotHeight + 16, hz);
        grid += line;
    }
    // Opened after every input has been read, so a file that cannot be read leaves an earlier
    // picture as it was.
    std::ofstream file(out, std::ios::trunc);
    // SVG paints in document order: background, grid, frame, then the curves and legend, which
    // therefore lie on top.
    file << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Width << "\" height=\""
         << Height << "\" font-family=\"sans-serif\">\n"
         << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
         << "<text x=\"" << Left << "\" y=\"24\" font-size=\"15\">" << title << "</text>\n"
         << grid << "<text x=\"" << Left + plotWidth / 2 << "\" y=\"" << Height - 10
         << "\" font-size=\"12\" text-anchor=\"middle\">frequency (Hz)</text>\n"
         << "<rect x=\"" << Left << "\" y=\"" << Top << "\" width=\"" << plotWidth << "\" height=\""
         << plotHeight << "\" fill=\"none\" stroke=\"#444\"/>\n"
         << body << "</svg>\n";
    return file ? 0 : 1;
}

}  // namespace

// The commands get argv unshifted, so their own arguments start at index 2. The exit status is 0
// for success, 1 for a file that could not be read or written, and 2 for wrong usage.
int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    if (command == "write") {
        return write(argc, argv);
    }
    if (command == "level") {
        return level(argc, argv);
    }
    if (command == "svg") {
        return svg(argc, argv);
    }
    return usage();
}
