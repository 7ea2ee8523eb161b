/*
 * Draws small screens as SVG and reads the picture back with regular expressions, so that each
 * test compares lists of elements instead of the whole file. A table case goes from CellText
 * through rowOf into cellScreenToSvg, and textsOf or rectsOf turns the result into values that
 * compare and print. The expected numbers rest on a cell 9 wide and 17 high with the text baseline
 * 14 below its top. The last test checks the outer frame of the document on a full 80 by 25
 * screen.
 */
#include "tools/cell_screen_svg.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace voxthin {
namespace {

struct SvgText {
    std::string x;  // the position of each character
    int y = 0;
    std::string fill;
    std::string text;  // as written, escapes and all

    friend bool operator==(const SvgText& a, const SvgText& b) {
        return a.x == b.x && a.y == b.y && a.fill == b.fill && a.text == b.text;
    }
};

// GoogleTest uses this operator to print a mismatch. It finds it by argument-dependent lookup, so
// the operator has to stay in the namespace of SvgText.
std::ostream& operator<<(std::ostream& out, const SvgText& t) {
    return out << "text x=\"" << t.x << "\" y=" << t.y << " " << t.fill << " \"" << t.text << "\"";
}

struct SvgRect {
    int x = 0;
    int width = 0;
    std::string fill;

    friend bool operator==(const SvgRect& a, const SvgRect& b) {
        return a.x == b.x && a.width == b.width && a.fill == b.fill;
    }
};

std::ostream& operator<<(std::ostream& out, const SvgRect& r) {
    return out << "rect x=" << r.x << " width " << r.width << " " << r.fill;
}

std::vector<SvgText> textsOf(const std::string& svg) {
    // The pattern spells out the exact order and form of the attributes. An element written in any
    // other way is passed over without an error, and shows up only as an entry missing from the
    // list. The text group may stop at the first "<" because that character is escaped inside the
    // text.
    static const std::regex element(
        "<text x=\"([0-9 ]+)\" y=\"(\\d+)\" fill=\"(#[0-9A-F]{6})\">([^<]*)</text>");
    std::vector<SvgText> texts;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element);
         it != std::sregex_iterator(); ++it) {
        texts.push_back({(*it)[1], std::stoi((*it)[2]), (*it)[3], (*it)[4]});
    }
    return texts;
}

std::vector<SvgRect> rectsOf(const std::string& svg) {
    // Position y 0 and height 17 are part of the pattern, so only rectangles in the top row of
    // cells are seen. That is enough for the one-row screens of rowOf, but rectangles of lower
    // rows would be left out.
    static const std::regex element(
        "<rect x=\"(\\d+)\" y=\"0\" width=\"(\\d+)\" height=\"17\" fill=\"(#[0-9A-F]{6})\"/>");
    std::vector<SvgRect> rects;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element);
         it != std::sregex_iterator(); ++it) {
        rects.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), (*it)[3]});
    }
    return rects;
}

struct CellText {
    std::string characters;  // code page 437 bytes
    std::vector<std::uint8_t> attributes;
};

// One row of cells; each character takes the attribute at its place, or the last one.
CellScreen rowOf(const CellText& row) {
    CellScreen screen(static_cast<int>(row.characters.size()), 1);
    for (std::size_t i = 0; i < row.characters.size(); ++i) {
        // With "ABC" and two attributes, C at place 2 takes the attribute at place 1. There must
        // be at least one attribute: for an empty list the size minus one wraps round and the
        // index runs outside the vector.
        const std::uint8_t attribute = row.attributes[std::min(i, row.attributes.size() - 1)];
        screen.setCell(static_cast<int>(i), 0,
                       Cell{static_cast<std::uint8_t>(row.characters[i]), attribute});
    }
    return screen;
}

// The low four bits are the foreground and the high four the background, so 0x1F is colour 15 on
// colour 1.
constexpr std::uint8_t WhiteOnBlue = 0x1F;
constexpr std::uint8_t CyanOnBlue = 0x1B;
constexpr std::uint8_t GreyOnBlack = 0x07;
constexpr std::uint8_t Shadow = 0x08;

