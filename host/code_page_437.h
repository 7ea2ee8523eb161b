#pragma once
// Code page 437, the PC's character set, as the terminal shows it: the Unicode character
// of each byte for UTF-8 terminals, and for other terminals a plain ASCII stand-in or a
// character of the terminal's line-drawing set.
#include <cstdint>

namespace voxthin {

// The Unicode code point that shows `byte`. Bytes 1 to 31 and 127 are the PC's symbols
// (smileys, arrows, ...), 0 shows as a blank.
char32_t unicodeOfCp437(std::uint8_t byte);

// The byte of code page 437 whose character is `codePoint`, or -1 when it has none.
// Printable ASCII maps to itself; otherwise only bytes 128 to 255 are found, so that no
// typed character turns into a control byte.
int cp437OfUnicode(char32_t codePoint);

struct NarrowGlyph {
    char ascii;        // printable ASCII that stands for the character
    char lineDrawing;  // the letter of the VT100 line-drawing set (curses' ACS), or 0
};

// What shows `byte` on a terminal without Unicode: the line-drawing character where one
// comes close (double lines become single ones), else the ASCII stand-in.
NarrowGlyph narrowGlyphOfCp437(std::uint8_t byte);

}  // namespace voxthin
