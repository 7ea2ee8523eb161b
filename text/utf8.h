#pragma once
// UTF-8, the encoding of the host's file names and of the texts that files hold: one
// character at a time, in and out. Pure.
#include <cstddef>
#include <string>
#include <string_view>

namespace voxthin {

// The character that starts at `at`, and how many bytes it takes; 0 bytes for a byte
// that does not start a well-formed sequence (overlong forms, surrogates, code points
// past U+10FFFF and sequences cut short included).
struct DecodedCharacter {
    char32_t character = 0;
    std::size_t length = 0;
};
DecodedCharacter decodeUtf8(std::string_view text, std::size_t at);

// Appends the UTF-8 form of `c` (a code point up to U+10FFFF) to `out`.
void appendUtf8(char32_t c, std::string& out);

}  // namespace voxthin
