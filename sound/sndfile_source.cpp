#include "sound/sndfile_source.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "sound/declared_rate.h"
#include "sound/sndfile_library.h"

namespace voxthin {

namespace {

using Input = SndfileSoundSource::Input;

sf_count_t inputLength(void* data) {
    return static_cast<sf_count_t>(static_cast<Input*>(data)->file->size());
}

sf_count_t inputSeek(sf_count_t offset, int whence, void* data) {
    auto& input = *static_cast<Input*>(data);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<sf_count_t>(input.position);
    } else if (whence == SEEK_END) {
        base = static_cast<sf_count_t>(input.file->size());
    }
    const sf_count_t position = base + offset;
    if (position < 0) {
        return -1;
    }
    input.position = static_cast<std::uint64_t>(position);
    return position;
}

sf_count_t inputRead(void* buffer, sf_count_t count, void* data) {
    auto& input = *static_cast<Input*>(data);
    const std::uint64_t size = input.file->size();
    if (count <= 0 || input.position >= size) {
        return 0;
    }
    const std::uint64_t length =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), size - input.position);
    if (!input.file->readAt(input.position, static_cast<std::uint8_t*>(buffer),
                            static_cast<std::size_t>(length))) {
        input.failed = true;
        return 0;
    }
    input.position += length;
    return static_cast<sf_count_t>(length);
}

sf_count_t inputWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t inputTell(void* data) {
    return static_cast<sf_count_t>(static_cast<Input*>(data)->position);
}

// "Signed 16 bit PCM", "WAV (Microsoft)", ... as libsndfile names them.
std::string formatName(const SndfileLibrary& library, int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (library.command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 ||
        info.name == nullptr) {
        return "format " + std::to_string(format);
    }
    return info.name;
}

SoundFileFormat formatOf(int major) {
    switch (major) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
            return SoundFileFormat::Wav;
        case SF_FORMAT_W64:
            return SoundFileFormat::Wave64;
        case SF_FORMAT_RF64:
            return SoundFileFormat::Rf64;
        case SF_FORMAT_AIFF:
            return SoundFileFormat::Aiff;
        case SF_FORMAT_FLAC:
            return SoundFileFormat::Flac;
        case SF_FORMAT_OGG:
            return SoundFileFormat::Ogg;
        case SF_FORMAT_AU:
            return SoundFileFormat::Au;
        case SF_FORMAT_CAF:
            return SoundFileFormat::Caf;
#ifdef SF_FORMAT_MPEG
        case SF_FORMAT_MPEG:
            return SoundFileFormat::Mp3;
#endif
        default:
            return SoundFileFormat::Other;
    }
}

// A refusal of a file of `format`, which libsndfile names `name`.
Failure formatRefusal(SoundProblem problem, SoundFileFormat format, const std::string& name) {
    Failure failure = soundRefusal(problem);
    failure.problemCode = static_cast<std::uint32_t>(format);
    failure.detail = name;
    return failure;
}

// Frames read from libsndfile at a time.
constexpr std::size_t FramesAtMost = 8192;

// The number after "KEY :" on a line of libsndfile's account of the header, and the one
// after "(should be" on that line (0 when there is none); false without such a line.
bool headerLogValue(const std::string& log, const std::string& key, std::uint64_t& value,
                    std::uint64_t& shouldBe) {
    std::size_t line = 0;
    while (line < log.size()) {
        std::size_t end = log.find('\n', line);
        if (end == std::string::npos) {
            end = log.size();
        }
        const std::string text = log.substr(line, end - line);
        line = end + 1;
        const std::size_t colon = text.find(':');
        const std::size_t first = text.find_first_not_of(' ');
        if (colon == std::string::npos || first >= colon) {
            continue;
        }
        std::string name = text.substr(first, colon - first);
        name.erase(name.find_last_not_of(' ') + 1);
        if (name != key) {
            continue;
        }
        char* after = nullptr;
        const char* number = text.c_str() + colon + 1;
        value = std::strtoull(number, &after, 10);
        if (after == number || (*after != '\0' && *after != ' ')) {
            return false;  // "0xFFFFFFFF": the size is elsewhere
        }
        const std::size_t should = text.find("(should be ");
        shouldBe = should == std::string::npos
                       ? 0
                       : std::strtoull(text.c_str() + should + 11, nullptr, 10);
        return true;
    }
    return false;
}

