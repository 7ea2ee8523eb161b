#include "convert/resample_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace voxthin {

namespace {

// Kept bytes of finished chunks wait here and go to the target in one write once
// this many have gathered: small appends of one chunk's output cost the host several
// times what the picking itself costs.
constexpr std::size_t WriteBatchBytes = 1 << 20;

// to[k] = from[picked[k]] for every k below count. Eight bytes are put together and
// stored at once: byte stores one at a time are several times slower, as each may
// alias the next loads.
void gatherBytes(const std::uint8_t* from, const std::int16_t* picked, std::size_t count,
                 std::uint8_t* to) {
    std::size_t k = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; k + 8 <= count; k += 8) {
        // Written out: a loop over j is not unrolled at -O2 and costs a variable shift
        // per byte.
        const std::int16_t* const at = picked + k;
        const std::uint64_t eight = static_cast<std::uint64_t>(from[at[0]]) |
                                    static_cast<std::uint64_t>(from[at[1]]) << 8 |
                                    static_cast<std::uint64_t>(from[at[2]]) << 16 |
                                    static_cast<std::uint64_t>(from[at[3]]) << 24 |
                                    static_cast<std::uint64_t>(from[at[4]]) << 32 |
                                    static_cast<std::uint64_t>(from[at[5]]) << 40 |
                                    static_cast<std::uint64_t>(from[at[6]]) << 48 |
                                    static_cast<std::uint64_t>(from[at[7]]) << 56;
        std::memcpy(to + k, &eight, sizeof eight);
    }
#endif
    for (; k < count; ++k) {
        to[k] = from[picked[k]];
    }
}

// The picking of a full chunk as byte shuffles: each group takes up to 16 kept bytes
// whose positions lie within the 16 source bytes from `base`, in one shuffle of those 16
// and one 16-byte store, of which the next group overwrites what is not this group's.
// Every full chunk keeps the same positions, so the groups are worked out once; where
// the processor has no byte shuffle (SSSE3), or the step is so long that groups would
// hold few bytes, the bytes are gathered one by one.
class ShufflePlan {
  public:
    static constexpr std::size_t Lanes = 16;
    // Slack the output needs after the last kept byte, for the last group's store.
    static constexpr std::size_t StoreSlack = Lanes;

    ShufflePlan(const std::vector<std::int16_t>& indices, std::size_t chunkLength) {
#if defined(__x86_64__)
        if (!__builtin_cpu_supports("ssse3")) {
            return;
        }
        std::size_t k = 0;
        while (k < indices.size()) {
            const auto base = static_cast<std::size_t>(indices[k]);
            if (base + Lanes > chunkLength) {
                break;  // the rest one by one: a 16-byte load would pass the chunk's end
            }
            Group group{};
            group.base = static_cast<std::uint16_t>(base);
            std::fill(std::begin(group.mask), std::end(group.mask), 0x80);  // zero
            while (k < indices.size() && group.count < Lanes &&
                   static_cast<std::size_t>(indices[k]) < base + Lanes) {
                group.mask[group.count++] = static_cast<std::uint8_t>(indices[k] - base);
                ++k;
            }
            groups_.push_back(group);
        }
        shuffled_ = k;
        // Fewer than four bytes to a shuffle gain nothing over the gather.
        if (shuffled_ < 4 * groups_.size()) {
            groups_.clear();
            shuffled_ = 0;
        }
#else
        (void)indices;
        (void)chunkLength;
#endif
    }

    // Kept bytes that the shuffles give; the rest of the indices are gathered.
    std::size_t shuffled() const {
        return shuffled_;
    }
    void apply(const std::uint8_t* from, std::uint8_t* to) const;

  private:
    struct Group {
        std::uint8_t mask[Lanes];
        std::uint16_t base;
        std::uint8_t count;
    };
    std::vector<Group> groups_;
    std::size_t shuffled_ = 0;
};

#if defined(__x86_64__)
__attribute__((target("ssse3"))) void ShufflePlan::apply(const std::uint8_t* from,
                                                         std::uint8_t* to) const {
    for (const Group& group : groups_) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + group.base));
        const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group.mask));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytes, mask));
        to += group.count;
    }
}
#else
void ShufflePlan::apply(const std::uint8_t*, std::uint8_t*) const {}
#endif

// The kept bytes not yet written, and the count of source bytes whose kept bytes are
// all in the target. The buffer is sized once: a batch (or all that the conversion keeps,
// when that is less) and the largest chunk's output. It is not cleared: its pages are
// touched only as the kept bytes fill them, so a small source costs little memory.
class PendingOutput {
  public:
    PendingOutput(SampleWriter& target, std::int32_t bytesCompleted, std::size_t largestChunk,
                  std::size_t keptAtMost)
        : target_(target),
          bytes_(new std::uint8_t[std::min(WriteBatchBytes, keptAtMost) + largestChunk +
                                  ShufflePlan::StoreSlack]),
          writtenThrough_(bytesCompleted) {}

