#pragma once
// libsndfile, loaded the first time a source needs it. The exact way never does, and
// loading it with the codecs it links (FLAC, Vorbis, Opus, MPEG) costs every run of the
// program about 1.5 ms, a tenth of the whole conversion of a 16 MB file.
#include <sndfile.h>

#include <string>
#include <vector>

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
    // For targets, and for the chunks of sources that libsndfile does not read itself.
    sf_count_t (*writeFramesShort)(SNDFILE*, const short*, sf_count_t) = nullptr;
    sf_count_t (*writeRaw)(SNDFILE*, const void*, sf_count_t) = nullptr;
    int (*setString)(SNDFILE*, int, const char*) = nullptr;
    const char* (*getString)(SNDFILE*, int) = nullptr;
    int (*setChunk)(SNDFILE*, const SF_CHUNK_INFO*) = nullptr;
    SF_CHUNK_ITERATOR* (*chunkIterator)(SNDFILE*, const SF_CHUNK_INFO*) = nullptr;
    SF_CHUNK_ITERATOR* (*nextChunk)(SF_CHUNK_ITERATOR*) = nullptr;
    int (*chunkSize)(const SF_CHUNK_ITERATOR*, SF_CHUNK_INFO*) = nullptr;
    int (*chunkData)(const SF_CHUNK_ITERATOR*, SF_CHUNK_INFO*) = nullptr;
};

// The library, loaded once for the whole process (threads may ask at once) and kept to
// its end; nullptr when it cannot be loaded, with `why` saying so. Throws std::bad_alloc
// where it could not be mapped for want of memory.
const SndfileLibrary* sndfileLibrary(std::string& why);

// Opens a sound for reading through `io`. The library words a refused open only in one
// error of the whole process, which an open in another thread overwrites, so the open
// and the copying of its words into `refusal` hold one lock. nullptr when refused; throws
// std::bad_alloc where the library could not have the memory it needs.
SNDFILE* openSoundForReading(const SndfileLibrary& library, SF_VIRTUAL_IO& io, SF_INFO& info,
                             void* data, std::string& refusal);
// The names of the formats that libsndfile reads, as it names them ("FLAC (Free
// Lossless Audio Codec)"), in order; not the voice file, which this program reads, nor
// headerless files.
std::vector<std::string> sndfileSourceFormats(const SndfileLibrary& library);
// The same for writing a target.
SNDFILE* openSoundForWriting(const SndfileLibrary& library, SF_VIRTUAL_IO& io, SF_INFO& info,
                             void* data, std::string& refusal);

}  // namespace voxthin
