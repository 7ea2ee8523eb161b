#include "sound/sndfile_library.h"

#include <cerrno>
#include <cstddef>
#include <mutex>
#include <new>

#include "sound/loaded_library.h"

namespace voxthin {

namespace {

// The library's name with its ABI version, as the package that provides it installs it.
constexpr char SndfileLibraryName[] = "libsndfile.so.1";

// What the library and the codecs it loads map, twice over (measured: 3980 KiB).
constexpr std::size_t SndfileMappedBytes = 8 << 20;

void findFunctions(LoadedLibrary& library, SndfileLibrary& f) {
    findFunction(library, "sf_open_virtual", f.openVirtual);
    findFunction(library, "sf_readf_float", f.readFramesFloat);
    findFunction(library, "sf_seek", f.seek);
    findFunction(library, "sf_error", f.error);
    findFunction(library, "sf_strerror", f.errorText);
    findFunction(library, "sf_command", f.command);
    findFunction(library, "sf_close", f.close);
}

}  // namespace

const SndfileLibrary* sndfileLibrary(std::string& why) {
    return libraryFunctions<SndfileLibrary, findFunctions>(SndfileLibraryName, SndfileMappedBytes,
                                                           why);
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
