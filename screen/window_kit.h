#pragma once
// The text-window kit: framed windows with a shadow and an opening animation that save
// the cells they cover and put them back when they close, and texts written at cells
// inside a window. Window corners are 1-based screen columns and rows; every other
// position is a 0-based column and row inside the window's frame (window-relative).
//
// The kit draws on a CellScreen and waits on a TickClock; the field editor and the form
// build on the access functions in the second half of the class and read the KeySource.
// The kit holds no state outside its object.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/cell_screen.h"
#include "host/key_source.h"
#include "host/tick_clock.h"

namespace voxthin {

using WindowNumber = std::int16_t;
constexpr WindowNumber MaxWindowNumber = 16;  // windows are numbered 1 to 16

// The window style code, one byte.
namespace WindowStyle {
constexpr std::uint8_t FrameTypeMask = 0x0F;  // 0 none, 1 single, 2 double, 3 and 4 mixed
constexpr std::uint8_t Shadow = 0x10;
constexpr std::uint8_t SeeThroughShadow = 0x20;  // shadowed cells keep their characters
constexpr std::uint8_t GrowingOpen = 0x80;
}  // namespace WindowStyle

constexpr int NoFrame = 0;
constexpr int SingleLineFrame = 1;
constexpr int DoubleLineFrame = 2;

constexpr std::uint8_t ShadowColour = 8;  // dark grey on black

// initWindowKit's answer in its mode variable.
constexpr std::int16_t KitReady = 0;
constexpr std::int16_t KitModeRefused = -1;

// What openWindow leaves in the window number when it refuses.
constexpr WindowNumber WindowNumberUnusable = -1;  // out of range, or that window is open
constexpr WindowNumber CornersOutsideScreen = -2;
constexpr WindowNumber KitNotInitialised = -3;

struct WindowCell {
    int column = 0;
    int row = 0;
};

class WindowKit {
  public:
    // The kit keeps the three references; they must outlive it.
    WindowKit(CellScreen& screen, TickClock& clock, KeySource& keys);

    // Modes 2 to 5 make the kit ready (mode becomes KitReady): the screen's size is
    // taken and every window is marked closed, without drawing anything. Other modes
    // give KitModeRefused and change nothing.
    void initWindowKit(std::int16_t& mode);

    // Opens window `windowNumber` with 1 <= left <= right <= columns and 1 <= top <=
    // bottom <= rows: saves the cells it and its shadow cover, runs the growing
    // animation (one clock tick per step), draws frame, blank interior and shadow in
    // `colour`, writes `title` centred in the top border, and sets the window's text
    // colour to `colour` and its cursor to 0,0. On refusal `windowNumber` receives one
    // of the negative codes above and nothing is drawn.
    void openWindow(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                    std::uint8_t style, std::uint8_t colour, std::string_view title,
                    WindowNumber& windowNumber);
    // The colour for blanking the interior and for field texts.
    void setWindowColour(WindowNumber window, std::uint8_t colour);
    // Blanks the interior in the text colour; the cursor goes to 0,0.
    void clearWindow(WindowNumber window);
    // Writes `text` from column,row in `colour` (0: the window's text colour). A
    // character beyond the right edge continues at column 0 of the next row, and the
    // interior scrolls up by a row when the bottom row is passed; the characters 13, 10
    // and 126 start a new row instead of being written. A start outside the interior
    // writes nothing. The window's cursor does not move.
    void printAt(WindowNumber window, std::int16_t column, std::int16_t row, std::uint8_t colour,
                 std::string_view text);
    // Puts back the cells saved when the window opened; a window that is not open is
    // left alone.
    void closeWindow(WindowNumber window);
    // Sets the window's cursor, where the next field starts. Column 0..width and row
    // 0..height are taken (the column after the last cell is where a cursor may stand
    // after a field's last character); anything else is refused silently.
    void placeCursor(WindowNumber window, std::int16_t column, std::int16_t row);

    // ---- For the field editor and the form; positions are window-relative. ----

    bool isOpen(WindowNumber window) const;
    // The interior's size in cells; 0 for a window that is not open.
    int interiorWidth(WindowNumber window) const;
    int interiorHeight(WindowNumber window) const;
    // The window's text colour; 0 for a window that is not open.
    std::uint8_t textColour(WindowNumber window) const;
    // Where placeCursor (or opening, or clearing) left the window's cursor.
    WindowCell windowCursor(WindowNumber window) const;
    // Writes the bytes as they are, every byte a character (13, 10 and 126 too), in
    // `colour` (0: the text colour), cut at the interior's right edge; no wrapping.
    void writeCells(WindowNumber window, int column, int row, std::uint8_t colour,
                    std::string_view bytes);
    // A frame of `frameType` in `colour` on the interior cells left..right, top..bottom
    // (cut to the interior); the cells inside the frame are not touched.
    void drawFrame(WindowNumber window, int left, int top, int right, int bottom, int frameType,
                   std::uint8_t colour);
    // Shows the text cursor on a window-relative cell (the field editors do; every
    // drawing operation of the kit hides it again).
    void showCursor(WindowNumber window, int column, int row);
    void hideCursor();
    // The window-relative cell under a screen cell (0-based, as mouse events give it),
    // when it lies in the window's interior.
    std::optional<WindowCell> interiorCellAt(WindowNumber window, int screenColumn,
                                             int screenRow) const;

    CellScreen& screen() { return screen_; }
    TickClock& clock() { return clock_; }
    KeySource& keys() { return keys_; }

  private:
    struct Window {
        bool open = false;
        // Outer ring of the window, 0-based screen cells.
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        std::uint8_t style = 0;
        std::uint8_t textColour = 0;
        WindowCell cursor{};
        // The cells under the window and its shadow, by rows of the rectangle
        // left..savedRight, top..savedBottom (cut to the screen).
        int savedRight = 0;
        int savedBottom = 0;
        std::vector<Cell> saved;

        int interiorWidth() const { return right - left - 1 > 0 ? right - left - 1 : 0; }
        int interiorHeight() const { return bottom - top - 1 > 0 ? bottom - top - 1 : 0; }
        bool hasShadow() const { return (style & WindowStyle::Shadow) != 0; }
        bool covers(int column, int row) const;
    };

    Window* openWindowAt(WindowNumber window);
    const Window* openWindowAt(WindowNumber window) const;
    void drawBox(int left, int top, int right, int bottom, int frameType, std::uint8_t colour,
                 bool blankInterior);
    void runGrowingAnimation(const Window& window, std::uint8_t colour);
    void castShadow(const Window& window);
    void writeTitle(const Window& window, std::string_view title);
    void scrollUp(const Window& window);

    CellScreen& screen_;
    TickClock& clock_;
    KeySource& keys_;
    bool initialised_ = false;
    int screenColumns_ = 0;
    int screenRows_ = 0;
    std::array<Window, MaxWindowNumber + 1> windows_{};  // [0] unused
};

}  // namespace voxthin
