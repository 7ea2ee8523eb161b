/*
 * Checks the code page 437 tables in both directions, and the plainer glyphs that stand in for its
 * characters. The way to Unicode covers all 256 bytes, while the way back refuses characters whose
 * byte would be a control code, so the two are inverse only in part.
 */
#include "host/code_page_437.h"

#include <gtest/gtest.h>

#include <cctype>

namespace voxthin {
namespace {

struct ByteCase {
    std::uint8_t byte;
    char32_t unicode;
};

TEST(CodePage437, ShowsBytesAsTheirUnicodeCharacters) {
    const ByteCase cases[] = {
        {201, U'\u2554'},  {187, U'\u2557'},  {200, U'\u255A'},  {188, U'\u255D'},
        {205, U'\u2550'},  {186, U'\u2551'},  {218, U'\u250C'},  {191, U'\u2510'},
        {192, U'\u2514'},  {217, U'\u2518'},  {196, U'\u2500'},  {179, U'\u2502'},
        {'A', U'A'},       {'~', U'~'},       {0, U' '},         {1, U'\u263A'},
        {127, U'\u2302'},  {0x82, U'\u00E9'}, {0x9E, U'\u20A7'}, {0xE1, U'\u00DF'},
        {0xFF, U'\u00A0'},
    };
    for (const ByteCase& c : cases) {
        // The cast makes the message show a number, since a std::uint8_t would be printed as a
        // character.
        EXPECT_EQ(unicodeOfCp437(c.byte), c.unicode) << "byte " << int(c.byte);
    }
}

TEST(CodePage437, FindsTheByteOfEveryUpperCharacter) {
    // The round trip begins at 128 because lower bytes such as 1 and 127 have a picture that does
    // not lead back to them. It also fails if two upper bytes share one Unicode character.
    for (int byte = 128; byte < 256; ++byte) {
        EXPECT_EQ(cp437OfUnicode(unicodeOfCp437(static_cast<std::uint8_t>(byte))), byte);
    }
}

TEST(CodePage437, TypedCharactersNeverBecomeControlBytes) {
    EXPECT_EQ(cp437OfUnicode(U'a'), 'a');
    EXPECT_EQ(cp437OfUnicode(U'\u263A'), -1);  // the smiley of byte 1
    EXPECT_EQ(cp437OfUnicode(U'\u2302'), -1);  // the house of byte 127
    EXPECT_EQ(cp437OfUnicode(U'\u20AC'), -1);  // the euro sign is not in the set
    EXPECT_EQ(cp437OfUnicode(U'\t'), -1);
}

TEST(CodePage437, FrameCharactersHaveLineDrawingStandIns) {
    // Single and double frames share their letters, those of the VT100 line-drawing set: 218 and
    // 201 both give 'l', the upper left corner.
    const std::pair<std::uint8_t, char> cases[] = {
        {218, 'l'}, {191, 'k'}, {192, 'm'}, {217, 'j'}, {196, 'q'}, {179, 'x'},
        {201, 'l'}, {187, 'k'}, {200, 'm'}, {188, 'j'}, {205, 'q'}, {186, 'x'},
    };
    for (const auto& [byte, letter] : cases) {
        EXPECT_EQ(narrowGlyphOfCp437(byte).lineDrawing, letter) << "byte " << int(byte);
    }
}

TEST(CodePage437, EveryByteHasAPrintableAsciiStandIn) {
    for (int byte = 0; byte < 256; ++byte) {
        const NarrowGlyph glyph = narrowGlyphOfCp437(static_cast<std::uint8_t>(byte));
        // std::isprint is undefined for negative values other than EOF, which a plain char can
        // hold, hence the cast.
        EXPECT_TRUE(std::isprint(static_cast<unsigned char>(glyph.ascii))) << "byte " << byte;
        if (byte >= 0x20 && byte < 0x7F) {
            EXPECT_EQ(glyph.ascii, static_cast<char>(byte));
            EXPECT_EQ(glyph.lineDrawing, 0);
        }
    }
}

}  // namespace
}  // namespace voxthin
