#include "convert/resample_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "convert/aligned_bytes.h"
#include "convert/read_ahead_reader.h"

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
// whose positions lie within the 16 source bytes from its base, in one shuffle of those
// 16. Two groups that keep no more than 16 bytes together are shuffled into one register
// and stored at once (the stores, not the shuffles, bound the speed); each store is of 16
// bytes, of which the next store overwrites what is not its own. Every full chunk keeps
// the same positions, so the stores are worked out once; where the processor has no byte
// shuffle (SSSE3), or the step is so long that groups would hold few bytes, the bytes are
// gathered one by one.
class ShufflePlan {
  public:
    static constexpr std::size_t Lanes = 16;
    // Slack the output needs after the last kept byte, for the last store.
    static constexpr std::size_t StoreSlack = Lanes;

    ShufflePlan(const std::vector<std::int16_t>& indices, std::size_t chunkLength) {
#if defined(__x86_64__)
        if (!__builtin_cpu_supports("ssse3")) {
            return;
        }
        std::vector<Group> groups;
        std::size_t k = 0;
        while (k < indices.size()) {
            const auto base = static_cast<std::size_t>(indices[k]);
            if (base + Lanes > chunkLength) {
                break;  // the rest one by one: a 16-byte load would pass the chunk's end
            }
            Group group{};
            group.base = static_cast<std::uint16_t>(base);
            while (k < indices.size() && group.count < Lanes &&
                   static_cast<std::size_t>(indices[k]) < base + Lanes) {
                group.positions[group.count++] = static_cast<std::uint8_t>(indices[k] - base);
                ++k;
            }
            groups.push_back(group);
        }
        // Fewer than four bytes to a shuffle gain nothing over the gather.
        if (k < 4 * groups.size()) {
            return;
        }
        shuffled_ = k;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const bool paired =
                g + 1 < groups.size() && groups[g].count + groups[g + 1].count <= Lanes;
            stores_.push_back(paired ? storeOf(groups[g], groups[g + 1])
                                     : storeOf(groups[g], Group{groups[g].base, 0, {}}));
            g += paired ? 1 : 0;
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
        std::uint16_t base;
        std::uint8_t count;
        std::uint8_t positions[Lanes];  // from base, in the order kept
    };
    // The shuffle masks take the first group's bytes into lanes from 0 and the second's
    // after them; a lane of 0x80 is cleared.
    struct Store {
        std::uint8_t firstMask[Lanes];
        std::uint8_t secondMask[Lanes];
        std::uint16_t firstBase;
        std::uint16_t secondBase;
        std::uint8_t count;
    };

    static Store storeOf(const Group& first, const Group& second) {
        Store store{};
        std::fill(std::begin(store.firstMask), std::end(store.firstMask), 0x80);
        std::fill(std::begin(store.secondMask), std::end(store.secondMask), 0x80);
        std::copy(first.positions, first.positions + first.count, store.firstMask);
        std::copy(second.positions, second.positions + second.count,
                  store.secondMask + first.count);
        store.firstBase = first.base;
        store.secondBase = second.base;
        store.count = static_cast<std::uint8_t>(first.count + second.count);
        return store;
    }

    std::vector<Store> stores_;
    std::size_t shuffled_ = 0;
};

#if defined(__x86_64__)
__attribute__((target("ssse3"))) void ShufflePlan::apply(const std::uint8_t* from,
                                                         std::uint8_t* to) const {
    for (const Store& store : stores_) {
        const __m128i first = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + store.firstBase)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(store.firstMask)));
        const __m128i second = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + store.secondBase)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(store.secondMask)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(first, second));
        to += store.count;
    }
}
#else
void ShufflePlan::apply(const std::uint8_t*, std::uint8_t*) const {}
#endif

// The kept bytes not yet written, and the count of source bytes whose kept bytes are
// all in the target. The buffer is sized once: a batch (or all that the conversion keeps,
// when that is less) and the largest chunk's output. It is not cleared: its pages are
// touched only as the kept bytes fill them, so a small source costs little memory. Where
// the source is a read-ahead and the conversion keeps each byte at or before its place,
// the buffer is the read-ahead's front, and the kept bytes of a chunk read in place go
// where the chunk was: no second buffer's memory is touched for them. Each batch begins
// at the place within a cache line where it goes in the target's file, as the host
// copies between places that differ there at a fraction of the speed.
class PendingOutput {
  public:
    // `targetPosition`: where the writer's first byte goes in its file.
    // `largestChunkRead`: the length of a full chunk; `largestChunk`: what it keeps.
    PendingOutput(SampleWriter& target, std::int32_t bytesCompleted, std::uint64_t targetPosition,
                  std::size_t largestChunkRead, std::size_t largestChunk, std::size_t keptAtMost,
                  ReadAheadReader* lender)
        : target_(target),
          lender_(lender),
          phase_(static_cast<std::size_t>(targetPosition % CacheLineBytes)),
          writtenThrough_(bytesCompleted) {
        const std::size_t capacity = CacheLineBytes + std::min(WriteBatchBytes, keptAtMost) +
                                     largestChunk + ShufflePlan::StoreSlack;
        if (lender_ != nullptr) {
            memory_ = lender_->reserveFront(capacity, largestChunkRead);
        } else {
            own_ = allocateAlignedBytes(capacity);
            memory_ = own_.get();
        }
        setUsed(0);
    }

