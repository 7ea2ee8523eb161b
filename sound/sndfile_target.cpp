#include "sound/sndfile_target.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "convert/target_file.h"
#include "fileio/interrupted_calls.h"
#include "sound/sndfile_library.h"

namespace voxthin {

namespace {

using Output = SndfileTarget::Output;

// What libsndfile's commands hold: the cue points of SF_CUES and the loops of
// SF_INSTRUMENT; an AIFF instrument has a sustain and a release loop.
constexpr std::size_t WavCuesAtMost = 100;
constexpr std::size_t WavLoopsAtMost = 16;
constexpr std::size_t AiffLoopsAtMost = 2;

sf_count_t outputLength(void* data) {
    return static_cast<sf_count_t>(static_cast<Output*>(data)->length);
}

sf_count_t outputSeek(sf_count_t offset, int whence, void* data) {
    auto& output = *static_cast<Output*>(data);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<sf_count_t>(output.position);
    } else if (whence == SEEK_END) {
        base = static_cast<sf_count_t>(output.length);
    }
    const sf_count_t position = base + offset;
    if (position < 0) {
        return -1;
    }
    output.position = static_cast<std::uint64_t>(position);
    return position;
}

sf_count_t outputRead(void* buffer, sf_count_t count, void* data) {
    auto& output = *static_cast<Output*>(data);
    if (count <= 0 || output.position >= output.length) {
        return 0;
    }
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(count), output.length - output.position));
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = retryOnInterrupt([&] {
            return output.calls->pread(output.fd, static_cast<std::uint8_t*>(buffer) + got,
                                       length - got, static_cast<off_t>(output.position + got));
        });
        if (n <= 0) {
            output.error = output.error != 0 ? output.error : (n < 0 ? errno : EIO);
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    output.position += got;
    return static_cast<sf_count_t>(got);
}

sf_count_t outputWrite(const void* buffer, sf_count_t count, void* data) {
    auto& output = *static_cast<Output*>(data);
    const auto length = static_cast<std::size_t>(std::max<sf_count_t>(count, 0));
    std::size_t put = 0;
    while (put < length && output.error == 0) {
        const ssize_t n = retryOnInterrupt([&] {
            return output.calls->pwrite(output.fd, static_cast<const std::uint8_t*>(buffer) + put,
                                        length - put, static_cast<off_t>(output.position + put));
        });
        if (n <= 0) {
            output.error = n < 0 ? errno : ENOSPC;
            break;
        }
        put += static_cast<std::size_t>(n);
    }
    output.position += put;
    output.length = std::max(output.length, output.position);
    return static_cast<sf_count_t>(put);
}

sf_count_t outputTell(void* data) {
    return static_cast<sf_count_t>(static_cast<Output*>(data)->position);
}

int majorFormatOf(SoundFileFormat format) {
    switch (format) {
        case SoundFileFormat::Aiff:
            return SF_FORMAT_AIFF;
        case SoundFileFormat::Flac:
            return SF_FORMAT_FLAC;
        default:
            return SF_FORMAT_WAV;
    }
}

// The samples as the format stores them: WAV's 8-bit samples are unsigned, every other
// format's signed.
int codingOf(SoundFileFormat format, unsigned bits) {
    if (bits == 16) {
        return SF_FORMAT_PCM_16;
    }
    return format == SoundFileFormat::Wav ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
}

void putLittle32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFFu));
    }
}

// A WAV file's labels of its cue points: a LIST chunk of the type adtl, one labl chunk
// for each, its cue point's id and the label with its zero.
// Each label ends in zeros up to a multiple of four bytes, which its chunk counts: libsndfile
// reads a chunk of an odd length without the byte that pads it, and loses its way in the
// chunks after it; and it pads the list it writes to a multiple of four.
std::vector<std::uint8_t> wavLabels(const std::vector<SoundFileCue>& cues) {
    std::vector<std::uint8_t> list = {'a', 'd', 't', 'l'};
    for (const SoundFileCue& cue : cues) {
        const std::size_t text = cue.label.size() + 1;
        const auto size = static_cast<std::uint32_t>(4 + (text + 3) / 4 * 4);
        list.insert(list.end(), {'l', 'a', 'b', 'l'});
        putLittle32(list, size);
        putLittle32(list, cue.id);
        list.insert(list.end(), cue.label.begin(), cue.label.end());
        list.resize(list.size() + (size - 4 - cue.label.size()), 0);
    }
    return list;
}

}  // namespace

struct SndfileTarget::Handle {
    const SndfileLibrary* library = nullptr;
    SNDFILE* file = nullptr;
    ~Handle() {
        if (file != nullptr) {
            library->close(file);  // an unfinished target is discarded by its owner
        }
    }
};

SndfileTarget::SndfileTarget(SystemCalls& calls, int fd, std::string shownName)
    : shownName_(std::move(shownName)) {
    output_.calls = &calls;
    output_.fd = fd;
}

SndfileTarget::~SndfileTarget() = default;

