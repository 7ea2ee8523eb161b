// Reads each voice file as libsndfile plays it: sf_open, then every frame sf_readf gives.
#include <sndfile.h>

#include "probe_output.h"

int main(int argc, char** argv) {
    for (int at = 1; at < argc; ++at) {
        SF_INFO info{};
        SNDFILE* sound = sf_open(argv[at], SFM_READ, &info);
        if (sound == nullptr) {
            printRefused(argv[at], sf_strerror(nullptr));
            continue;
        }
        static short frames[4096 * 8];
        const sf_count_t room = (sf_count_t)(sizeof frames / sizeof frames[0]) / info.channels;
        unsigned long long total = 0;
        for (sf_count_t got; (got = sf_readf_short(sound, frames, room)) > 0;) {
            total += (unsigned long long)got;
        }
        printPlayed(argv[at], total, info.samplerate, info.channels);
        sf_close(sound);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
