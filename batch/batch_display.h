#pragma once
// What the batch converter shows while it converts, and its answers to the prompt and
// the keyboard of the full-screen program.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "convert/conversion_ui.h"

namespace voxthin {

class RunProgress;

// Tells the run's progress line, when there is one, how far the file has been read.
class BatchDisplay final : public ConversionDisplay {
  public:
    BatchDisplay(RunProgress* progress, std::size_t file) : progress_(progress), file_(file) {}

    void showSourceRate(std::int32_t) override {}
    void showFileSize(std::int32_t) override {}
    void showCompleted(std::int32_t count) override;

  private:
    RunProgress* progress_;
    std::size_t file_;
};

// The batch converter has no keyboard: a termination signal that has arrived stops it.
class SignalPoll final : public EscapePoll {
  public:
    explicit SignalPoll(const std::atomic<int>* flag) : flag_(flag) {}
    ConversionKeys pollKeys(std::int32_t) override {
        return flag_ != nullptr && *flag_ != 0 ? ConversionKeys::Stop : ConversionKeys::None;
    }

  private:
    const std::atomic<int>* flag_;
};

}  // namespace voxthin
