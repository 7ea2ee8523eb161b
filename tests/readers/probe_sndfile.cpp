// Reads each voice file as libsndfile plays it: sf_open, then every frame sf_readf gives.
#include <sndfile.h>

#include "probe_output.h"

// Counts the frames libsndfile delivers for each file in a child process, and prints its error
// text when sf_open fails.
int main(int argc, char** argv) {
    return probeEachFile(argc, argv, [](const char* name) {
        SF_INFO info{};
        SNDFILE* sound = sf_open(name, SFM_READ, &info);
        if (sound == nullptr) {
            printRefused(name, sf_strerror(nullptr));
            return 0;
        }
        static short frames[4096 * 8];
        // Whole frames, not samples: the 32768 shorts hold 16384 stereo frames or 10922 of three
        // channels, so a read stays inside the buffer.
        const sf_count_t room = static_cast<sf_count_t>(sizeof frames / sizeof frames[0]) /
                                (info.channels > 0 ? info.channels : 1);
        unsigned long long total = 0;
        for (sf_count_t got; (got = sf_readf_short(sound, frames, room)) > 0;) {
            total += static_cast<unsigned long long>(got);
        }
        printPlayed(name, total, info.samplerate, info.channels);
        sf_close(sound);
        return 0;
    });
}
