// Decodes each voice file as SDL_sound 1 plays it: Sound_NewSampleFromFile, then
// Sound_DecodeAll, in the format the decoder gives (no conversion asked for).
#include <SDL.h>
#include <SDL_sound.h>

#include "probe_output.h"

int main(int argc, char** argv) {
    return probeEachFile(argc, argv, [](const char* name) {
        if (Sound_Init() == 0) {
            std::fprintf(stderr, "probe_sdl_sound: Sound_Init: %s\n", Sound_GetError());
            return ProbeFailed;
        }
        Sound_Sample* sample = Sound_NewSampleFromFile(name, nullptr, 65536);
        if (sample == nullptr) {
            printRefused(name, Sound_GetError());
        } else {
            const Uint32 bytes = Sound_DecodeAll(sample);
            const int frameBytes = (sample->actual.format & 0xFF) / 8 * sample->actual.channels;
            if (frameBytes <= 0) {
                printRefused(name, "no format");
            } else {
                printPlayed(name, bytes / static_cast<unsigned>(frameBytes), sample->actual.rate,
                            sample->actual.channels);
            }
            Sound_FreeSample(sample);
        }
        Sound_Quit();
        return 0;
    });
}
