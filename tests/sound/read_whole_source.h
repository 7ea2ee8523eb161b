#pragma once
// Everything a sound source gives, for the tests of the sources.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sound/open_sound_source.h"
#include "sound/sound_source.h"
#include "voc/voc_survey.h"

namespace voxthin::testing {

// Every sample of `sound`, read in pieces of `piece` samples; a read that ends other
// than at the end fails the test.
inline std::vector<float> readAll(SoundSource& sound, std::size_t piece = 3) {
    std::vector<float> all;
    std::vector<float> buffer(piece);
    std::size_t count = 0;
    SoundSource::Step step;
    while ((step = sound.read(buffer.data(), buffer.size(), count)) == SoundSource::Step::Samples) {
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
    }
    EXPECT_EQ(step, SoundSource::Step::End) << static_cast<int>(sound.failure().reason);
    return all;
}

// A source surveyed and opened as the conversion opens it: `sound` is null, and `failure`
// says why, when it cannot be converted. `file` outlives it.
struct SurveyedSound {
    explicit SurveyedSound(ByteSource& file)
        : survey(surveyVocFile(file)), sound(openSoundSource(file, survey, failure)) {}
    VocSurvey survey;
    Failure failure;
    std::unique_ptr<SoundSource> sound;
};

}  // namespace voxthin::testing
