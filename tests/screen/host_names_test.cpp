/*
 * Checks how file names are turned from code page 437 into UTF-8 and back. The first two tests
 * compare each direction with written-out byte pairs. The third chains both conversions for
 * one-byte names, so a byte that comes back changed or missing is reported.
 */
#include "screen/host_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace voxthin {
namespace {

TEST(HostNames, CodePage437NamesBecomeUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"SONG.VOC", "SONG.VOC"},
        {"CAF\x82.VOC", "CAF\xC3\xA9.VOC"},            // é
        {"\x81\xA4\x9A", "\xC3\xBC\xC3\xB1\xC3\x9C"},  // ü ñ Ü
        {"\xE1", "\xC3\x9F"},                          // ß
        {"A\xB3"
         "B",
         "A\xE2\x94\x82"
         "B"},  // │
        {"", ""},
    };
    for (const auto& [cp437, utf8] : cases) {
        EXPECT_EQ(hostNameOfCp437(cp437), utf8) << cp437;
    }
}

TEST(HostNames, Utf8NamesBecomeCodePage437AndWhatItLacksIsLeftOut) {
    // Malformed input costs just its own bytes: after the lone 0xC3 the b is no continuation byte,
    // so it stays and the result is ab. The literals are split because a hex escape would
    // otherwise take the b as another digit.
    const std::pair<std::string, std::string> cases[] = {
        {"song.voc", "song.voc"},
        {"caf\xC3\xA9.voc", "caf\x82.voc"},
        {"\xC3\xBC\xC3\xB1", "\x81\xA4"},
        {"a\xE2\x82\xAC"
         "b",
         "ab"},  // €: not in code page 437
        {"a\xF0\x9F\x8E\xB5"
         "b",
         "ab"},  // a four-byte character
        {"a\xC3"
         "b",
         "ab"},  // a cut sequence
        {"a\xC0\xAF"
         "b",
         "ab"},  // an overlong "/"
        {"a\xED\xA0\x80"
         "b",
         "ab"},  // a surrogate
        {"a\xFF"
         "b",
         "ab"},
        {"a\x01\x1F"
         "b",
         "ab"},  // control characters
        {"tail\xE2\x94", "tail"},
    };
    for (const auto& [utf8, cp437] : cases) {
        EXPECT_EQ(cp437NameOfHost(utf8), cp437) << utf8;
    }
}

TEST(HostNames, EveryTypableByteSurvivesTheRoundTrip) {
    // Bytes below 32 are left out because the conversion back drops control characters. The
    // counter is an int, as an 8-bit one could not reach 256.
    for (int byte = 32; byte < 256; ++byte) {
        if (byte == 127) {
            continue;  // the keyboard gives Backspace for it
        }
        const std::string name(1, static_cast<char>(byte));
        EXPECT_EQ(cp437NameOfHost(hostNameOfCp437(name)), name) << "byte " << byte;
    }
}

}  // namespace
}  // namespace voxthin
