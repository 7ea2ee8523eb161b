/*
 * Draws windows directly into a cell screen and keeps, for each open one, the cells it replaced so
 * that closing can put them back. initWindowKit must succeed before openWindow does anything; the
 * other calls find their window through openWindowAt and do nothing, or answer with empty values,
 * when it is closed. openWindow takes screen corners counted from 1, while the later calls use
 * interior cells counted from 0, one cell inside the frame. Saved cells hold what showed at
 * opening, so overlapping windows must be closed last opened first. Drawing hides the cursor, and
 * showCursor has to follow it.
 */
#include "screen/window_kit.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace voxthin {

namespace {

// Frame characters of code page 437 for each frame type.
struct FrameCharacters {
    std::uint8_t topLeft, topRight, top, bottomLeft, bottomRight, bottom, left, right;
};

// The row number is the frame type, and the characters follow the member order of FrameCharacters,
// which is not a walk around the frame.
constexpr FrameCharacters Frames[] = {
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},  // 0: no frame, the ring stays blank
    {218, 191, 196, 192, 217, 196, 179, 179},  // 1: single line
    {201, 187, 205, 200, 188, 205, 186, 186},  // 2: double line
    {214, 183, 196, 211, 189, 196, 186, 186},  // 3: single across, double down
    {213, 184, 205, 212, 190, 205, 179, 179},  // 4: double across, single down
};

// A type without a row in the table gets the single line, so no style value can index past the
// end.
const FrameCharacters& frameOfType(int frameType) {
    if (frameType < 0 || frameType >= static_cast<int>(sizeof(Frames) / sizeof(Frames[0]))) {
        return Frames[SingleLineFrame];
    }
    return Frames[frameType];
}

// One edge of the animation's rectangle, moving towards its final place. It arrives
// only when a step would take it past that place; landing on it exactly does not count.
struct GrowingEdge {
    int position;
    int final;
    int step;  // signed: the direction of growth
    bool arrived = false;

    void advance() {
        if (arrived) {
            return;
        }
        const int next = position + step;
        // From 32 towards 7 in steps of 5 an edge stands on 7 after five steps, but only the
        // sixth, which would reach 2, marks it as arrived.
        if ((step < 0 && next < final) || (step > 0 && next > final)) {
            position = final;
            arrived = true;
        } else {
            position = next;
        }
    }
};

constexpr int AnimationColumnStep = 5;
constexpr int AnimationRowStep = 2;

}  // namespace

// The shadow is an L moved one cell right and down. The cell below the left edge and the one
// beside the top row belong to neither window nor shadow.
bool WindowKit::Window::covers(int column, int row) const {
    if (column >= left && column <= right && row >= top && row <= bottom) {
        return true;
    }
    if (!hasShadow()) {
        return false;
    }
    const bool underBottom = row == bottom + 1 && column >= left + 1 && column <= right + 1;
    const bool besideRight = column == right + 1 && row >= top + 1 && row <= bottom + 1;
    return underBottom || besideRight;
}

WindowKit::WindowKit(CellScreen& screen, TickClock& clock, KeySource& keys)
    : screen_(screen), clock_(clock), keys_(keys) {}

// `mode` carries the request in and the answer out; 2 to 5 are accepted. A refusal leaves the kit
// as it was. Success forgets all windows without restoring what they covered, so open ones should
// be closed before.
void WindowKit::initWindowKit(std::int16_t& mode) {
    if (mode <= 1 || mode > 5) {
        mode = KitModeRefused;
        return;
    }
    screenColumns_ = screen_.columns();
    screenRows_ = screen_.rows();
    for (Window& window : windows_) {
        window = Window{};
    }
    initialised_ = true;
    mode = KitReady;
}

// The range is tested before the table is indexed, so any number may be passed in.
WindowKit::Window* WindowKit::openWindowAt(WindowNumber window) {
    if (window < 1 || window > MaxWindowNumber ||
        !windows_[static_cast<std::size_t>(window)].open) {
        return nullptr;
    }
    return &windows_[static_cast<std::size_t>(window)];
}

const WindowKit::Window* WindowKit::openWindowAt(WindowNumber window) const {
    return const_cast<WindowKit*>(this)->openWindowAt(window);
}

