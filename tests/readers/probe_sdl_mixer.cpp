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
    if (setenv("SDL_AUDIODRIVER", "dummy", 1) != 0) {
        return 2;
    }
    return probeEachFile(argc, argv, [](const char* name) {
        if (SDL_Init(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "probe_sdl_mixer: SDL_Init: %s\n", SDL_GetError());
            return 2;
        }
        if (Mix_OpenAudio(MixerRate, AUDIO_S16SYS, 1, 1024) != 0) {
            std::fprintf(stderr, "probe_sdl_mixer: Mix_OpenAudio: %s\n", Mix_GetError());
            return 2;
        }
        int rate = 0;
        Uint16 format = 0;
        int channels = 0;
        if (Mix_QuerySpec(&rate, &format, &channels) == 0) {
            std::fprintf(stderr, "probe_sdl_mixer: Mix_QuerySpec: %s\n", Mix_GetError());
            return 2;
        }
        const unsigned frameBytes =
            SDL_AUDIO_BITSIZE(format) / 8u * static_cast<unsigned>(channels);
        SDL_RWops* file = SDL_RWFromFile(name, "rb");
        if (file == nullptr) {
            std::fprintf(stderr, "probe_sdl_mixer: %s: %s\n", name, SDL_GetError());
            return 2;
        }
        Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 1);
        if (chunk == nullptr) {
            printRefused(name, Mix_GetError());
        } else {
            printPlayed(name, chunk->alen / frameBytes, rate, 1);
            Mix_FreeChunk(chunk);
        }
        Mix_CloseAudio();
        SDL_Quit();
        return 0;
    });
}
