#pragma once
// A shared library that the program loads by name the first time it needs it, so that
// runs that never need it do not pay for mapping and relocating it (and the libraries it
// needs in turn) at every start.
#include <cstddef>
#include <new>
#include <string>

namespace voxthin {

// A library as dlopen left it: never closed, as any thread may use it until the process
// ends.
struct LoadedLibrary {
    const char* name = "";
    void* handle = nullptr;
    std::string failure;  // empty while it loaded and every function asked for was found
    // The library or one it needs could not be mapped for want of memory.
    bool outOfMemory = false;
};

// Loads `name` (with its ABI version, as the package that provides it installs it).
// `mappedBytes`: as much as the library and those it loads map, with room to spare; where
// that much cannot be had after a failed load, memory is what the load lacked.
LoadedLibrary loadLibrary(const char* name, std::size_t mappedBytes);

// The address of `symbol` in the library, or nullptr with the first missing one named in
// library.failure.
void* findSymbol(LoadedLibrary& library, const char* symbol);

template <typename Function>
void findFunction(LoadedLibrary& library, const char* symbol, Function& function) {
    function = reinterpret_cast<Function>(findSymbol(library, symbol));
}

// A library's functions, as the struct `Functions` holds them, with how its load went.
template <typename Functions>
struct LibraryFunctions {
    Functions functions;
    LoadedLibrary library;
};

// The library `name`, loaded once for the whole process (threads may ask at once) and kept
// to its end, with its functions found by `Find` (a findFunction for each); nullptr when
// it cannot be loaded or lacks one of them, with `why` saying so. Throws std::bad_alloc
// where it could not be mapped for want of memory.
template <typename Functions, void (*Find)(LoadedLibrary&, Functions&)>
const Functions* libraryFunctions(const char* name, std::size_t mappedBytes, std::string& why) {
    static const LibraryFunctions<Functions> loaded = [&] {  // thread-safe, once
        LibraryFunctions<Functions> load{{}, loadLibrary(name, mappedBytes)};
        if (load.library.handle != nullptr) {
            Find(load.library, load.functions);
        }
        return load;
    }();
    if (loaded.library.outOfMemory) {
        throw std::bad_alloc();
    }
    if (!loaded.library.failure.empty()) {
        why = loaded.library.failure;
        return nullptr;
    }
    return &loaded.functions;
}

}  // namespace voxthin