// `windowNumber` comes back unchanged on success and holds a refusal code otherwise. All checks
// come before the first change to the screen, so a refused window leaves no trace.
void WindowKit::openWindow(std::int16_t left, std::int16_t top, std::int16_t right,
                           std::int16_t bottom, std::uint8_t style, std::uint8_t colour,
                           std::string_view title, WindowNumber& windowNumber) {
    if (!initialised_) {
        windowNumber = KitNotInitialised;
        return;
    }
    // Reusing the number of an open window would overwrite its saved cells, and what lay under it
    // could no longer be restored.
    if (windowNumber < 1 || windowNumber > MaxWindowNumber ||
        windows_[static_cast<std::size_t>(windowNumber)].open) {
        windowNumber = WindowNumberUnusable;
        return;
    }
    if (left < 1 || left > right || right > screenColumns_ || top < 1 || top > bottom ||
        bottom > screenRows_) {
        windowNumber = CornersOutsideScreen;
        return;
    }
    hideCursor();
    Window window;
    // From here on corners are zero-based and inclusive: columns 8 to 58 become 7 to 57.
    window.left = left - 1;
    window.top = top - 1;
    window.right = right - 1;
    window.bottom = bottom - 1;
    window.style = style;
    window.textColour = colour;
    // A shadow takes one more column and row, cut at the screen's edge because there is nothing to
    // save beyond it.
    window.savedRight = std::min(window.right + (window.hasShadow() ? 1 : 0), screenColumns_ - 1);
    window.savedBottom = std::min(window.bottom + (window.hasShadow() ? 1 : 0), screenRows_ - 1);
    // Saving has to come before the animation, which already draws over these cells. They are
    // stored row by row, the order in which closeWindow reads them back.
    for (int row = window.top; row <= window.savedBottom; ++row) {
        for (int column = window.left; column <= window.savedRight; ++column) {
            window.saved.push_back(screen_.cell(column, row));
        }
    }

    const int frameType = style & WindowStyle::FrameTypeMask;
    if ((style & WindowStyle::GrowingOpen) != 0) {
        runGrowingAnimation(window, colour);
    }
    drawBox(window.left, window.top, window.right, window.bottom, frameType, colour, true);
    writeTitle(window, title);
    if (window.hasShadow()) {
        castShadow(window);
    }
    // The flag is set before the move, since the local window is given up with it; the table gets
    // its entry only once everything is drawn.
    window.open = true;
    windows_[static_cast<std::size_t>(windowNumber)] = std::move(window);
}

// Grows the box from its centre, one step per clock tick, until all four edges have arrived. A
// window over columns 7 to 57 and rows 7 to 21 starts at column 32, row 14; its rows arrive at the
// fourth step and its columns at the sixth, so opening takes six ticks.
void WindowKit::runGrowingAnimation(const Window& window, std::uint8_t colour) {
    const int width = window.right - window.left + 1;
    const int height = window.bottom - window.top + 1;
    const int centreColumn = window.left + width / 2;
    const int centreRow = window.top + height / 2;
    GrowingEdge left{centreColumn, window.left, -AnimationColumnStep};
    GrowingEdge right{centreColumn, window.right, AnimationColumnStep};
    GrowingEdge top{centreRow, window.top, -AnimationRowStep};
    GrowingEdge bottom{centreRow, window.bottom, AnimationRowStep};
    const int frameType = window.style & WindowStyle::FrameTypeMask;
    do {
        left.advance();
        right.advance();
        top.advance();
        bottom.advance();
        // A narrow or flat window can have both edges on the same line; such a step is not drawn
        // but still takes its tick.
        if (right.position > left.position && bottom.position > top.position) {
            drawBox(left.position, top.position, right.position, bottom.position, frameType, colour,
                    true);
        }
        clock_.waitForNextTick();
    } while (!(left.arrived && right.arrived && top.arrived && bottom.arrived));
}

// The top and bottom rows are tested before the sides, so they own the corners, and a box of a
// single row shows its top edge only. With `blankInterior` false the cells inside keep what they
// show.
void WindowKit::drawBox(int left, int top, int right, int bottom, int frameType,
                        std::uint8_t colour, bool blankInterior) {
    const FrameCharacters& frame = frameOfType(frameType);
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            std::uint8_t character = ' ';
            const bool onTop = row == top;
            const bool onBottom = row == bottom;
            const bool onLeft = column == left;
            const bool onRight = column == right;
            if (onTop) {
                character = onLeft ? frame.topLeft : onRight ? frame.topRight : frame.top;
            } else if (onBottom) {
                character = onLeft ? frame.bottomLeft : onRight ? frame.bottomRight : frame.bottom;
            } else if (onLeft) {
                character = frame.left;
            } else if (onRight) {
                character = frame.right;
            } else if (!blankInterior) {
                continue;
            }
            screen_.setCell(column, row, Cell{character, colour});
        }
    }
}

