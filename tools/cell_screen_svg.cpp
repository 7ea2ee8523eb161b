/*
 * Turns a screen of character cells into the text of an SVG picture by walking its rows twice:
 * first for the background rectangles, then for the characters. In both passes neighbouring cells
 * that look alike are joined into a run, and each run becomes one element appended to the same
 * growing string. A cell's attribute byte is resolved to a terminal colour number, then to an RGB
 * value of the palette, and runs are compared by that final colour. Characters go from code page
 * 437 to Unicode, then through XML escaping to UTF-8. No state is kept between calls.
 */
#include "tools/cell_screen_svg.h"

#include <array>
#include <cstdio>

#include "host/code_page_437.h"
#include "host/pc_colours.h"

namespace voxthin {

namespace {

// The 16 colours of the VGA text mode by terminal colour number.
// clang-format off
constexpr std::array<RgbColour, 16> VgaPalette = {{
    {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
}};
// clang-format on

constexpr int TerminalColours = 16;
// Compared with the Unicode character, not with the cell's byte, so it covers whatever the code
// page table maps to a space.
constexpr std::uint8_t Blank = ' ';

// Every character is placed at its cell; the size also gives DejaVu Sans Mono, whose
// characters are 0.602 em wide, exactly the cell's width, for renderers that place
// only the first character of a text. The baseline leaves the descent below it.
constexpr const char* FontFamily = "DejaVu Sans Mono, Menlo, Consolas, Liberation Mono, monospace";
// 14.95 * 0.602 = 9.0, the cell's width. It has to change together with SvgCellWidth.
constexpr const char* FontSize = "14.95";
// Of the 17 units of a cell, 14 lie above the baseline and 3 below it.
constexpr int BaselineOffset = 14;

// Two attributes can give the same colour here; the runs below depend on the colour alone, so such
// cells are still joined.
RgbColour foregroundOf(std::uint8_t attribute) {
    return rgbOfTerminalColour(terminalColoursOf(attribute, TerminalColours).foreground);
}

RgbColour backgroundOf(std::uint8_t attribute) {
    return rgbOfTerminalColour(terminalColoursOf(attribute, TerminalColours).background);
}

// Writes one to four bytes, the first telling how many follow and each later one carrying six
// bits. The full block U+2588 becomes E2 96 88. The value must be a valid code point, as none is
// turned away here.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The five characters that have a meaning in XML are replaced by their entities; all others are
// written as UTF-8.
void appendEscaped(std::string& out, char32_t c) {
    switch (c) {
        case U'&':
            out += "&amp;";
            break;
        case U'<':
            out += "&lt;";
            break;
        case U'>':
            out += "&gt;";
            break;
        case U'"':
            out += "&quot;";
            break;
        case U'\'':
            out += "&apos;";
            break;
        default:
            appendUtf8(out, c);
    }
}

bool isBlank(Cell cell) {
    return unicodeOfCp437(cell.character) == Blank;
}

// The rectangles of a row meet without gaps and cover it completely. If columns 0 to 2 are blue
// and the rest black, the first rectangle has x 0 and width 27, and the second starts at x 27.
void appendBackgrounds(std::string& out, const CellScreen& screen, int row) {
    int first = 0;
    while (first < screen.columns()) {
        const RgbColour colour = backgroundOf(screen.cell(first, row).attribute);
        int end = first + 1;
        while (end < screen.columns() && backgroundOf(screen.cell(end, row).attribute) == colour) {
            ++end;
        }
        out += "<rect x=\"" + std::to_string(first * SvgCellWidth) + "\" y=\"" +
               std::to_string(row * SvgCellHeight) + "\" width=\"" +
               std::to_string((end - first) * SvgCellWidth) + "\" height=\"" +
               std::to_string(SvgCellHeight) + "\" fill=\"" + svgColourText(colour) + "\"/>\n";
        // The end is at least one column past the start, so each turn makes progress and the loop
        // finishes.
        first = end;
    }
}

// With "AB C" in one colour, the first element holds AB at x "0 9" and the second holds C at x
// "27". A blank ends a run and is not written, so no text depends on how a viewer treats spaces.
void appendTexts(std::string& out, const CellScreen& screen, int row) {
    int column = 0;
    while (column < screen.columns()) {
        if (isBlank(screen.cell(column, row))) {
            ++column;
            continue;
        }
        const RgbColour colour = foregroundOf(screen.cell(column, row).attribute);
        const int first = column;
        int end = column + 1;
        // The column is checked first, because no cell may be read past the end of the row.
        while (end < screen.columns() && !isBlank(screen.cell(end, row)) &&
               foregroundOf(screen.cell(end, row).attribute) == colour) {
            ++end;
        }
        // Every character gets its own cell's position, so that the picture keeps its
        // columns whatever the width of the font that shows it.
        std::string positions;
        for (int at = first; at < end; ++at) {
            if (at > first) {
                positions += ' ';
            }
            positions += std::to_string(at * SvgCellWidth);
        }
        out += "<text x=\"" + positions + "\" y=\"" +
               std::to_string(row * SvgCellHeight + BaselineOffset) + "\" fill=\"" +
               svgColourText(colour) + "\">";
        for (int at = first; at < end; ++at) {
            appendEscaped(out, unicodeOfCp437(screen.cell(at, row).character));
        }
        out += "</text>\n";
        // The cell at the end is looked at afresh: it is blank, has another colour or lies past
        // the row.
        column = end;
    }
}

}  // namespace

RgbColour rgbOfTerminalColour(int terminalColour) {
    // The mask keeps the index inside the table for any number: 16 gives colour 0 and -1 gives
    // colour 15.
    return VgaPalette[static_cast<std::size_t>(terminalColour) & 15u];
}

std::string svgColourText(RgbColour colour) {
    // Room for the number sign, six digits and the closing zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(colour.red),
                  static_cast<unsigned>(colour.green), static_cast<unsigned>(colour.blue));
    return text;
}

std::string cellScreenToSvg(const CellScreen& screen) {
    // A screen of 80 by 25 cells gives 720 by 425. The view box has the same size, so one unit is
    // one pixel until the picture is scaled.
    const std::string width = std::to_string(screen.columns() * SvgCellWidth);
    const std::string height = std::to_string(screen.rows() * SvgCellHeight);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
           "\" viewBox=\"0 0 " + width + " " + height + "\">\n";
    // Sharp edges, so that neighbouring rows of one colour show no seam between them.
    out += "<g shape-rendering=\"crispEdges\">\n";
    for (int row = 0; row < screen.rows(); ++row) {
        appendBackgrounds(out, screen, row);
    }
    out += "</g>\n";
    out += "<g font-family=\"" + std::string(FontFamily) + "\" font-size=\"" + FontSize + "\">\n";
    // The characters come after the backgrounds of all rows, because SVG paints in document order
    // and a line-drawing character reaches a little past its cell. Drawn row by row, the next
    // row's rectangle would cut it off.
    for (int row = 0; row < screen.rows(); ++row) {
        appendTexts(out, screen, row);
    }
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace voxthin
