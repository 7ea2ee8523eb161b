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

// The batch converter has no keyboard: a termination signal that has arrived stops it.
class SignalPoll final : public EscapePoll {
  public:
    explicit SignalPoll(const volatile std::sig_atomic_t* flag) : flag_(flag) {}
    ConversionKeys pollKeys(std::int32_t) override {
        return flag_ != nullptr && *flag_ != 0 ? ConversionKeys::Stop : ConversionKeys::None;
    }

  private:
    const volatile std::sig_atomic_t* flag_;
};

}  // namespace voxthin
