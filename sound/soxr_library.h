#pragma once
// libsoxr, loaded the first time a conversion filters. The exact way never does, and
// loading it with the OpenMP runtime it links costs every run of the program a part of
// its start.
#include <soxr.h>

#include <string>

namespace voxthin {

// The functions used, as the library's header declares them.
struct SoxrLibrary {
    decltype(&soxr_create) create = nullptr;
    decltype(&soxr_process) process = nullptr;
    decltype(&soxr_clear) clear = nullptr;
    decltype(&soxr_delete) destroy = nullptr;
    decltype(&soxr_quality_spec) qualitySpec = nullptr;
    decltype(&soxr_io_spec) ioSpec = nullptr;
    decltype(&soxr_runtime_spec) runtimeSpec = nullptr;
};

// The library, loaded once for the whole process (threads may ask at once) and kept to
// its end; nullptr when it cannot be loaded, with `why` saying so. Throws std::bad_alloc
// where it could not be mapped for want of memory.
const SoxrLibrary* soxrLibrary(std::string& why);

}  // namespace voxthin
