#pragma once
// The 16 PC text colours on a terminal. The PC numbers its colours with blue in bit 0
// and red in bit 2; ANSI terminals the other way round, so the two bits are exchanged.
#include <cstdint>

namespace voxthin {

struct TerminalColours {
    int foreground = -1;  // terminal colour number; -1 for the terminal's own colour
    int background = -1;
    bool bold = false;     // stands for a bright foreground on an 8-colour terminal
    bool reverse = false;  // stands for a light background on a terminal without colour
};

// PC colour 0..15 (bit 3 bright) to the terminal colour of 16-colour terminals, where
// 8..15 are the bright ones.
int terminalColourOfPc(int pcColour);

// How a PC attribute shows on a terminal with `colourCount` colours. With 16 or more the
// colours are exact and bit 7 gives a bright background; with 8 a bright foreground is
// shown bold and the background loses its bright bit; below 8 only bold and reverse are
// left.
TerminalColours terminalColoursOf(std::uint8_t attribute, int colourCount);

}  // namespace voxthin
