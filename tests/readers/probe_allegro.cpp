// Loads each voice file as Allegro 5 plays a sample: al_load_sample of the acodec addon.
#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>

#include "probe_output.h"

int main(int argc, char** argv) {
    return probeEachFile(argc, argv, [](const char* name) {
        if (!al_install_system(ALLEGRO_VERSION_INT, nullptr) || !al_init_acodec_addon()) {
            std::fprintf(stderr,
                         "probe_allegro: the Allegro system or its acodec addon did "
                         "not start\n");
            return ProbeFailed;
        }
        // The audio addon keeps the samples' destructors, so al_create_sample needs it
        // installed; it sets them up before it looks for a device, and a machine without
        // one (as under CI) loads samples all the same.
        al_install_audio();
        ALLEGRO_SAMPLE* sample = al_load_sample(name);
        if (sample == nullptr) {
            printRefused(name, "al_load_sample gave no sample");
        } else {
            printPlayed(name, al_get_sample_length(sample), al_get_sample_frequency(sample),
                        static_cast<int>(al_get_channel_count(al_get_sample_channels(sample))));
            al_destroy_sample(sample);
        }
        al_uninstall_system();
        return 0;
    });
}
