#include "sound/soxr_library.h"

#include <cstddef>

#include "sound/loaded_library.h"

namespace voxthin {

namespace {

// The library's name with its ABI version, as the package that provides it installs it.
constexpr char SoxrLibraryName[] = "libsoxr.so.0";

// What the library and the OpenMP runtime map, twice over (measured: 716 KiB).
constexpr std::size_t SoxrMappedBytes = 2 << 20;

void findFunctions(LoadedLibrary& library, SoxrLibrary& f) {
    findFunction(library, "soxr_create", f.create);
    findFunction(library, "soxr_process", f.process);
    findFunction(library, "soxr_clear", f.clear);
    findFunction(library, "soxr_delete", f.destroy);
    findFunction(library, "soxr_quality_spec", f.qualitySpec);
    findFunction(library, "soxr_io_spec", f.ioSpec);
    findFunction(library, "soxr_runtime_spec", f.runtimeSpec);
}

}  // namespace

const SoxrLibrary* soxrLibrary(std::string& why) {
    return libraryFunctions<SoxrLibrary, findFunctions>(SoxrLibraryName, SoxrMappedBytes, why);
}

}  // namespace voxthin
