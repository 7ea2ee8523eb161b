#pragma once
// The program's two windows: MainPanel, which holds the forms, the status lines and the
// message line, and TitleBox with the program's title over its upper left corner.
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/window_kit.h"

namespace voxthin {

constexpr WindowNumber MainPanel = 1;
constexpr WindowNumber TitleBox = 2;

constexpr std::uint8_t WindowColour = 31;     // bright white on blue
constexpr std::uint8_t PanelTextColour = 27;  // bright cyan on blue

// Double line, see-through shadow, growing open; and single line, see-through shadow.
constexpr std::uint8_t MainPanelStyle = 178;
constexpr std::uint8_t TitleBoxStyle = 49;

constexpr std::string_view TitleLine = "Sonoslim V. 1.4";
// The credit lines: the program's name and version ("voxthin 1.4.0"), and what it
// works on. TitleBox leaves 18 cells for the first and 10 for the second.
extern const std::string_view FirstCreditLine;
constexpr std::string_view SecondCreditLine = "8-bit VOC";

// The message line's first text, and the question and notice that may replace it.
constexpr std::string_view EscapeHint = "Press [ESC] to Exit";
constexpr std::string_view KeepFileQuestion = "Keep File? (Y/N)   ";
constexpr std::string_view FileDeletedNotice = "File Deleted.   ";

// A whole number as one blank (a minus sign when negative) and its decimal digits.
std::string formatCount(std::int32_t value);

class ScreenLayout {
  public:
    // The kit must outlive the layout and be initialised before openScreen.
    explicit ScreenLayout(WindowKit& kit) : kit_(kit) {}

    // Opens MainPanel (animated) with its labels, then TitleBox with the title.
    void openScreen();
    // Closes TitleBox, then MainPanel; what the screen showed before openScreen is back.
    // Harmless when the windows are not open.
    void closeScreen();

    // The status lines: a fixed head, then the number as formatCount writes it. Shorter
    // numbers leave the trailing digits of longer ones.
    void showSourceRate(std::int32_t rate);
    void showFileSize(std::int32_t size);
    void showCompleted(std::int32_t count);
    // Writes `text` unchanged over the message line; the rest of the line stays.
    void showMessageLine(std::string_view text);

    WindowKit& kit() { return kit_; }

  private:
    WindowKit& kit_;
};

}  // namespace voxthin
