#pragma once
// An 80 x 25 cell screen filled with a known pattern, and a kit on it with a clock that
// ticks at once and a keyboard without keys.
#include <string>
#include <vector>

#include "host/cell_screen.h"
#include "screen/window_kit.h"
#include "tests/host/scripted_keys.h"
#include "tests/host/stepping_tick_clock.h"

namespace voxthin {

// The file-name form's two fields: their first cells (1-based screen cells), and the
// attributes of a field's cells, plain and highlighted.
constexpr int NameFieldColumn = 24;
constexpr int SourceRow = 11;
constexpr int TargetRow = 14;
constexpr std::uint8_t PlainField = 27;
constexpr std::uint8_t HighlightedField = 177;

// Every cell different from its neighbours, none of them blank, none in the kit's
// colours: letters and digits, attributes 0x40..0x6F.
inline Cell patternCell(int column, int row) {
    static const char Characters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const int index = (column * 7 + row * 3) % 62;
    return Cell{static_cast<std::uint8_t>(Characters[index]),
                static_cast<std::uint8_t>(0x40 + (column + row) % 48)};
}

class PatternScreen {
  public:
    PatternScreen() {
        for (int row = 0; row < screen.rows(); ++row) {
            for (int column = 0; column < screen.columns(); ++column) {
                screen.setCell(column, row, patternCell(column, row));
            }
        }
        std::int16_t mode = 4;
        kit.initWindowKit(mode);
    }

    // The text in the cells from a 1-based screen column and row, as many as `length`.
    std::string textAt(int column, int row, std::size_t length) const {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text +=
                static_cast<char>(screen.cell(column - 1 + static_cast<int>(i), row - 1).character);
        }
        return text;
    }
    Cell at(int column, int row) const { return screen.cell(column - 1, row - 1); }

    CellScreen screen{80, 25};
    SteppingTickClock clock;
    ScriptedKeys keys;
    WindowKit kit{screen, clock, keys};
};

}  // namespace voxthin
