// Any blocks after a voice-file header, as the sound reader of --quality high takes them:
// the survey refuses it, naming what, or the source gives exactly the samples it counted,
// and ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/open_sound_source.h"
#include "tests/fuzz/fuzz_require.h"
#include "tools/memory_byte_source.h"
#include "tools/voc_fixture_writer.h"

using voxthin::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file = voxthin::makeVocHeader();
    file.insert(file.end(), data, data + size);
    voxthin::MemoryByteSource bytes(file);
    voxthin::Failure failure;
    const voxthin::VocSurvey survey = voxthin::surveyVocFile(bytes);
    auto sound = voxthin::openSoundSource(bytes, survey, failure);
    if (sound == nullptr) {
        require(failure.failed() && (failure.reason != voxthin::FailureReason::SoundRefused ||
                                     failure.problem != voxthin::SoundProblem::None));
        return 0;
    }
    require(sound->rate() >= voxthin::LowestSourceRate &&
            sound->rate() <= voxthin::HighestSourceRate);
    if (sound->sampleCount() > (1u << 22)) {
        return 0;  // long silences: counted, not worth reading here
    }
    std::vector<float> piece(4096);
    std::uint64_t total = 0;
    std::size_t count = 0;
    voxthin::SoundSource::Step step;
    while ((step = sound->read(piece.data(), piece.size(), count)) ==
           voxthin::SoundSource::Step::Samples) {
        require(count >= 1 && count <= piece.size());
        for (std::size_t n = 0; n < count; ++n) {
            require(piece[n] >= -1.0f && piece[n] <= 1.0f);
        }
        total += count;
    }
    require(step == voxthin::SoundSource::Step::End);
    require(total == sound->sampleCount());
    return 0;
}
