// Loads each voice file as SDL2_mixer plays a sound: Mix_LoadWAV_RW, whose chunk holds the
// sound converted to the mixer's format. The mixer is opened on SDL's dummy driver at
// 44100 Hz, 16-bit mono, so the frames printed are at that rate.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>

#include "probe_output.h"

namespace {

constexpr int MixerRate = 44100;

}  // namespace

int main(int argc, char** argv) {
    // The mixer is opened once; each file is loaded in a child, which leaves the mixer to
    // the parent (its audio thread is not in the child, and the child only exits).
    if (setenv("SDL_AUDIODRIVER", "dummy", 1) != 0 || SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "probe_sdl_mixer: SDL_Init: %s\n", SDL_GetError());
        return ProbeFailed;
    }
    if (Mix_OpenAudio(MixerRate, AUDIO_S16SYS, 1, 1024) != 0) {
        std::fprintf(stderr, "probe_sdl_mixer: Mix_OpenAudio: %s\n", Mix_GetError());
        return ProbeFailed;
    }
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0) {
        std::fprintf(stderr, "probe_sdl_mixer: Mix_QuerySpec: %s\n", Mix_GetError());
        return ProbeFailed;
    }
    const unsigned frameBytes = SDL_AUDIO_BITSIZE(format) / 8u * static_cast<unsigned>(channels);
    const int status = probeEachFile(argc, argv, [&](const char* name) {
        SDL_RWops* file = SDL_RWFromFile(name, "rb");
        if (file == nullptr) {
            std::fprintf(stderr, "probe_sdl_mixer: %s: %s\n", name, SDL_GetError());
            return ProbeFailed;
        }
        const Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 1);
        if (chunk == nullptr) {
            printRefused(name, Mix_GetError());
        } else {
            printPlayed(name, chunk->alen / frameBytes, rate, 1);
        }
        return 0;
    });
    Mix_CloseAudio();
    SDL_Quit();
    return status;
}