    // Appends the chunk's bytes at `indices` (no more than the largest chunk keeps), the
    // first plan.shuffled() of them by the plan's shuffles; returns how many were kept.
    std::size_t appendPicked(const std::uint8_t* chunk, const std::vector<std::int16_t>& indices,
                             const ShufflePlan* plan) {
        std::size_t done = 0;
        if (plan != nullptr) {
            plan->apply(chunk, bytes_.get() + used_);
            done = plan->shuffled();
        }
        gatherBytes(chunk, indices.data() + done, indices.size() - done,
                    bytes_.get() + used_ + done);
        used_ += indices.size();
        return indices.size();
    }

    // Takes back the last `count` bytes appended: the chunk they came from is not done.
    void dropLast(std::size_t count) { used_ -= count; }

    // Writes once a batch has gathered. `bytesCompleted` counts the source bytes whose
    // kept bytes are now all appended.
    bool writeIfFull(std::int32_t bytesCompleted) {
        return used_ < WriteBatchBytes || write(bytesCompleted);
    }

    bool write(std::int32_t bytesCompleted) {
        if (used_ > 0 && !target_.write(bytes_.get(), used_)) {
            return false;
        }
        used_ = 0;
        writtenThrough_ = bytesCompleted;
        return true;
    }

    std::int32_t writtenThrough() const { return writtenThrough_; }

  private:
    SampleWriter& target_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t used_ = 0;
    std::int32_t writtenThrough_;
};

// Picks from a chunk that has been read, then gives the keyboard its say: a poll after
// every kept byte would take at most one key for each, so one poll for up to that many
// keys sees the same ESC. On ESC or a stop the chunk's bytes are taken back.
ConversionKeys pickUnlessEscape(const std::uint8_t* chunk, const std::vector<std::int16_t>& indices,
                                const ShufflePlan* plan, PendingOutput& output, EscapePoll& keys) {
    const std::size_t kept = output.appendPicked(chunk, indices, plan);
    if (kept == 0) {
        return ConversionKeys::None;  // nothing kept means nothing was polled
    }
    const ConversionKeys found = keys.pollKeys(static_cast<std::int32_t>(kept));
    if (found != ConversionKeys::None) {
        output.dropLast(kept);
    }
    return found;
}

// ESC ends the conversion with what is pending written; a stop ends it at once, as the
// target is not to be kept.
EngineOutcome endBy(ConversionKeys found, ConversionJob& job, PendingOutput& output);

// A failed read or write ends the conversion at once. bytesCompleted is left at the
// source bytes whose kept bytes did reach the target; what is pending is dropped.
EngineOutcome failWith(ConversionJob& job, const PendingOutput& output) {
    job.bytesCompleted = output.writtenThrough();
    return EngineOutcome::Failed;
}

// Ends the conversion with what is pending written.
EngineOutcome finishWith(EngineOutcome outcome, ConversionJob& job, PendingOutput& output) {
    if (!output.write(job.bytesCompleted)) {
        return failWith(job, output);
    }
    if (outcome == EngineOutcome::Aborted) {
        job.aborted = 1;
    }
    return outcome;
}

EngineOutcome endBy(ConversionKeys found, ConversionJob& job, PendingOutput& output) {
    if (found == ConversionKeys::Stop) {
        return EngineOutcome::Stopped;
    }
    return finishWith(EngineOutcome::Aborted, job, output);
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
    // Made once and reused: a chunk is always read whole into it (or taken where the
    // reader holds it), so the 128s only matter where a read delivers less.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(chunkLength), BufferFillByte);
    // x restarts at 1.0 for every chunk, so every full chunk keeps the same bytes.
    const std::vector<std::int16_t> fullChunkIndices = pickedIndices(job.stepRatio, chunkLength);
    const ShufflePlan fullChunkPlan(fullChunkIndices, chunk.size());
    const auto chunks = static_cast<std::size_t>(remaining / chunkLength) + 1;
    PendingOutput output(target, job.bytesCompleted, fullChunkIndices.size(),
                         chunks * fullChunkIndices.size());

    for (;;) {
        const std::uint8_t* const bytes = source.readInPlace(chunk.data(), chunk.size());
        if (bytes == nullptr) {
            return failWith(job, output);
        }
        // ESC drops this chunk: the target gets the chunks finished before it.
        if (const ConversionKeys found =
                pickUnlessEscape(bytes, fullChunkIndices, &fullChunkPlan, output, keys);
            found != ConversionKeys::None) {
            return endBy(found, job, output);
        }
        // The chunk's length counts, not the number of bytes kept.
        job.bytesCompleted += chunkLength;
        if (!output.writeIfFull(job.bytesCompleted)) {
            return failWith(job, output);
        }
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
        return failWith(job, output);
    }
    const std::vector<std::int16_t> lastChunkIndices = pickedIndices(job.stepRatio, remaining);
    if (const ConversionKeys found =
            pickUnlessEscape(lastChunk.data(), lastChunkIndices, nullptr, output, keys);
        found != ConversionKeys::None) {
        return endBy(found, job, output);
    }
    // The caller shows this final count.
    job.bytesCompleted += remaining;
    return finishWith(EngineOutcome::Finished, job, output);
}

}  // namespace voxthin