// Bytes of one sample of the PCM and float encodings, 0 for the others.
std::uint64_t sampleBytes(int subformat) {
    switch (subformat) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

// The frames the header declares. libsndfile counts the frames the file holds, and says
// what the header declared only in its account of the header: the frame count of an
// AIFF's COMM chunk, of RF64's ds64 and of FLAC's stream information, or the length of a
// WAV's data chunk, where it corrects a length past the end of the file. A data length
// of 0xFFFFFFFF is a stream's, written before its length was known: it declares nothing.
std::uint64_t declaredFrames(const SndfileLibrary& library, SNDFILE* file, const SF_INFO& info,
                             std::uint64_t frames) {
    std::string log(4096, '\0');
    library.command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.resize(std::strlen(log.c_str()));
    std::uint64_t value = 0;
    std::uint64_t shouldBe = 0;
    if (headerLogValue(log, "Frames", value, shouldBe)) {
        return value;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) ||
        !headerLogValue(log, "data", value, shouldBe) || shouldBe == 0 || value >= UINT32_MAX) {
        return frames;
    }
    const std::uint64_t frameBytes =
        sampleBytes(info.format & SF_FORMAT_SUBMASK) * static_cast<std::uint64_t>(info.channels);
    // Packed encodings: as many frames to a byte as in the part the file holds.
    return frameBytes > 0 ? value / frameBytes
                          : static_cast<std::uint64_t>(static_cast<double>(frames) *
                                                       static_cast<double>(value) /
                                                       static_cast<double>(shouldBe));
}

}  // namespace

struct SndfileSoundSource::Handle {
    const SndfileLibrary* library = nullptr;
    SNDFILE* file = nullptr;
    ~Handle() {
        if (file != nullptr) {
            library->close(file);  // read only: nothing is lost whatever it reports
        }
    }
};

SndfileSoundSource::SndfileSoundSource(ByteSource& file) {
    input_.file = &file;
}

SndfileSoundSource::~SndfileSoundSource() = default;

