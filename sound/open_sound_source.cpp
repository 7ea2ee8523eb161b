/*
 * Picks the reader by the voice file signature alone, opens it and hands it over only when that
 * succeeds.
 */
#include "sound/open_sound_source.h"

#include "sound/sndfile_source.h"
#include "sound/voc_sound_source.h"

namespace voxthin {

std::unique_ptr<MonoSoundSource> openSoundSource(ByteSource& file, Failure& failure,
                                                 bool silenceAsSound) {
    if (VocReader(file).header().signature) {
        auto voice = std::make_unique<VocSoundSource>(file, silenceAsSound);
        if (!voice->open()) {
            // The failure is taken before the return destroys the reader; libsndfile is not tried
            // next.
            failure = voice->failure();
            return nullptr;
        }
        return voice;
    }
    auto other = std::make_unique<SndfileSoundSource>(file);
    if (!other->open()) {
        failure = other->failure();
        return nullptr;
    }
    return other;
}

}  // namespace voxthin
