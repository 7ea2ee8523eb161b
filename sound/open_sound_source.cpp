#include "sound/open_sound_source.h"

#include <cstring>

#include "sound/sndfile_source.h"
#include "sound/voc_sound_source.h"

namespace voxthin {

namespace {

// The signature and the end-of-file mark that follows it.
constexpr char VocMagic[] = "Creative Voice File\x1A";

bool looksLikeVoiceFile(ByteSource& file) {
    std::uint8_t start[sizeof VocMagic - 1];
    return file.size() >= sizeof start && file.readAt(0, start, sizeof start) &&
           std::memcmp(start, VocMagic, sizeof start) == 0;
}

}  // namespace

std::unique_ptr<MonoSoundSource> openSoundSource(ByteSource& file, Failure& failure) {
    if (looksLikeVoiceFile(file)) {
        auto voice = std::make_unique<VocSoundSource>(file);
        if (!voice->open()) {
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
