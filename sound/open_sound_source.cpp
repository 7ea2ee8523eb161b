/*
 * Chooses a reader by the survey's layout and hands it over ready to read, or copies out the
 * failure and returns null.
 */
#include "sound/open_sound_source.h"

#include "sound/sndfile_source.h"
#include "sound/voc_sound_source.h"

namespace voxthin {

std::unique_ptr<SoundSource> openSoundSource(ByteSource& file, const VocSurvey& survey,
                                             Failure& failure) {
    switch (survey.layout) {
        case VocLayout::ReadFailed:
            failure = file.readFailure();
            return nullptr;
        case VocLayout::WholeFile:
        case VocLayout::Blocks:
            // A refused voice file ends here; it is not tried with libsndfile.
            if (survey.filterRefusal.failed()) {
                failure = survey.filterRefusal;
                return nullptr;
            }
            return std::make_unique<VocSoundSource>(file, survey);
        case VocLayout::NotVoiceFile:
            break;
    }
    auto other = std::make_unique<SndfileSoundSource>(file);
    if (!other->open()) {
        // Copied before returning, since `other` and the reader it owns are destroyed then.
        failure = other->failure();
        return nullptr;
    }
    return other;
}

}  // namespace voxthin
