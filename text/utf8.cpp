/*
 * Packs a code point into one to four UTF-8 bytes and unpacks the sequence at an index, keeping no
 * state; malformed input gives length 0, so a caller that loops must choose its own step.
 */
#include "text/utf8.h"

#include <cstdint>

namespace voxthin {

void appendUtf8(char32_t c, std::string& out) {
    const auto byte = [&](std::uint32_t value) { out.push_back(static_cast<char>(value)); };
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        // U+00E9 becomes 0xC3 here and 0xA9 below: 0xE9 >> 6 is 3, and the low six bits are 0x29.
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

DecodedCharacter decodeUtf8(std::string_view text, std::size_t at) {
    // `at` must be below text.size(), as this byte is read before any length test.
    const auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t smallest = 0;
    if (lead < 0x80) {
        return {lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return {};
    }
    if (at + length > text.size()) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {};
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    // The bytes C0 80 decode to 0, below the smallest value 0x80 for two bytes, and are refused as
    // overlong.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {};
    }
    return {static_cast<char32_t>(code), length};
}

}  // namespace voxthin
