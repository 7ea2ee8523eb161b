#pragma once
// libsndfile, loaded the first time a source needs it. The exact way never does, and
// loading it with the codecs it links (FLAC, Vorbis, Opus, MPEG) costs every run of the
// program about 1.5 ms, a tenth of the whole conversion of a 16 MB file.
#include <sndfile.h>

#include <string>

namespace voxthin {

// The functions used, as the library gives them.
struct SndfileLibrary {
    SNDFILE* (*openVirtual)(SF_VIRTUAL_IO*, int, SF_INFO*, void*) = nullptr;
    sf_count_t (*readFramesFloat)(SNDFILE*, float*, sf_count_t) = nullptr;
    sf_count_t (*seek)(SNDFILE*, sf_count_t, int) = nullptr;
    int (*error)(SNDFILE*) = nullptr;
    const char* (*errorText)(SNDFILE*) = nullptr;
    int (*command)(SNDFILE*, int, void*, int) = nullptr;
    int (*close)(SNDFILE*) = nullptr;
};

// The library, loaded once for the whole process (threads may ask at once) and kept to
// its end; nullptr when it cannot be loaded, with `why` saying so.
const SndfileLibrary* sndfileLibrary(std::string& why);

}  // namespace voxthin