bool SndfileSoundSource::open() {
    SF_VIRTUAL_IO io{inputLength, inputSeek, inputRead, inputWrite, inputTell};
    SF_INFO info{};
    handle_ = std::make_unique<Handle>();
    if (input_.file->size() == 0) {
        failure_ = soundRefusal(SoundProblem::Empty);
        return false;
    }
    std::string unloadable;
    handle_->library = sndfileLibrary(unloadable);
    if (handle_->library == nullptr) {
        failure_ = soundRefusal(SoundProblem::LibraryUnloadable);
        failure_.detail = unloadable;
        return false;
    }
    const SndfileLibrary& library = *handle_->library;
    std::string refusal;
    handle_->file = openSoundForReading(library, io, info, &input_, refusal);
    // The rate as the header has it: libsndfile refuses some that are no rate and turns
    // others into one.
    const DeclaredRate declared = declaredRate(*input_.file);
    if (handle_->file == nullptr) {
        if (input_.failed) {
            failure_ = input_.file->readFailure();
        } else if (declared.found && !convertibleSourceRate(declared.rate)) {
            failure_ = rateRefusal(declared.rate, declared.format);
        } else {
            failure_ = soundRefusal(SoundProblem::NotSound);
            failure_.detail = refusal;
        }
        return false;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    layout_.voiceFile = false;
    layout_.format = formatOf(major);
    layout_.formatName = formatName(library, major);
    layout_.codingName = formatName(library, info.format & SF_FORMAT_SUBMASK);
    layout_.channels = static_cast<unsigned>(std::max(info.channels, 0));
    rate_ = info.samplerate;
    channels_ = info.channels;
    subformat_ = info.format & SF_FORMAT_SUBMASK;
    // libsndfile counts SF_COUNT_MAX frames where the header does not say.
    countKnown_ = info.frames >= 0 && info.frames != SF_COUNT_MAX && !declared.lengthUnknown;
    frames_ = countKnown_ ? static_cast<std::uint64_t>(info.frames) : 0;
    declaredFrames_ =
        declared.lengthUnknown ? 0 : declaredFrames(library, handle_->file, info, frames_);
    // What the conversion does not take; the file stays open for the inspector's look.
    if (info.channels != 1 && info.channels != 2) {
        failure_ = formatRefusal(SoundProblem::ChannelCount, layout_.format, layout_.formatName);
        failure_.first = info.channels;
        return false;
    }
    const double rate = declared.found ? declared.rate : info.samplerate;
    if (!convertibleSourceRate(rate)) {
        failure_ = rateRefusal(rate, layout_.format);
        failure_.detail = layout_.formatName;
        return false;
    }
    frameBuffer_.resize(FramesAtMost * static_cast<std::size_t>(channels_));
    return true;
}

bool SndfileSoundSource::readable() const {
    return handle_ && handle_->file != nullptr;
}

std::vector<std::uint8_t> SndfileSoundSource::chunkData(const char* id) const {
    const SndfileLibrary& library = *handle_->library;
    SF_CHUNK_INFO wanted{};
    std::memcpy(wanted.id, id, 4);
    wanted.id_size = 4;
    std::vector<std::uint8_t> data;
    SF_CHUNK_ITERATOR* chunk = library.chunkIterator(handle_->file, &wanted);
    if (chunk == nullptr) {
        return data;
    }
    SF_CHUNK_INFO info{};
    if (library.chunkSize(chunk, &info) != SF_ERR_NO_ERROR || info.datalen == 0) {
        return data;
    }
    data.resize(info.datalen);
    info.data = data.data();
    if (library.chunkData(chunk, &info) != SF_ERR_NO_ERROR) {
        data.clear();
    }
    return data;
}

unsigned SndfileSoundSource::sampleBits() const {
    return static_cast<unsigned>(8 * sampleBytes(subformat_));
}

SoundFileDetails SndfileSoundSource::details() const {
    SoundFileDetails details;
    if (!handle_ || handle_->file == nullptr) {
        return details;
    }
    const SndfileLibrary& library = *handle_->library;
    details.bits = sampleBits();
    if (layout_.format == SoundFileFormat::Aiff) {
        // libsndfile keeps only some of an AIFF file's markers: its chunks are read here.
        std::vector<SoundFileLoop> loops;
        parseAiffStructure(chunkData("MARK"), chunkData("INST"), details.cues, loops);
        for (const SoundFileLoop& loop : loops) {
            SoundFileDetails::Loop forward;
            static_cast<SoundFileLoop&>(forward) = loop;
            details.loops.push_back(forward);
        }
        return details;
    }
    std::uint32_t cueCount = 0;
    if (library.command(handle_->file, SFC_GET_CUE_COUNT, &cueCount, sizeof cueCount) == SF_TRUE &&
        cueCount > 0) {
        auto cues = std::make_unique<SF_CUES>();
        if (library.command(handle_->file, SFC_GET_CUE, cues.get(), sizeof(SF_CUES)) == SF_TRUE) {
            const std::uint32_t count = std::min<std::uint32_t>(cues->cue_count, 100);
            for (std::uint32_t n = 0; n < count; ++n) {
                const SF_CUE_POINT& point = cues->cue_points[n];
                const std::size_t length = strnlen(point.name, sizeof point.name);
                details.cues.push_back({static_cast<std::uint32_t>(point.indx), point.sample_offset,
                                        std::string(point.name, length)});
            }
        }
    }
    SF_INSTRUMENT instrument{};
    if (library.command(handle_->file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) ==
        SF_TRUE) {
        const int count = std::clamp(instrument.loop_count, 0, 16);
        for (int n = 0; n < count; ++n) {
            SoundFileDetails::Loop loop;
            switch (instrument.loops[n].mode) {
                case SF_LOOP_NONE:
                    loop.mode = SoundFileDetails::Loop::Mode::None;
                    break;
                case SF_LOOP_BACKWARD:
                    loop.mode = SoundFileDetails::Loop::Mode::Backward;
                    break;
                case SF_LOOP_ALTERNATING:
                    loop.mode = SoundFileDetails::Loop::Mode::Alternating;
                    break;
                default:
                    break;
            }
            // libsndfile gives the frame after a loop's last, as it takes it in a target.
            loop.start = instrument.loops[n].start;
            loop.end = instrument.loops[n].end;
            loop.count = instrument.loops[n].count;
            details.loops.push_back(loop);
        }
    }
    return details;
}

SourceStructure SndfileSoundSource::structure(StructureLeftOut& leftOut) const {
    const SoundFileDetails found = details();
    std::vector<SoundFileLoop> loops;
    for (const SoundFileDetails::Loop& loop : found.loops) {
        if (loop.mode == SoundFileDetails::Loop::Mode::None) {
            continue;  // no loop, only its place
        }
        // A loop that plays backward too is repeated forward, as a voice file repeats.
        loops.push_back(loop);
    }
    return sourceStructureOf(found.cues, loops, frames_, leftOut);
}

SndfileSoundSource::Step SndfileSoundSource::fail(Failure failure) {
    failure_ = std::move(failure);
    ended_ = true;
    endStep_ = Step::Failed;
    return endStep_;
}

std::uint64_t SndfileSoundSource::bytesRead() const {
    return input_.position;
}

std::unique_ptr<SoundSource> SndfileSoundSource::replica() const {
    auto copy = std::make_unique<SndfileSoundSource>(*input_.file);
    if (!copy->open()) {
        return nullptr;
    }
    if (channelsGiven() == 2) {
        copy->keepChannels();
    }
    const auto at = static_cast<sf_count_t>(framesGiven_);
    if (at == 0) {
        return copy;
    }
    if (copy->handle_->library->seek(copy->handle_->file, at, SEEK_SET) == at) {
        copy->framesGiven_ = framesGiven_;
        return copy;
    }
    // A decoder that cannot seek gives the frames before again.
    std::vector<float> skipped(FramesAtMost * 2);
    while (copy->framesGiven_ < framesGiven_) {
        std::size_t count = 0;
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(FramesAtMost, framesGiven_ - copy->framesGiven_));
        if (copy->read(skipped.data(), wanted, count) != Step::Samples) {
            return nullptr;
        }
    }
    return copy;
}

