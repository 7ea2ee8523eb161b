#pragma once
// Whether memory could be had now, for the libraries that do not say when they lacked it.
#include <cstddef>

namespace voxthin {

// True when `bytes` could be had from the system now: they are asked for as the allocator
// asks for a large block, and given back untouched.
bool memoryAtHand(std::size_t bytes);

}  // namespace voxthin
