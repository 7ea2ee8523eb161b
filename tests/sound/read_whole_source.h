#pragma once
// Everything a sound source gives, for the tests of the sources.
#include <gtest/gtest.h>

#include <vector>

#include "sound/sound_source.h"

namespace voxthin::testing {

// Every sample of `sound`, read in pieces of `piece` samples; a read that ends other
// than at the end fails the test.
inline std::vector<float> readAll(MonoSoundSource& sound, std::size_t piece = 3) {
    std::vector<float> all;
    std::vector<float> buffer(piece);
    std::size_t count = 0;
    MonoSoundSource::Step step;
    while ((step = sound.read(buffer.data(), buffer.size(), count)) ==
           MonoSoundSource::Step::Samples) {
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
    }
    EXPECT_EQ(step, MonoSoundSource::Step::End) << sound.failure().detail;
    return all;
}

}  // namespace voxthin::testing
