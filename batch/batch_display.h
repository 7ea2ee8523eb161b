#pragma once
// What the batch converter shows while it converts: nothing, or a progress bar on a
// terminal, redrawn only when the percentage changes.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/conversion_ui.h"

namespace voxthin {

class BatchDisplay final : public ConversionDisplay {
  public:
    BatchDisplay(std::FILE* out, bool progressBar, std::string label)
        : out_(out), progressBar_(progressBar), label_(std::move(label)) {}
    ~BatchDisplay() override { clear(); }

    void showSourceRate(std::int32_t) override {}
    void showFileSize(std::int32_t size) override { size_ = size; }
    void showCompleted(std::int32_t count) override;
    // Removes the bar, so that the next line starts on a clean row.
    void clear();

  private:
    std::FILE* out_;
    bool progressBar_;
    std::string label_;
    std::int32_t size_ = 0;
    int shownPercent_ = -1;
};

class FixedRate final : public RatePrompt {
  public:
    explicit FixedRate(std::int32_t rate) : rate_(static_cast<float>(rate)) {}
    float askNewRate() override { return rate_; }

  private:
    float rate_;
};

// The batch converter's ESC: a termination signal that has arrived.
class SignalPoll final : public EscapePoll {
  public:
    explicit SignalPoll(const volatile std::sig_atomic_t* flag) : flag_(flag) {}
    bool escapePressed(std::int32_t) override { return flag_ != nullptr && *flag_ != 0; }

  private:
    const volatile std::sig_atomic_t* flag_;
};

}  // namespace voxthin
