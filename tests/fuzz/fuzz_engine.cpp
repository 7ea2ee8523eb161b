// The engine on any source, any step a pair of rates can give and an ESC at any chunk:
// no index leaves its chunk, every kept byte is the byte at its position, the counts
// advance by whole chunks, and an abort keeps exactly the chunks finished before.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "convert/resample_engine.h"
#include "tests/fuzz/fuzz_require.h"
#include "tests/memory_samples.h"

namespace {

using voxthin::fuzzing::require;

class QuietDisplay final : public voxthin::ConversionDisplay {
  public:
    void showSourceRate(std::int32_t) override {}
    void showFileSize(std::int32_t) override {}
    void showCompleted(std::int32_t count) override { shown.push_back(count); }
    std::vector<std::int32_t> shown;
};

// ESC at the `chunk`-th poll (1-based), never when 0.
class EscapeAtChunk final : public voxthin::EscapePoll {
  public:
    explicit EscapeAtChunk(int chunk) : chunk_(chunk) {}
    voxthin::ConversionKeys pollKeys(std::int32_t keysAtMost) override {
        require(keysAtMost > 0);
        return ++polls_ == chunk_ ? voxthin::ConversionKeys::Escape : voxthin::ConversionKeys::None;
    }

  private:
    int chunk_;
    int polls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) {
        return 0;
    }
    // The step: from the smallest a pair of rates gives (3906.25 / 21276.596) to the
    // largest (1000000 / 3937.0078).
    std::uint32_t bits = 0;
    std::memcpy(&bits, data, sizeof bits);
    const float unit = static_cast<float>(bits & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
    const float step = 0.18359375f + unit * (254.0f - 0.18359375f);
    const int escapeChunk = data[4] % 8;
    // Sources up to a few chunks: the rest of the input, repeated to a chosen length.
    const std::size_t length = (static_cast<std::size_t>(data[5]) * 97) % 20000;
    std::vector<std::uint8_t> samples(length);
    for (std::size_t i = 0; i < length; ++i) {
        samples[i] = size > 6 ? data[6 + i % (size - 6)] : 0;
    }

    voxthin::ConversionJob job;
    job.stepRatio = step;
    job.sourceSize = static_cast<std::int32_t>(32 + length);
    job.bytesCompleted = 32;
    voxthin::MemorySampleReader reader(samples);
    voxthin::MemorySampleWriter writer;
    QuietDisplay display;
    EscapeAtChunk keys(escapeChunk);
    const voxthin::EngineOutcome outcome =
        voxthin::resampleChunks(job, reader, writer, display, keys);
    require(outcome != voxthin::EngineOutcome::Failed);

    // The same by the plain rule, chunk by chunk, up to the chunk of the ESC.
    std::vector<std::uint8_t> expected;
    std::size_t finishedChunks = 0;
    std::int32_t completed = 32;
    bool aborted = false;
    for (std::size_t start = 0; start < length || start == 0;) {
        const std::size_t n = length - start < 4096 ? length - start : 4096;
        std::vector<std::uint8_t> kept;
        for (float x = 1.0f; x <= static_cast<float>(n); x = x + step) {
            const auto index = static_cast<std::size_t>(std::floor(x));
            require(index >= 1 && index <= n);
            kept.push_back(samples[start + index - 1]);
        }
        if (!kept.empty() && static_cast<int>(++finishedChunks) == escapeChunk) {
            aborted = true;
            break;
        }
        expected.insert(expected.end(), kept.begin(), kept.end());
        completed += static_cast<std::int32_t>(n);
        start += n;
        if (n < 4096) {
            break;
        }
    }
    require((outcome == voxthin::EngineOutcome::Aborted) == aborted);
    require(job.aborted == (aborted ? 1 : 0));
    require(writer.bytes() == expected);
    require(job.bytesCompleted == completed);
    for (std::size_t i = 1; i < display.shown.size(); ++i) {
        require(display.shown[i] - display.shown[i - 1] == 4096);
    }
    return 0;
}
