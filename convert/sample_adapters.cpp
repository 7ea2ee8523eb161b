/*
 * Both writers pass changed samples to an inner writer and return false as soon as it fails.
 * Widening treats each call alone, while the silence writer carries its place in the sound and in
 * the list across calls. Call finish() after the last write, or silences due at the end are lost.
 */
#include "convert/sample_adapters.h"

#include <algorithm>

namespace voxthin {

bool WideningWriter::write(const std::uint8_t* bytes, std::size_t length) {
    wide_.resize(2 * length);
    for (std::size_t n = 0; n < length; ++n) {
        wide_[2 * n] = 0;
        // Flipping the top bit subtracts 128: 0x90 gives the bytes 00 10, which is 4096 or 16 *
        // 256.
        wide_[2 * n + 1] = static_cast<std::uint8_t>(bytes[n] ^ 0x80u);
    }
    return inner_.write(wide_.data(), wide_.size());
}

bool SilenceWriter::writeSilence(std::uint64_t frames) {
    // A mebibyte of silence at a time, at the most.
    const std::size_t frameBytes = silentFrame_.size();
    // At least one frame, so that the loop ends even when a frame exceeds a mebibyte.
    const std::uint64_t piece = std::max<std::uint64_t>(1, (1u << 20) / frameBytes);
    std::vector<std::uint8_t> silence;
    for (std::uint64_t left = frames; left > 0;) {
        const std::uint64_t count = std::min(left, piece);
        silence.resize(static_cast<std::size_t>(count) * frameBytes);
        for (std::size_t at = 0; at < silence.size(); at += frameBytes) {
            std::copy(silentFrame_.begin(), silentFrame_.end(),
                      silence.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (!inner_.write(silence.data(), silence.size())) {
            return false;
        }
        left -= count;
    }
    return true;
}

bool SilenceWriter::write(const std::uint8_t* bytes, std::size_t length) {
    const std::size_t frameBytes = silentFrame_.size();
    while (length > 0) {
        while (next_ < silences_.size() && silences_[next_].position * frameBytes <= written_) {
            if (!writeSilence(silences_[next_++].frames)) {
                return false;
            }
        }
        std::uint64_t count = length;
        if (next_ < silences_.size()) {
            // Never 0, as the loop above leaves only a silence past written_: with 2-byte frames,
            // position 3 and 4 bytes written, 2 bytes go first.
            count =
                std::min<std::uint64_t>(count, silences_[next_].position * frameBytes - written_);
        }
        if (!inner_.write(bytes, static_cast<std::size_t>(count))) {
            return false;
        }
        bytes += count;
        length -= static_cast<std::size_t>(count);
        written_ += count;
    }
    return true;
}

bool SilenceWriter::finish() {
    for (; next_ < silences_.size(); ++next_) {
        if (!writeSilence(silences_[next_].frames)) {
            return false;
        }
    }
    return true;
}

}  // namespace voxthin
