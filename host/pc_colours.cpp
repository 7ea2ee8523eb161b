/*
 * Turns a PC attribute byte into what a terminal can show, giving up colour first and brightness
 * last as the terminal's colour count falls.
 */
#include "host/pc_colours.h"

namespace voxthin {

namespace {

int exchangeRedAndBlue(int colour) {
    // Bit 1 stays in place while bits 0 and 2 trade: 1 becomes 4, 6 becomes 3.
    return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

}  // namespace

int terminalColourOfPc(int pcColour) {
    return exchangeRedAndBlue(pcColour & 7) | (pcColour & 8);
}

TerminalColours terminalColoursOf(std::uint8_t attribute, int colourCount) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x0F;
    TerminalColours shown;
    if (colourCount >= 16) {
        shown.foreground = terminalColourOfPc(foreground);
        shown.background = terminalColourOfPc(background);
    } else if (colourCount >= 8) {
        shown.foreground = exchangeRedAndBlue(foreground & 7);
        shown.background = exchangeRedAndBlue(background & 7);
        shown.bold = (foreground & 8) != 0;
    } else {
        shown.bold = (foreground & 8) != 0;
        // 0x70 compares 7 with 0 and is reversed; equal colours are not.
        shown.reverse = (background & 7) > (foreground & 7);
    }
    return shown;
}

}  // namespace voxthin