    // Appends the chunk's bytes at `indices` (no more than the largest chunk keeps), the
    // first plan.shuffled() of them by the plan's shuffles; returns how many were kept.
    std::size_t appendPicked(const std::uint8_t* chunk, const std::vector<std::int16_t>& indices,
                             const ShufflePlan* plan) {
        std::uint8_t* const end = memory_ + phase_ + used_;
        std::size_t done = 0;
        if (plan != nullptr) {
            plan->apply(chunk, end);
            done = plan->shuffled();
        }
        gatherBytes(chunk, indices.data() + done, indices.size() - done, end + done);
        setUsed(used_ + indices.size());
        return indices.size();
    }

    // Takes back the last `count` bytes appended: the chunk they came from is not done.
    void dropLast(std::size_t count) { setUsed(used_ - count); }

    // Writes once a batch has gathered. `bytesCompleted` counts the source bytes whose
    // kept bytes are now all appended.
    bool writeIfFull(std::int32_t bytesCompleted) {
        return used_ < WriteBatchBytes || write(bytesCompleted);
    }

    bool write(std::int32_t bytesCompleted) {
        if (used_ > 0 && !target_.write(memory_ + phase_, used_)) {
            return false;
        }
        phase_ = (phase_ + used_) % CacheLineBytes;
        setUsed(0);
        writtenThrough_ = bytesCompleted;
        return true;
    }

    std::int32_t writtenThrough() const { return writtenThrough_; }

  private:
    void setUsed(std::size_t used) {
        used_ = used;
        if (lender_ != nullptr) {
            lender_->holdFront(phase_ + used_);
        }
    }

    SampleWriter& target_;
    ReadAheadReader* lender_;
    AlignedBytes own_;
    std::uint8_t* memory_ = nullptr;  // own_'s or the lender's front
    std::size_t phase_;               // where in memory_'s first cache line the batch begins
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

std::uint64_t pickedCount(float step, std::uint64_t sourceBytes) {
    const std::uint64_t fullChunks = sourceBytes / ChunkSize;
    const auto rest = static_cast<std::int32_t>(sourceBytes % ChunkSize);
    return fullChunks * pickedIndices(step, ChunkSize).size() +
           (rest > 0 ? pickedIndices(step, rest).size() : 0);
}

namespace {

// Whether every kept byte of a chunk comes from its own place or one after it, so that
// the kept bytes may be put where the chunk was, each before its source is overwritten.
bool keepsInPlace(const std::vector<std::int16_t>& indices) {
    for (std::size_t k = 0; k < indices.size(); ++k) {
        if (static_cast<std::size_t>(indices[k]) < k) {
            return false;
        }
    }
    return true;
}

// `readAhead`: the source, where it is a read-ahead that may lend its memory; else null.
EngineOutcome convertChunks(ConversionJob& job, SampleReader& source, ReadAheadReader* readAhead,
                            SampleWriter& target, ConversionDisplay& display, EscapePoll& keys) {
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
    // The target's samples follow a prefix as long as the source's.
    PendingOutput output(target, job.bytesCompleted, static_cast<std::uint64_t>(job.bytesCompleted),
                         chunk.size(), fullChunkIndices.size(), chunks * fullChunkIndices.size(),
                         keepsInPlace(fullChunkIndices) ? readAhead : nullptr);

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

}  // namespace

EngineOutcome resampleChunks(ConversionJob& job, SampleReader& source, SampleWriter& target,
                             ConversionDisplay& display, EscapePoll& keys) {
    return convertChunks(job, source, nullptr, target, display, keys);
}

EngineOutcome resampleChunks(ConversionJob& job, ReadAheadReader& source, SampleWriter& target,
                             ConversionDisplay& display, EscapePoll& keys) {
    return convertChunks(job, source, &source, target, display, keys);
}

}  // namespace voxthin
