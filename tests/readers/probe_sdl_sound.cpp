// Decodes each voice file as SDL_sound 1 plays it: Sound_NewSampleFromFile, then
// Sound_DecodeAll, in the format the decoder gives (no conversion asked for).
#include <SDL.h>
#include <SDL_sound.h>

#include "probe_output.h"

int main(int argc, char** argv) {
    if (!Sound_Init()) {
        fprintf(stderr, "probe_sdl_sound: Sound_Init: %s\n", Sound_GetError());
        return 2;
    }
    for (int at = 1; at < argc; ++at) {
        Sound_Sample* sample = Sound_NewSampleFromFile(argv[at], nullptr, 65536);
        if (sample == nullptr) {
            printRefused(argv[at], Sound_GetError());
            continue;
        }
        const Uint32 bytes = Sound_DecodeAll(sample);
        const int frameBytes = (sample->actual.format & 0xFF) / 8 * sample->actual.channels;
        if (frameBytes <= 0) {
            printRefused(argv[at], "no format");
        } else {
            printPlayed(argv[at], bytes / (unsigned)frameBytes, sample->actual.rate,
                        sample->actual.channels);
        }
        Sound_FreeSample(sample);
    }
    Sound_Quit();
    return std::fflush(stdout) == 0 ? 0 : 1;
}
