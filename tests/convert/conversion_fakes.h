#pragma once
// Stand-ins for the screen, the keyboard and failing files, recording
// what the conversion asked of them.
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "convert/conversion_ui.h"
#include "convert/sample_io.h"
#include "tests/memory_samples.h"

namespace voxthin::testing {

constexpr int EscapeKey = 27;
// Stands for a stop (a termination signal) among the keys.
constexpr int StopKey = -1;

class RecordingDisplay final : public ConversionDisplay {
  public:
    void showSourceRate(std::int32_t rate) override { sourceRates.push_back(rate); }
    void showFileSize(std::int32_t size) override { fileSizes.push_back(size); }
    void showCompleted(std::int32_t count) override { completed.push_back(count); }

    std::vector<std::int32_t> sourceRates;
    std::vector<std::int32_t> fileSizes;
    std::vector<std::int32_t> completed;
};

// Keys arrive between polls: before poll k, the keys of arrivals[k] join the queue.
// Each poll then takes keys as a keyboard read would, at most as many as allowed.
using KeyArrivals = std::vector<std::vector<int>>;

class ScriptedKeys final : public EscapePoll {
  public:
    explicit ScriptedKeys(KeyArrivals arrivals = {}) : arrivals_(std::move(arrivals)) {}
    ConversionKeys pollKeys(std::int32_t keysAtMost) override {
        if (polls.size() < arrivals_.size()) {
            const auto& arriving = arrivals_[polls.size()];
            waiting.insert(waiting.end(), arriving.begin(), arriving.end());
        }
        polls.push_back(keysAtMost);
        for (std::int32_t taken = 0; taken < keysAtMost && !waiting.empty(); ++taken) {
            const int key = waiting.front();
            waiting.pop_front();
            if (key == EscapeKey) {
                return ConversionKeys::Escape;
            }
            if (key == StopKey) {
                return ConversionKeys::Stop;
            }
        }
        return ConversionKeys::None;
    }

    std::vector<std::int32_t> polls;  // the limit given to each poll
    std::deque<int> waiting;

  private:
    KeyArrivals arrivals_;
};

// Records the length of every read and passes it on.
class RecordingReader final : public SampleReader {
  public:
    explicit RecordingReader(SampleReader& inner) : inner_(inner) {}
    bool read(std::uint8_t* buffer, std::size_t length) override {
        lengths.push_back(length);
        return inner_.read(buffer, length);
    }
    std::vector<std::size_t> lengths;

  private:
    SampleReader& inner_;
};

// Keeps what it is given, and fails (keeping nothing) from write number `failingWrite`
// on, counted from 1; 0 never fails.
class RecordingWriter final : public SampleWriter {
  public:
    explicit RecordingWriter(std::size_t failingWrite = 0) : failingWrite_(failingWrite) {}
    bool write(const std::uint8_t* data, std::size_t length) override {
        lengths.push_back(length);
        if (failingWrite_ != 0 && lengths.size() >= failingWrite_) {
            return false;
        }
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    std::vector<std::size_t> lengths;
    std::vector<std::uint8_t> bytes;

  private:
    std::size_t failingWrite_;
};

}  // namespace voxthin::testing
