#pragma once
// The chunked nearest-sample engine: every source byte after the prefix is read in
// chunks of at most 4096; within each chunk the bytes at positions 1, 1+step, ...
// (accumulated in single precision, restarting at 1.0 every chunk) are kept.
#include <cstdint>
#include <vector>

#include "convert/conversion_job.h"
#include "convert/conversion_ui.h"
#include "convert/read_ahead_reader.h"
#include "convert/sample_io.h"

namespace voxthin {

constexpr std::int16_t ChunkSize = 4096;

// The 0-based indices kept from a chunk of `chunkLength` bytes at `step`.
std::vector<std::int16_t> pickedIndices(float step, std::int32_t chunkLength);
// The bytes kept of `sourceBytes` read in chunks at `step`: the target's samples.
std::uint64_t pickedCount(float step, std::uint64_t sourceBytes);

// Stopped: the keyboard said the program is to end; nothing more was written and the
// target is not to be kept.
enum class EngineOutcome { Finished, Aborted, Failed, Stopped };

// Converts from the reader (positioned after the prefix) to the writer, advancing
// job.bytesCompleted from 32 to job.sourceSize and showing it after every full chunk
// (the caller shows the final count). The kept bytes of consecutive chunks are handed
// to the writer together, in pieces of about 1 MiB, and all of them before return.
// ESC drops the output of the chunk in progress and sets job.aborted; the target then
// holds exactly the kept bytes of the chunks finished before. A failed read or write
// stops at once (Failed), with job.bytesCompleted at the source bytes whose kept bytes
// reached the writer; the reader or writer holds the details.
EngineOutcome resampleChunks(ConversionJob& job, SampleReader& source, SampleWriter& target,
                             ConversionDisplay& display, EscapePoll& keys);
// The same from a read-ahead: where every kept byte of a chunk comes from its own place or
// one after it (the rate falls or stays), the kept bytes are gathered in the read-ahead's
// own memory where the chunks were, and written from there.
EngineOutcome resampleChunks(ConversionJob& job, ReadAheadReader& source, SampleWriter& target,
                             ConversionDisplay& display, EscapePoll& keys);

}  // namespace voxthin
