#include "sound/sndfile_source.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>

#include "sound/declared_rate.h"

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

// "WAV (Microsoft)", "Signed 16 bit PCM", ... as libsndfile names them.
std::string formatName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) {
        return "format " + std::to_string(format);
    }
    return info.name;
}

bool convertedMajorFormat(int major) {
    switch (major) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_W64:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_FLAC:
            return true;
        default:
            return false;
    }
}

// Frames read from libsndfile at a time.
constexpr std::size_t FramesAtMost = 8192;

}  // namespace

struct SndfileSoundSource::Handle {
    SNDFILE* file = nullptr;
    ~Handle() {
        if (file != nullptr) {
            sf_close(file);  // read only: nothing is lost whatever it reports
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
    handle_->file = sf_open_virtual(&io, SFM_READ, &info, &input_);
    // The rate as the header has it: libsndfile refuses some that are no rate and turns
    // others into one.
    const DeclaredRate declared = declaredRate(*input_.file);
    if (handle_->file == nullptr) {
        if (input_.failed) {
            failure_ = input_.file->readFailure();
        } else if (declared.found && !sourceRateRefusal(declared.rate).empty()) {
            failure_ = soundRefusal("is " + declared.kind + " file of " +
                                    sourceRateRefusal(declared.rate));
        } else {
            failure_ = soundRefusal(std::string("not a voice file, nor a WAV, AIFF or FLAC "
                                                "file that libsndfile reads (") +
                                    sf_strerror(nullptr) + ")");
        }
        return false;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const std::string kind = formatName(major);
    if (!convertedMajorFormat(major)) {
        failure_ = soundRefusal("is a " + kind +
                                " file; voice files and WAV, AIFF and FLAC files are converted");
        return false;
    }
    if (info.channels != 1 && info.channels != 2) {
        failure_ = soundRefusal("is a " + kind + " file of " + std::to_string(info.channels) +
                                " channels; mono and stereo sound is converted");
        return false;
    }
    const double rate = declared.found ? declared.rate : info.samplerate;
    if (const std::string why = sourceRateRefusal(rate); !why.empty()) {
        failure_ = soundRefusal("is a " + kind + " file of " + why);
        return false;
    }
    rate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames > 0 ? static_cast<std::uint64_t>(info.frames) : 0;
    description_ = "a " + kind + " file of " + formatName(info.format & SF_FORMAT_SUBMASK) + ", " +
                   (channels_ == 2 ? "stereo" : "mono");
    frameBuffer_.resize(FramesAtMost * static_cast<std::size_t>(channels_));
    return true;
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

SndfileSoundSource::Step SndfileSoundSource::read(float* samples, std::size_t capacity,
                                                  std::size_t& count) {
    count = 0;
    if (ended_ || !handle_ || handle_->file == nullptr) {
        return ended_ ? endStep_ : fail(soundRefusal("not opened"));
    }
    const std::size_t wanted = std::min(capacity, FramesAtMost);
    const sf_count_t got =
        sf_readf_float(handle_->file, frameBuffer_.data(), static_cast<sf_count_t>(wanted));
    if (got <= 0) {
        if (input_.failed) {
            return fail(input_.file->readFailure());
        }
        if (sf_error(handle_->file) != SF_ERR_NO_ERROR) {
            return fail(soundRefusal(std::string("is damaged: ") + sf_strerror(handle_->file)));
        }
        // A file cut short says so only by holding fewer frames than its header counts.
        if (framesRead_ < frames_) {
            return fail(soundRefusal("ends after " + std::to_string(framesRead_) + " of its " +
                                     std::to_string(frames_) +
                                     " samples: the file is cut short or damaged"));
        }
        ended_ = true;
        endStep_ = Step::End;
        return endStep_;
    }
    count = static_cast<std::size_t>(got);
    framesRead_ += count;
    if (channels_ == 1) {
        std::copy(frameBuffer_.begin(), frameBuffer_.begin() + static_cast<std::ptrdiff_t>(count),
                  samples);
    } else {
        for (std::size_t frame = 0; frame < count; ++frame) {
            samples[frame] = 0.5f * (frameBuffer_[2 * frame] + frameBuffer_[2 * frame + 1]);
        }
    }
    return Step::Samples;
}

}  // namespace voxthin