bool SndfileTarget::fail(Failure failure) {
    failure.fileName = shownName_;
    failure_ = std::move(failure);
    return false;
}

SoundFileRoom SndfileTarget::room(SoundFileFormat format) {
    switch (format) {
        case SoundFileFormat::Wav:
            return {WavCuesAtMost, WavLoopsAtMost, true};
        case SoundFileFormat::Aiff:
            return {WavCuesAtMost, AiffLoopsAtMost, true};
        default:
            return {0, 0, true};
    }
}

bool SndfileTarget::open(const SoundTargetFormat& format) {
    format_ = format;
    handle_ = std::make_unique<Handle>();
    std::string unloadable;
    handle_->library = sndfileLibrary(unloadable);
    if (handle_->library == nullptr) {
        Failure failure = ownFailure(FailedStep::Create, {}, FailureReason::TargetFormatRefused);
        failure.problem = SoundProblem::LibraryUnloadable;
        failure.detail = unloadable;
        return fail(std::move(failure));
    }
    SF_VIRTUAL_IO io{outputLength, outputSeek, outputRead, outputWrite, outputTell};
    SF_INFO info{};
    info.samplerate = static_cast<int>(format.rate);
    info.channels = static_cast<int>(format.channels);
    info.format = majorFormatOf(format.format) | codingOf(format.format, format.bits);
    std::string refusal;
    handle_->file = openSoundForWriting(*handle_->library, io, info, &output_, refusal);
    if (handle_->file == nullptr) {
        if (output_.error != 0) {
            return fail(hostFailure(FailedStep::Write, {}, output_.error));
        }
        Failure failure = ownFailure(FailedStep::Create, {}, FailureReason::TargetFormatRefused);
        failure.detail = refusal;
        return fail(std::move(failure));
    }
    return true;
}

const std::uint8_t* SndfileTarget::storedBytes(const std::uint8_t* bytes, std::size_t length) {
    if (format_.format == SoundFileFormat::Wav) {
        return bytes;  // unsigned 8-bit, or signed 16-bit little-endian: as given
    }
    // AIFF: signed 8-bit, or 16-bit big-endian. The pointers do not alias, which lets the
    // compiler change many bytes at once.
    stored_.resize(length);
    std::uint8_t* __restrict stored = stored_.data();
    const std::uint8_t* __restrict given = bytes;
    if (format_.bits == 8) {
        for (std::size_t n = 0; n < length; ++n) {
            stored[n] = static_cast<std::uint8_t>(given[n] ^ 0x80u);
        }
    } else {
        for (std::size_t n = 0; n + 1 < length; n += 2) {
            stored[n] = given[n + 1];
            stored[n + 1] = given[n];
        }
    }
    return stored;
}

bool SndfileTarget::write(const std::uint8_t* bytes, std::size_t length) {
    const SndfileLibrary& library = *handle_->library;
    bool written = false;
    if (format_.format == SoundFileFormat::Wav || format_.format == SoundFileFormat::Aiff) {
        const auto count = static_cast<sf_count_t>(length);
        written = library.writeRaw(handle_->file, storedBytes(bytes, length), count) == count;
    } else {
        const std::size_t bytesPerSample = format_.bits == 16 ? 2 : 1;
        const std::size_t samples = length / bytesPerSample;
        frames_.resize(samples);
        if (bytesPerSample == 1) {
            // libsndfile writes a short's high byte as an 8-bit sample.
            for (std::size_t n = 0; n < samples; ++n) {
                frames_[n] = static_cast<short>((static_cast<int>(bytes[n]) - 128) * 256);
            }
        } else {
            for (std::size_t n = 0; n < samples; ++n) {
                frames_[n] = static_cast<short>(bytes[2 * n] | bytes[2 * n + 1] << 8);
            }
        }
        const auto frames = static_cast<sf_count_t>(samples / format_.channels);
        written = library.writeFramesShort(handle_->file, frames_.data(), frames) == frames;
    }
    if (!written || output_.error != 0) {
        return fail(hostFailure(FailedStep::Write, {}, output_.error != 0 ? output_.error : EIO));
    }
    bytesWritten_ += length;
    // As the voice file's writer does: each mebibyte on its way to the device while the
    // next is made, so the flush before the target is put in place finds little to wait for.
    sinceWriteback_ += length;
    if (sinceWriteback_ >= TargetSampleWriter::WritebackBytes) {
        sinceWriteback_ = 0;
        (void)output_.calls->startWriteback(output_.fd);  // a hint
    }
    return true;
}

