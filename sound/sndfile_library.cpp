#include "sound/sndfile_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <mutex>
#include <new>

#include "sound/memory_at_hand.h"

namespace voxthin {

namespace {

// The library's name with its ABI version, as the package that provides it installs it.
constexpr char LibraryName[] = "libsndfile.so.1";

struct Loaded {
    SndfileLibrary functions;
    std::string failure;  // empty when every function was found
    // The library or one it needs could not be mapped for want of memory.
    bool outOfMemory = false;
};

// What the library and the codecs it loads map, twice over (measured: 3980 KiB).
constexpr std::size_t MappedBytes = 8 << 20;

template <typename Function>
bool find(void* library, const char* name, Function& function, std::string& failure) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr && failure.empty()) {
        failure = std::string(LibraryName) + " has no " + name;
    }
    return function != nullptr;
}

Loaded load() {
    Loaded loaded;
    // Never closed: sources of any thread may use it until the process ends.
    void* library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // The loader words a mapping refused for want of memory as any failed mapping, and
        // leaves no errno: where as much as the library maps cannot be had now either,
        // memory is what it lacked.
        loaded.outOfMemory = !memoryAtHand(MappedBytes);
        const char* why = dlerror();
        loaded.failure = why != nullptr ? why : std::string(LibraryName) + " cannot be loaded";
        return loaded;
    }
    SndfileLibrary& f = loaded.functions;
    find(library, "sf_open_virtual", f.openVirtual, loaded.failure);
    find(library, "sf_readf_float", f.readFramesFloat, loaded.failure);
    find(library, "sf_seek", f.seek, loaded.failure);
    find(library, "sf_error", f.error, loaded.failure);
    find(library, "sf_strerror", f.errorText, loaded.failure);
    find(library, "sf_command", f.command, loaded.failure);
    find(library, "sf_close", f.close, loaded.failure);
    return loaded;
}

}  // namespace

const SndfileLibrary* sndfileLibrary(std::string& why) {
    static const Loaded loaded = load();  // thread-safe, once
    if (loaded.outOfMemory) {
        throw std::bad_alloc();
    }
    if (!loaded.failure.empty()) {
        why = loaded.failure;
        return nullptr;
    }
    return &loaded.functions;
}

SNDFILE* openSoundForReading(const SndfileLibrary& library, SF_VIRTUAL_IO& io, SF_INFO& info,
                             void* data, std::string& refusal) {
    // Guards the library's one error of the process; lives as long as the library does.
    static std::mutex openLock;
    const std::lock_guard<std::mutex> hold(openLock);
    // The library tells a refused allocation by its words only; the allocator's errno says
    // it plainly. Memory is memory, whatever the file.
    errno = 0;
    SNDFILE* file = library.openVirtual(&io, SFM_READ, &info, data);
    if (file == nullptr && errno == ENOMEM) {
        throw std::bad_alloc();
    }
    if (file == nullptr) {
        refusal = library.errorText(nullptr);
    }
    return file;
}

}  // namespace voxthin
