#include "sound/loaded_library.h"

#include <dlfcn.h>

#include "sound/memory_at_hand.h"

namespace voxthin {

LoadedLibrary loadLibrary(const char* name, std::size_t mappedBytes) {
    LoadedLibrary loaded;
    loaded.name = name;
    loaded.handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (loaded.handle == nullptr) {
        // The loader words a mapping refused for want of memory as any failed mapping, and
        // leaves no errno: where as much as the library maps cannot be had now either,
        // memory is what it lacked.
        loaded.outOfMemory = !memoryAtHand(mappedBytes);
        const char* why = dlerror();
        loaded.failure = why != nullptr ? why : std::string(name) + " cannot be loaded";
    }
    return loaded;
}

void* findSymbol(LoadedLibrary& library, const char* symbol) {
    void* const address = library.handle != nullptr ? dlsym(library.handle, symbol) : nullptr;
    if (address == nullptr && library.failure.empty()) {
        library.failure = std::string(library.name) + " has no " + symbol;
    }
    return address;
}

}  // namespace voxthin