void SndfileTarget::setStructure(const SoundFileStructure& structure) {
    const SndfileLibrary& library = *handle_->library;
    SNDFILE* file = handle_->file;
    if (!structure.comment.empty()) {
        library.setString(file, SF_STR_COMMENT, structure.comment.c_str());
    }
    auto setChunk = [&](const char* id, std::vector<std::uint8_t> data) {
        SF_CHUNK_INFO chunk{};
        std::memcpy(chunk.id, id, 4);
        chunk.id_size = 4;
        chunk.datalen = static_cast<unsigned>(data.size());
        chunk.data = data.data();
        library.setChunk(file, &chunk);
    };
    const std::vector<SoundFileCue>& cues = structure.cues;
    const std::vector<SoundFileLoop>& loops = structure.loops;
    if (format_.format == SoundFileFormat::Aiff) {
        // libsndfile writes no markers or instrument of an AIFF file itself.
        if (!cues.empty() || !loops.empty()) {
            setChunk("MARK", aiffMarkerChunk(cues, loops));
        }
        if (!loops.empty()) {
            setChunk("INST", aiffInstrumentChunk(cues, loops));
        }
        return;
    }
    if (format_.format != SoundFileFormat::Wav) {
        return;
    }
    if (!cues.empty()) {
        auto points = std::make_unique<SF_CUES>();
        points->cue_count =
            static_cast<std::uint32_t>(std::min<std::size_t>(cues.size(), WavCuesAtMost));
        for (std::uint32_t n = 0; n < points->cue_count; ++n) {
            SF_CUE_POINT& point = points->cue_points[n];
            point.indx = static_cast<std::int32_t>(cues[n].id);
            point.position = static_cast<std::uint32_t>(cues[n].frame);
            point.fcc_chunk = 0x61746164;  // "data"
            point.sample_offset = static_cast<std::uint32_t>(cues[n].frame);
        }
        library.command(file, SFC_SET_CUE, points.get(), sizeof(SF_CUES));
        // libsndfile writes the cue points without their labels.
        setChunk("LIST", wavLabels(cues));
    }
    if (!loops.empty()) {
        SF_INSTRUMENT instrument{};
        instrument.basenote = 60;
        instrument.velocity_hi = 127;
        instrument.key_hi = 127;
        instrument.loop_count =
            static_cast<int>(std::min<std::size_t>(loops.size(), WavLoopsAtMost));
        for (int n = 0; n < instrument.loop_count; ++n) {
            const SoundFileLoop& loop = loops[static_cast<std::size_t>(n)];
            instrument.loops[n].mode = SF_LOOP_FORWARD;
            // libsndfile stores the last frame of the loop, one before the end given.
            instrument.loops[n].start = static_cast<std::uint32_t>(loop.start);
            instrument.loops[n].end = static_cast<std::uint32_t>(loop.end);
            instrument.loops[n].count = loop.count;
        }
        library.command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    }
}

bool SndfileTarget::close() {
    const SndfileLibrary& library = *handle_->library;
    if (format_.format == SoundFileFormat::Flac && bytesWritten_ == 0) {
        // libsndfile begins a FLAC stream at its first samples: without any it would leave
        // an empty file, which no reader opens.
        library.command(handle_->file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    }
    const int closed = library.close(handle_->file);
    handle_->file = nullptr;
    if (output_.error == 0 && closed == 0 && format_.format == SoundFileFormat::Aiff &&
        bytesWritten_ % 2 != 0) {
        countOddSamples();
    }
    if (output_.error != 0) {
        return fail(hostFailure(FailedStep::Write, {}, output_.error));
    }
    if (closed != 0) {
        return fail(hostFailure(FailedStep::Write, {}, EIO));
    }
    return true;
}

void SndfileTarget::countOddSamples() {
    // libsndfile counts the byte that pads an odd number of 8-bit samples to an even
    // length as a sample of its own, in the COMM chunk's frames and the SSND chunk's
    // length: both are set to the samples written (the pad byte stays, as the format has
    // it).
    auto readAt = [&](std::uint64_t at, std::uint8_t* bytes, std::size_t length) {
        output_.position = at;
        return outputRead(bytes, static_cast<sf_count_t>(length), &output_) ==
               static_cast<sf_count_t>(length);
    };
    auto writeBig32 = [&](std::uint64_t at, std::uint32_t value) {
        const std::uint8_t bytes[4] = {
            static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        output_.position = at;
        outputWrite(bytes, sizeof bytes, &output_);
    };
    const std::uint64_t frames = bytesWritten_ / (format_.channels * (format_.bits / 8));
    // The chunks after the FORM header: an id and a big-endian length each, padded to even.
    for (std::uint64_t at = 12; at + 8 <= output_.length;) {
        std::uint8_t header[8];
        if (!readAt(at, header, sizeof header)) {
            return;
        }
        const std::uint32_t length = static_cast<std::uint32_t>(header[4]) << 24 |
                                     static_cast<std::uint32_t>(header[5]) << 16 |
                                     static_cast<std::uint32_t>(header[6]) << 8 | header[7];
        if (std::memcmp(header, "COMM", 4) == 0) {
            writeBig32(at + 8 + 2, static_cast<std::uint32_t>(frames));  // after the channels
        } else if (std::memcmp(header, "SSND", 4) == 0) {
            // Its offset and block size, then the samples.
            writeBig32(at + 4, static_cast<std::uint32_t>(8 + bytesWritten_));
            return;
        }
        at += 8 + length + length % 2;
    }
}

}  // namespace voxthin
