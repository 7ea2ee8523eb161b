#pragma once
// The conversion's figures on MainPanel's status lines.
#include "convert/conversion_ui.h"
#include "screen/screen_layout.h"

namespace voxthin {

class PanelDisplay final : public ConversionDisplay {
  public:
    // The layout must outlive the display.
    explicit PanelDisplay(ScreenLayout& layout) : layout_(layout) {}

    void showSourceRate(std::int32_t rate) override { layout_.showSourceRate(rate); }
    void showFileSize(std::int32_t size) override { layout_.showFileSize(size); }
    void showCompleted(std::int32_t count) override { layout_.showCompleted(count); }

  private:
    ScreenLayout& layout_;
};

}  // namespace voxthin
