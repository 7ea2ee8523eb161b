#include "info/source_picture.h"

#include <memory>
#include <vector>

#include "sound/open_sound_source.h"
#include "sound/sound_source.h"

namespace voxthin {

namespace {

// The frames read at a time.
constexpr std::size_t FramesAtOnce = 4096;

// Reads every frame of `sound` into `each`; false with `failure` when reading fails.
template <typename Each>
bool readAll(SoundSource& sound, Failure& failure, Each each) {
    std::vector<float> samples(FramesAtOnce * sound.channelsGiven());
    for (;;) {
        std::size_t count = 0;
        switch (sound.read(samples.data(), FramesAtOnce, count)) {
            case SoundSource::Step::Samples:
                each(samples.data(), count);
                break;
            case SoundSource::Step::End:
                return true;
            case SoundSource::Step::Failed:
                failure = sound.failure();
                return false;
        }
    }
}

}  // namespace

bool drawSourcePicture(ByteSource& file, const std::string& name, const VocSurvey& survey,
                       const BlockStarts& blocks, std::string& svg, Failure& failure) {
    std::unique_ptr<SoundSource> sound = openSoundSource(file, survey, failure);
    if (!sound) {
        return false;
    }
    PictureFacts facts;
    facts.frames = sound->sampleCount();
    if (!sound->sampleCountKnown()) {
        // The columns need the whole length first: a pass to count the frames, then a
        // fresh reader.
        std::uint64_t frames = 0;
        if (!readAll(*sound, failure, [&](const float*, std::size_t count) { frames += count; })) {
            return false;
        }
        sound = openSoundSource(file, survey, failure);
        if (!sound) {
            return false;
        }
        facts.frames = frames;
    }
    facts.name = name;
    facts.rate = sound->rate();
    facts.channels = sound->channels() == 2 ? 2 : 1;
    facts.bits = sound->sampleBits() == 8 ? 8 : 16;
    switch (survey.layout) {
        case VocLayout::Blocks:
            facts.marks = survey.structure.marks;
            facts.blocks = blocks;
            break;
        case VocLayout::WholeFile:
            // Every byte from offset 32 is a sample of the first block.
            if (!blocks.kept().empty()) {
                facts.blocks.add(blocks.kept().front());
            }
            break;
        default: {
            StructureLeftOut leftOut;  // what gives no mark is not drawn
            facts.marks = sound->structure(leftOut).marks;
            break;
        }
    }
    if (facts.channels == 2) {
        sound->keepChannels();
    }
    const PictureTimeline timeline(facts.marks, facts.frames, facts.rate);
    WaveformColumns columns(timeline, facts.channels, edgeFramesOf(facts.marks, facts.frames));
    if (!readAll(*sound, failure,
                 [&](const float* samples, std::size_t count) { columns.add(samples, count); })) {
        return false;
    }
    facts.waveform = columns.finish();
    svg = pictureSvg(facts);
    return true;
}

}  // namespace voxthin
