/*
 * Converts names one character at a time by way of Unicode, in either direction, keeping no state
 * between calls.
 */
#include "screen/host_names.h"

#include <cstddef>
#include <cstdint>

#include "host/code_page_437.h"
#include "text/utf8.h"

namespace voxthin {

std::string hostNameOfCp437(std::string_view cp437Name) {
    std::string hostName;
    hostName.reserve(cp437Name.size());
    for (char c : cp437Name) {
        // Where char is signed, bytes from 0x80 up would arrive negative without the cast.
        appendUtf8(unicodeOfCp437(static_cast<std::uint8_t>(c)), hostName);
    }
    return hostName;
}

std::string cp437NameOfHost(std::string_view hostName) {
    std::string cp437Name;
    std::size_t at = 0;
    while (at < hostName.size()) {
        const DecodedCharacter decoded = decodeUtf8(hostName, at);
        // Length 0 means nothing decodable starts here; stepping one byte keeps the loop moving
        // and retries at the next.
        if (decoded.length == 0) {
            ++at;
            continue;
        }
        at += decoded.length;
        const int byte = cp437OfUnicode(decoded.character);
        if (byte >= 0x20) {
            cp437Name.push_back(static_cast<char>(byte));
        }
    }
    return cp437Name;
}

}  // namespace voxthin
