/*
 * Tries a private anonymous mapping and undoes it; zero bytes give false, as mmap refuses empty
 * mappings.
 */
#include "sound/memory_at_hand.h"

#include <sys/mman.h>

namespace voxthin {

bool memoryAtHand(std::size_t bytes) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        return false;
    }
    munmap(pages, bytes);
    return true;
}

}  // namespace voxthin
