#include "fileio/temporary_names.h"

#include <sys/random.h>

#include <chrono>
#include <cstdint>

namespace voxthin {
namespace {

constexpr std::string_view NameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Random bytes from the kernel; where it has none to give, the clock's nanoseconds.
// The names need not be secret: a name that is taken is only tried again, and the file
// is created so that an existing entry is never used.
void fillRandom(std::uint8_t* bytes, std::size_t count) {
    if (getrandom(bytes, count, GRND_NONBLOCK) == static_cast<ssize_t>(count)) {
        return;
    }
    auto seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        bytes[i] = static_cast<std::uint8_t>(seed >> 56);
    }
}

}  // namespace

std::string newTemporaryName() {
    std::uint8_t random[TemporaryNameRandomCharacters];
    fillRandom(random, sizeof random);
    std::string name(TemporaryNamePrefix);
    for (const std::uint8_t byte : random) {
        name += NameCharacters[byte % NameCharacters.size()];
    }
    return name;
}

bool isTemporaryName(std::string_view name) {
    if (name.size() != TemporaryNamePrefix.size() + TemporaryNameRandomCharacters ||
        name.substr(0, TemporaryNamePrefix.size()) != TemporaryNamePrefix) {
        return false;
    }
    return name.find_first_not_of(NameCharacters, TemporaryNamePrefix.size()) ==
           std::string_view::npos;
}

}  // namespace voxthin
