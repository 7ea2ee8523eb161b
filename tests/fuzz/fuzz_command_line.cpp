// Any command tail: the normalised line and its two words keep the rules of the split.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/command_line.h"
#include "tests/fuzz/fuzz_require.h"

namespace {

using voxthin::fuzzing::require;

bool isSeparator(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string line = voxthin::normaliseCommandTail(raw);

    require(line.size() <= raw.size());
    require(line.empty() || line[0] != ' ');
    for (char c : line) {
        require(c != '\r' && c != '\0');
        require(!(c >= 'a' && c <= 'z'));
    }

    const voxthin::CommandWords words = voxthin::splitCommandWords(line);
    for (const std::string* word : {&words.word1, &words.word2}) {
        for (char c : *word) {
            require(!isSeparator(c));
        }
        require(word->empty() || line.find(*word) != std::string::npos);
    }
    // The second slot fills only once the first holds a word that is no switch.
    if (!words.word2.empty()) {
        require(!words.word1.empty() && words.word1[0] != '/');
    }
    // Splitting is stable: the words joined by one blank split into the same words
    // (a "/" first word with nothing after it stays where it is).
    if (!words.word1.empty()) {
        const std::string rejoined =
            words.word2.empty() ? words.word1 : words.word1 + " " + words.word2;
        const voxthin::CommandWords again = voxthin::splitCommandWords(rejoined);
        require(again.word1 == words.word1 && again.word2 == words.word2);
    }
    return 0;
}