// The title is cut to leave both corners visible, and an odd spare cell goes to its right: 5
// characters in a width of 20 start 7 cells from the left edge.
void WindowKit::writeTitle(const Window& window, std::string_view title) {
    const int width = window.right - window.left + 1;
    const int room = std::max(width - 2, 0);
    const int length = std::min(static_cast<int>(title.size()), room);
    if (length == 0) {
        return;
    }
    const int start = window.left + (width - length) / 2;
    for (int i = 0; i < length; ++i) {
        screen_.setCell(
            start + i, window.top,
            Cell{static_cast<std::uint8_t>(title[static_cast<std::size_t>(i)]), window.textColour});
    }
}

void WindowKit::castShadow(const Window& window) {
    const bool seeThrough = (window.style & WindowStyle::SeeThroughShadow) != 0;
    const auto shade = [&](int column, int row) {
        if (seeThrough) {
            // Only the colour changes, so the characters under the shadow stay readable.
            screen_.setAttribute(column, row, ShadowColour);
        } else {
            screen_.setCell(column, row, Cell{' ', ShadowColour});
        }
    };
    for (int column = window.left + 1; column <= window.right + 1; ++column) {
        shade(column, window.bottom + 1);
    }
    // This stops at the bottom row because the loop above has already shaded the corner cell.
    for (int row = window.top + 1; row <= window.bottom; ++row) {
        shade(window.right + 1, row);
    }
}

// Cells already on the screen keep their colour until they are written again or clearWindow runs.
void WindowKit::setWindowColour(WindowNumber window, std::uint8_t colour) {
    if (Window* w = openWindowAt(window)) {
        w->textColour = colour;
    }
}

void WindowKit::clearWindow(WindowNumber window) {
    Window* w = openWindowAt(window);
    if (w == nullptr) {
        return;
    }
    hideCursor();
    // The bounds leave out the frame, so border and title survive a clear.
    for (int row = w->top + 1; row < w->bottom; ++row) {
        for (int column = w->left + 1; column < w->right; ++column) {
            screen_.setCell(column, row, Cell{' ', w->textColour});
        }
    }
    w->cursor = WindowCell{};
}

void WindowKit::scrollUp(const Window& window) {
    const int left = window.left + 1;
    const int top = window.top + 1;
    const int width = window.interiorWidth();
    const int height = window.interiorHeight();
    // Rows are copied from the top down, so each is read before it is overwritten. Cells move
    // together with their colours; the freed last row takes the window's own text colour, whatever
    // colour is being printed.
    for (int row = 0; row + 1 < height; ++row) {
        for (int column = 0; column < width; ++column) {
            screen_.setCell(left + column, top + row, screen_.cell(left + column, top + row + 1));
        }
    }
    for (int column = 0; column < width; ++column) {
        screen_.setCell(left + column, top + height - 1, Cell{' ', window.textColour});
    }
}

// Wraps at the right edge and scrolls at the bottom, whereas a start outside the interior prints
// nothing. Colour 0 stands for the window's text colour.
void WindowKit::printAt(WindowNumber window, std::int16_t column, std::int16_t row,
                        std::uint8_t colour, std::string_view text) {
    const Window* w = openWindowAt(window);
    if (w == nullptr || text.empty()) {
        return;
    }
    const int width = w->interiorWidth();
    const int height = w->interiorHeight();
    if (column < 0 || row < 0 || column >= width || row >= height) {
        return;
    }
    hideCursor();
    const std::uint8_t shown = colour != 0 ? colour : w->textColour;
    int x = column;
    int y = row;
    const auto newRow = [&] {
        x = 0;
        if (++y >= height) {
            scrollUp(*w);
            y = height - 1;
        }
    };
    for (char c : text) {
        const auto character = static_cast<std::uint8_t>(c);
        // Characters 13, 10 and 126 each start a new row, so a 13, 10 pair moves down two rows and
        // a tilde cannot be printed.
        if (character == 13 || character == 10 || character == 126) {
            newRow();
            continue;
        }
        // Wrapping waits for the next character, so a text that ends exactly in the last cell of
        // the last row does not scroll.
        if (x >= width) {
            newRow();
        }
        screen_.setCell(w->left + 1 + x, w->top + 1 + y, Cell{character, shown});
        ++x;
    }
}

void WindowKit::closeWindow(WindowNumber window) {
    Window* w = openWindowAt(window);
    if (w == nullptr) {
        return;
    }
    hideCursor();
    std::size_t index = 0;
    // `index` also advances over cells that are not put back, which keeps it in step with the
    // rectangle saved by openWindow.
    for (int row = w->top; row <= w->savedBottom; ++row) {
        for (int column = w->left; column <= w->savedRight; ++column, ++index) {
            // Only the cells the window and its shadow covered go back; the corners of
            // the rectangle beside the shadow may belong to a later window.
            if (w->covers(column, row)) {
                screen_.setCell(column, row, w->saved[index]);
            }
        }
    }
    *w = Window{};
}