TEST(CellScreenSvg, WritesOneTextForEachRunOfOneForegroundColour) {
    struct TestCase {
        const char* what;
        CellText row;
        std::vector<SvgText> expected;
    };
    // Each x is the column times 9. In "AB C" the C stands in column 3 and so at 27, and the blank
    // before it gets no position in either run.
    const TestCase cases[] = {
        {"blanks end a run",
         {"AB C", {WhiteOnBlue}},
         {{"0 9", 14, "#FFFFFF", "AB"}, {"27", 14, "#FFFFFF", "C"}}},
        {"blanks at either end are left out",
         {"  AB  ", {WhiteOnBlue}},
         {{"18 27", 14, "#FFFFFF", "AB"}}},
        {"a blank row writes no text", {"    ", {WhiteOnBlue}}, {}},
        {"another colour begins a new run",
         {"ABC", {WhiteOnBlue, CyanOnBlue}},
         {{"0", 14, "#FFFFFF", "A"}, {"9 18", 14, "#55FFFF", "BC"}}},
        {"the background does not split a run",
         {"AB", {CyanOnBlue, 0x3B}},
         {{"0 9", 14, "#55FFFF", "AB"}}},
        {"markup characters are escaped",
         {"<&>\"'", {GreyOnBlack}},
         {{"0 9 18 27 36", 14, "#AAAAAA", "&lt;&amp;&gt;&quot;&apos;"}}},
        {"code page 437 becomes Unicode",
         {"\xC9\xCD\xBB\x01\xB1", {WhiteOnBlue}},
         {{"0 9 18 27 36", 14, "#FFFFFF", "╔═╗☺▒"}}},
        {"byte 0 is a blank",
         {std::string("A\0B", 3), {WhiteOnBlue}},
         {{"0", 14, "#FFFFFF", "A"}, {"18", 14, "#FFFFFF", "B"}}},
        {"the shadow's dark grey", {"\xCD", {Shadow}}, {{"0", 14, "#555555", "═"}}},
        // The PC has blue in bit 0 and red in bit 2; the terminal the other way round.
        {"red and blue in their places",
         {"RB", {0x04, 0x01}},
         {{"0", 14, "#AA0000", "R"}, {"9", 14, "#0000AA", "B"}}},
    };
    for (const TestCase& c : cases) {
        EXPECT_EQ(textsOf(cellScreenToSvg(rowOf(c.row))), c.expected) << c.what;
    }
}

TEST(CellScreenSvg, WritesOneRectangleForEachRunOfOneBackgroundColour) {
    struct TestCase {
        const char* what;
        CellText row;
        std::vector<SvgRect> expected;
    };
    // For "abcd" the backgrounds are 1, 1, 0, 1, which gives widths of 18, 9 and 9. The last blue
    // cell gets its own rectangle because only neighbouring cells join.
    const TestCase cases[] = {
        {"one colour, one rectangle", {"    ", {GreyOnBlack}}, {{0, 36, "#000000"}}},
        {"foregrounds do not split it", {"ab", {WhiteOnBlue, CyanOnBlue}}, {{0, 18, "#0000AA"}}},
        {"each change of background begins one",
         {"abcd", {WhiteOnBlue, CyanOnBlue, Shadow, WhiteOnBlue}},
         {{0, 18, "#0000AA"}, {18, 9, "#000000"}, {27, 9, "#0000AA"}}},
        // The highlight of a selection: bit 7 makes the background bright.
        {"bright backgrounds", {"ab", {0xB1, 0x40}}, {{0, 9, "#55FFFF"}, {9, 9, "#AA0000"}}},
    };
    for (const TestCase& c : cases) {
        EXPECT_EQ(rectsOf(cellScreenToSvg(rowOf(c.row))), c.expected) << c.what;
    }
}

TEST(CellScreenSvg, ThePictureHasTheSizeOfTheScreen) {
    CellScreen screen(80, 25);
    // The bottom right cell shows that both offsets are right: 79 * 9 is 711, and the baseline is
    // 24 * 17 + 14 = 422 within a height of 25 * 17 = 425.
    screen.setCell(79, 24, Cell{'Z', WhiteOnBlue});
    const std::string svg = cellScreenToSvg(screen);
    // A reverse search limited to position 0 can match only at the start, so this is a prefix
    // test.
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_NE(svg.find("width=\"720\" height=\"425\" viewBox=\"0 0 720 425\""), std::string::npos);
    EXPECT_EQ(textsOf(svg), (std::vector<SvgText>{{"711", 24 * 17 + 14, "#FFFFFF", "Z"}}));
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

}  // namespace
}  // namespace voxthin
