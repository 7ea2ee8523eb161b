#include "convert/resample_engine.h"

#include <cmath>

namespace voxthin {

namespace {

// Appends the chunk's bytes at `indices` to `output`, which is emptied first.
void gatherPicked(const std::vector<std::uint8_t>& chunk, const std::vector<std::int16_t>& indices,
                  std::vector<std::uint8_t>& output) {
    output.resize(indices.size());
    const std::uint8_t* from = chunk.data();
    std::uint8_t* to = output.data();
    for (std::size_t k = 0; k < indices.size(); ++k) {
        to[k] = from[indices[k]];
    }
}

// Picks from a chunk that has been read, then gives the keyboard its say: the old
// per-byte poll took at most one key for every byte kept, so one poll for up to that
// many keys sees the same ESC. Returns false on ESC, with the chunk's output dropped.
bool pickUnlessEscape(const std::vector<std::uint8_t>& chunk,
                      const std::vector<std::int16_t>& indices, std::vector<std::uint8_t>& output,
                      EscapePoll& keys) {
    gatherPicked(chunk, indices, output);
    if (output.empty()) {
        return true;  // nothing kept means nothing was polled
    }
    if (keys.escapePressed(static_cast<std::int32_t>(output.size()))) {
        output.clear();
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::int16_t> pickedIndices(float step, std::int32_t chunkLength) {
    std::vector<std::int16_t> indices;
    const float n = static_cast<float>(chunkLength);
    // The position is accumulated by float additions, each rounded and stored, and
    // the kept bytes depend on exactly that: 1 + j * step in wider arithmetic differs.
    float x = 1.0f;
    while (x <= n) {
        const float wholePosition = std::floor(x);  // 1-based byte of the chunk
        indices.push_back(static_cast<std::int16_t>(static_cast<std::int32_t>(wholePosition) - 1));
        const float next = x + step;
        // A step that does not move the position on (zero, negative, not a number, or
        // too small to change it) would never end; no pair of rates produces one.
        if (!(next > x)) {
            break;
        }
        x = next;
    }
    return indices;
}

EngineOutcome resampleChunks(ConversionJob& job, SampleReader& source, SampleWriter& target,
                             ConversionDisplay& display, EscapePoll& keys) {
    std::int32_t remaining = job.sourceSize - job.bytesCompleted;
    // A source of no more than its prefix, or one whose size is unknown (-1), has no
    // samples: nothing is read or written and the target is completed as it stands.
    if (remaining <= 0) {
        return EngineOutcome::Finished;
    }

    const std::int32_t chunkLength = remaining < ChunkSize ? remaining : ChunkSize;
    // Made once and reused: a chunk is always read whole into it, so the 128s only
    // matter where a read delivers less.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(chunkLength), BufferFillByte);
    // x restarts at 1.0 for every chunk, so every full chunk keeps the same bytes.
    const std::vector<std::int16_t> fullChunkIndices = pickedIndices(job.stepRatio, chunkLength);
    std::vector<std::uint8_t> output;
    output.reserve(fullChunkIndices.size());

    for (;;) {
        if (!source.read(chunk.data(), chunk.size())) {
            return EngineOutcome::Failed;
        }
        if (!pickUnlessEscape(chunk, fullChunkIndices, output, keys)) {
            job.aborted = 1;
            return EngineOutcome::Aborted;
        }
        if (!target.write(output.data(), output.size())) {
            return EngineOutcome::Failed;
        }
        // The chunk's length counts, not the number of bytes kept.
        job.bytesCompleted += chunkLength;
        display.showCompleted(job.bytesCompleted);
        remaining = job.sourceSize - job.bytesCompleted;
        if (chunkLength > remaining) {
            break;
        }
    }

    // The rest is shorter than a full chunk, possibly empty. Its picking is cut where
    // the float position passes n, not where the index does (a position between n and
    // n + 1 keeps nothing), so it is worked out for its own length.
    std::vector<std::uint8_t> lastChunk(static_cast<std::size_t>(remaining), BufferFillByte);
    if (!lastChunk.empty() && !source.read(lastChunk.data(), lastChunk.size())) {
        return EngineOutcome::Failed;
    }
    const std::vector<std::int16_t> lastChunkIndices = pickedIndices(job.stepRatio, remaining);
    if (!pickUnlessEscape(lastChunk, lastChunkIndices, output, keys)) {
        job.aborted = 1;
        return EngineOutcome::Aborted;
    }
    if (!output.empty() && !target.write(output.data(), output.size())) {
        return EngineOutcome::Failed;
    }
    // The caller shows this final count.
    job.bytesCompleted += remaining;
    return EngineOutcome::Finished;
}

}  // namespace voxthin
