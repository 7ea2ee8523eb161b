#include "batch/batch_display.h"

namespace voxthin {
namespace {
constexpr int BarWidth = 30;
}

void BatchDisplay::showCompleted(std::int32_t count) {
    if (!progressBar_ || size_ <= 0) {
        return;
    }
    const int percent = static_cast<int>(static_cast<std::int64_t>(count) * 100 / size_);
    if (percent == shownPercent_) {
        return;
    }
    shownPercent_ = percent;
    const int filled = percent * BarWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(BarWidth - filled), '.');
    std::fprintf(out_, "\r%s [%s] %3d%%", label_.c_str(), bar.c_str(), percent);
    std::fflush(out_);
}

void BatchDisplay::clear() {
    if (shownPercent_ >= 0) {
        // Carriage return, then erase to the end of the line.
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
        shownPercent_ = -1;
    }
}

}  // namespace voxthin