void WindowKit::placeCursor(WindowNumber window, std::int16_t column, std::int16_t row) {
    Window* w = openWindowAt(window);
    if (w == nullptr || column < 0 || row < 0 || column > w->interiorWidth() ||
        row > w->interiorHeight()) {
        return;
    }
    // This only remembers the place for windowCursor to give back; the screen's own cursor moves
    // in showCursor.
    w->cursor = WindowCell{column, row};
}

bool WindowKit::isOpen(WindowNumber window) const {
    return openWindowAt(window) != nullptr;
}

int WindowKit::interiorWidth(WindowNumber window) const {
    const Window* w = openWindowAt(window);
    return w != nullptr ? w->interiorWidth() : 0;
}

int WindowKit::interiorHeight(WindowNumber window) const {
    const Window* w = openWindowAt(window);
    return w != nullptr ? w->interiorHeight() : 0;
}

std::uint8_t WindowKit::textColour(WindowNumber window) const {
    const Window* w = openWindowAt(window);
    return w != nullptr ? w->textColour : 0;
}

WindowCell WindowKit::windowCursor(WindowNumber window) const {
    const Window* w = openWindowAt(window);
    return w != nullptr ? w->cursor : WindowCell{};
}

// Clips where printAt would wrap, and shows every byte as a character, so it never scrolls. From
// column -2 "abcd" puts "cd" in the first two cells.
void WindowKit::writeCells(WindowNumber window, int column, int row, std::uint8_t colour,
                           std::string_view bytes) {
    const Window* w = openWindowAt(window);
    if (w == nullptr || row < 0 || row >= w->interiorHeight()) {
        return;
    }
    hideCursor();
    const std::uint8_t shown = colour != 0 ? colour : w->textColour;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int x = column + static_cast<int>(i);
        if (x >= w->interiorWidth()) {
            break;
        }
        if (x >= 0) {
            screen_.setCell(w->left + 1 + x, w->top + 1 + row,
                            Cell{static_cast<std::uint8_t>(bytes[i]), shown});
        }
    }
}

// Draws the border alone and leaves the cells inside as they are. Each cell is clipped separately,
// so a frame that sticks out of the interior still shows the part within. Unlike in writeCells,
// colour 0 is used as it stands.
void WindowKit::drawFrame(WindowNumber window, int left, int top, int right, int bottom,
                          int frameType, std::uint8_t colour) {
    const Window* w = openWindowAt(window);
    if (w == nullptr || left > right || top > bottom) {
        return;
    }
    hideCursor();
    const FrameCharacters& frame = frameOfType(frameType);
    const int width = w->interiorWidth();
    const int height = w->interiorHeight();
    const auto put = [&](int column, int row, std::uint8_t character) {
        if (column >= 0 && row >= 0 && column < width && row < height) {
            screen_.setCell(w->left + 1 + column, w->top + 1 + row, Cell{character, colour});
        }
    };
    for (int column = left + 1; column < right; ++column) {
        put(column, top, frame.top);
        put(column, bottom, frame.bottom);
    }
    for (int row = top + 1; row < bottom; ++row) {
        put(left, row, frame.left);
        put(right, row, frame.right);
    }
    // The corners come last, and when the frame is one row or column thin the later ones replace
    // the earlier.
    put(left, top, frame.topLeft);
    put(right, top, frame.topRight);
    put(left, bottom, frame.bottomLeft);
    put(right, bottom, frame.bottomRight);
}

void WindowKit::showCursor(WindowNumber window, int column, int row) {
    const Window* w = openWindowAt(window);
    if (w == nullptr) {
        return;
    }
    // The cursor is moved before it is made visible, so it does not appear at its old place. The
    // position is not clipped to the interior.
    screen_.placeCursor(w->left + 1 + column, w->top + 1 + row);
    screen_.setCursorVisible(true);
}

void WindowKit::hideCursor() {
    screen_.setCursorVisible(false);
}

// Reverses the shift that the drawing calls apply: with the left edge in screen column 7, screen
// column 10 is interior column 2. Places on the frame or the shadow give nothing.
std::optional<WindowCell> WindowKit::interiorCellAt(WindowNumber window, int screenColumn,
                                                    int screenRow) const {
    const Window* w = openWindowAt(window);
    if (w == nullptr) {
        return std::nullopt;
    }
    const int column = screenColumn - (w->left + 1);
    const int row = screenRow - (w->top + 1);
    if (column < 0 || row < 0 || column >= w->interiorWidth() || row >= w->interiorHeight()) {
        return std::nullopt;
    }
    return WindowCell{column, row};
}

}  // namespace voxthin
