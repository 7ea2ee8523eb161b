#include "sound/sndfile_library.h"

#include <algorithm>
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
    findFunction(library, "sf_writef_short", f.writeFramesShort);
    findFunction(library, "sf_write_raw", f.writeRaw);
    findFunction(library, "sf_set_string", f.setString);
    findFunction(library, "sf_get_string", f.getString);
    findFunction(library, "sf_set_chunk", f.setChunk);
    findFunction(library, "sf_get_chunk_iterator", f.chunkIterator);
    findFunction(library, "sf_next_chunk_iterator", f.nextChunk);
    findFunction(library, "sf_get_chunk_size", f.chunkSize);
    findFunction(library, "sf_get_chunk_data", f.chunkData);
}

SNDFILE* openGuarded(const SndfileLibrary& library, SF_VIRTUAL_IO& io, int mode, SF_INFO& info,
                     void* data, std::string& refusal) {
    // Guards the library's one error of the process; lives as long as the library does.
    static std::mutex openLock;
    const std::lock_guard<std::mutex> hold(openLock);
    // The library tells a refused allocation by its words only; the allocator's errno says
    // it plainly. Memory is memory, whatever the file.
    errno = 0;
    SNDFILE* file = library.openVirtual(&io, mode, &info, data);
    if (file == nullptr && errno == ENOMEM) {
        throw std::bad_alloc();
    }
    if (file == nullptr) {
        refusal = library.errorText(nullptr);
    }
    return file;
}

}  // namespace

const SndfileLibrary* sndfileLibrary(std::string& why) {
    return libraryFunctions<SndfileLibrary, findFunctions>(SndfileLibraryName, SndfileMappedBytes,
                                                           why);
}

SNDFILE* openSoundForReading(const SndfileLibrary& library, SF_VIRTUAL_IO& io, SF_INFO& info,
                             void* data, std::string& refusal) {
    return openGuarded(library, io, SFM_READ, info, data, refusal);
}

std::vector<std::string> sndfileSourceFormats(const SndfileLibrary& library) {
    std::vector<std::string> names;
    int count = 0;
    if (library.command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count) != 0) {
        return names;
    }
    for (int n = 0; n < count; ++n) {
        SF_FORMAT_INFO format{};
        format.format = n;
        if (library.command(nullptr, SFC_GET_FORMAT_MAJOR, &format, sizeof format) != 0 ||
            format.name == nullptr) {
            continue;
        }
        // A headerless file is read only with its format given, and a voice file is read
        // by this program itself.
        const int major = format.format & SF_FORMAT_TYPEMASK;
        if (major == SF_FORMAT_RAW || major == SF_FORMAT_VOC) {
            continue;
        }
        std::string name = format.name;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

SNDFILE* openSoundForWriting(const SndfileLibrary& library, SF_VIRTUAL_IO& io, SF_INFO& info,
                             void* data, std::string& refusal) {
    return openGuarded(library, io, SFM_WRITE, info, data, refusal);
}

}  // namespace voxthin
