#include "host/pc_colours.h"

#include <gtest/gtest.h>

namespace voxthin {
namespace {

struct ColourCase {
    std::uint8_t attribute;
    int colourCount;
    TerminalColours expected;
};

// ANSI numbering: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
TEST(PcColours, MapsAttributesToTerminalColours) {
    const ColourCase cases[] = {
        {31, 256, {15, 4, false, false}},    // bright white on blue
        {27, 16, {14, 4, false, false}},     // bright cyan on blue
        {8, 256, {8, 0, false, false}},      // dark grey on black
        {0xB1, 256, {4, 14, false, false}},  // blue on bright cyan: bit 7 brightens
        {0x4E, 16, {11, 1, false, false}},   // yellow on red
        {0x06, 16, {3, 0, false, false}},    // brown
        {31, 8, {7, 4, true, false}},        // bright by bold
        {27, 8, {6, 4, true, false}},
        {8, 8, {0, 0, true, false}},
        {0xB1, 8, {4, 6, false, false}},  // no bright backgrounds with 8 colours
        {0x1F, 0, {-1, -1, true, false}},
        {0xB1, 0, {-1, -1, false, true}},  // light background: reverse
        {0x07, 0, {-1, -1, false, false}},
    };
    for (const ColourCase& c : cases) {
        const TerminalColours shown = terminalColoursOf(c.attribute, c.colourCount);
        EXPECT_EQ(shown.foreground, c.expected.foreground)
            << int(c.attribute) << " with " << c.colourCount;
        EXPECT_EQ(shown.background, c.expected.background)
            << int(c.attribute) << " with " << c.colourCount;
        EXPECT_EQ(shown.bold, c.expected.bold) << int(c.attribute) << " with " << c.colourCount;
        EXPECT_EQ(shown.reverse, c.expected.reverse)
            << int(c.attribute) << " with " << c.colourCount;
    }
}

TEST(PcColours, ExchangesRedAndBlueForEachColour) {
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int pc = 0; pc < 16; ++pc) {
        EXPECT_EQ(terminalColourOfPc(pc), expected[pc]) << pc;
    }
}

}  // namespace
}  // namespace voxthin
