#pragma once
// The cell screen as an SVG picture, for the documentation: every cell's character
// (code page 437, written as its Unicode character) in its PC colours. The colours are
// those the terminal is asked for (host/pc_colours.h, 16 colours), shown in the VGA
// text-mode palette that the Linux console uses too.
#include <cstdint>
#include <string>

#include "host/cell_screen.h"

namespace voxthin {

// One cell of the picture, in SVG user units (pixels), nine wide as the PC's character
// box. A line-drawing character of the font fills a little more than the height.
constexpr int SvgCellWidth = 9;
constexpr int SvgCellHeight = 17;

struct RgbColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(RgbColour a, RgbColour b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
};

// The colour of terminal colour 0..15 (ANSI numbering: 1 red, 4 blue, 8..15 bright).
RgbColour rgbOfTerminalColour(int terminalColour);

// "#RRGGBB".
std::string svgColourText(RgbColour colour);

// The whole screen, row by row: one rectangle for each run of cells of one background
// colour, then one text element for each run of characters that are not blank and have
// one foreground colour, XML-escaped, each character placed at its own cell. The
// cursor is not drawn.
std::string cellScreenToSvg(const CellScreen& screen);

}  // namespace voxthin