sf_count_t SndfileSoundSource::framesBeforeDamage(sf_count_t got) {
    // libsndfile reports damage for a whole read, which the frames before the damaged one
    // may have begun: read them again one at a time, up to the one that meets it. The
    // decoder gives the same values again; where it cannot seek, none are kept.
    const SndfileLibrary& library = *handle_->library;
    if (library.seek(handle_->file, static_cast<sf_count_t>(framesGiven_), SEEK_SET) < 0) {
        return 0;
    }
    std::vector<float> frame(static_cast<std::size_t>(channels_));
    sf_count_t good = 0;
    while (good < got && library.readFramesFloat(handle_->file, frame.data(), 1) == 1 &&
           library.error(handle_->file) == SF_ERR_NO_ERROR && !input_.failed) {
        ++good;
    }
    return good;
}

SndfileSoundSource::Step SndfileSoundSource::read(float* samples, std::size_t capacity,
                                                  std::size_t& count) {
    count = 0;
    if (ended_ || !handle_ || handle_->file == nullptr) {
        return ended_ ? endStep_
                      : fail(ownFailure(FailedStep::Decode, {}, FailureReason::ShortRead));
    }
    auto end = [&] {
        ended_ = true;
        endStep_ = Step::End;
        return endStep_;
    };
    if (damaged_) {
        return end();  // the frames before the damage have been given
    }
    const std::size_t wanted = std::min(capacity, FramesAtMost);
    const SndfileLibrary& library = *handle_->library;
    sf_count_t got = library.readFramesFloat(handle_->file, frameBuffer_.data(),
                                             static_cast<sf_count_t>(wanted));
    if (input_.failed) {
        return fail(input_.file->readFailure());
    }
    // What decodes before damaged data or the end of a file cut short is the sound: the
    // caller compares it with what the header declares.
    damaged_ = library.error(handle_->file) != SF_ERR_NO_ERROR;
    if (damaged_ && got > 0) {
        got = framesBeforeDamage(got);
    }
    if (got <= 0) {
        return end();
    }
    count = static_cast<std::size_t>(got);
    framesGiven_ += count;
    giveFrames(frameBuffer_.data(), count, static_cast<unsigned>(channels_), samples);
    return Step::Samples;
}

}  // namespace voxthin
