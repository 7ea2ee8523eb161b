// Any bytes as a voice file: the block walker ends, never reads outside the file, keeps
// every block inside it in increasing order, and the join agrees with the walk.
#include <cstddef>
#include <cstdint>

#include "convert/block_join.h"
#include "convert/voc_blocks.h"
#include "tests/fuzz/fuzz_require.h"

using voxthin::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    voxthin::MemoryByteSource file(data, size);

    voxthin::VocBlockWalker walker(file);
    voxthin::VocBlock block;
    std::uint64_t previousEnd = voxthin::VocHeaderSize;
    std::uint64_t blocks = 0;
    voxthin::BlockStep step;
    while ((step = walker.next(block)) == voxthin::BlockStep::Block) {
        ++blocks;
        // Every block takes at least its header, so the walk ends within size/4 blocks.
        require(blocks <= size / 4 + 1);
        require(block.offset == previousEnd);
        require(block.present <= block.length);
        require(block.bodyOffset() + block.present <= size);
        previousEnd = block.bodyOffset() + block.present;
    }
    // The end of a walk stays the end.
    voxthin::VocBlock again;
    require(walker.next(again) == step);

    voxthin::MemoryByteSource sameFile(data, size);
    const voxthin::JoinSurvey survey = voxthin::surveyBlockJoin(sameFile);
    require(survey.blocksAfterFirst <= (blocks > 0 ? blocks - 1 : 0));
    if (survey.joinable) {
        // The joined samples come from the file's sound blocks or from silence blocks,
        // each of which stands for at most 65536 samples.
        require(survey.samples <= size + blocks * 65536);
    }
    return 0;
}
