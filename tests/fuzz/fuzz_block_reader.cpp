// Any bytes as a voice file: the reader ends, never reads outside the file, gives every
// piece inside it in increasing order; the survey agrees with the walk, and the exact way's
// reader gives exactly the samples the survey counts; voxthin-info's report of it is one
// line of JSON without a control character, and lines without one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/joined_samples.h"
#include "info/voc_info.h"
#include "tests/fuzz/fuzz_require.h"
#include "tools/memory_byte_source.h"
#include "voc/voc_reader.h"
#include "voc/voc_survey.h"

using voxthin::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    voxthin::MemoryByteSource file(data, size);

    voxthin::VocReader reader(file);
    voxthin::VocPiece piece;
    std::uint64_t previousEnd = reader.header().firstBlock;
    std::uint64_t pieces = 0;
    voxthin::VocReader::Step step;
    while ((step = reader.next(piece)) == voxthin::VocReader::Step::Piece) {
        ++pieces;
        // Every block takes at least its header, and a repeat end without its length field
        // (its type byte alone) only ends a repeat start of 6 bytes: so the walk ends
        // within size/3 blocks.
        require(pieces <= size / 3 + 1);
        const voxthin::VocBlock& block = piece.block;
        require(block.offset >= previousEnd);
        require(block.bodyOffset() + block.present <= size);
        if (piece.kind == voxthin::VocPiece::Kind::Sound) {
            require(piece.dataOffset >= block.bodyOffset());
            require(piece.dataOffset + piece.dataLength == block.bodyOffset() + block.present);
        }
        previousEnd = block.bodyOffset() + block.present;
    }
    require(reader.blocksRead() >= pieces);
    require(reader.oddities().size() <= voxthin::VocReader::MostNotes);
    // The end of a walk stays the end.
    require(reader.next(piece) == step);

    voxthin::MemoryByteSource sameFile(data, size);
    const voxthin::VocSurvey survey = voxthin::surveyVocFile(sameFile);
    require(survey.blocks == reader.blocksRead());
    if (survey.layout == voxthin::VocLayout::WholeFile) {
        require(survey.frames + voxthin::VocPrefixSize == size);
        require(survey.wholeFile.filteredEnd <= size);
    }
    if (survey.layout == voxthin::VocLayout::Blocks && survey.eightBitMono &&
        !survey.exactRefusal.failed()) {
        // The joined samples come from the file's sound blocks, a terminator after them
        // where the file has one, and nothing after that.
        require(survey.frames <= size);
        std::vector<std::uint8_t> joined(voxthin::exactSourceBytes(survey));
        voxthin::JoinedSampleReader samples(sameFile, survey);
        require(samples.read(joined.data(), joined.size()));
        std::uint8_t more = 0;
        require(!samples.read(&more, 1));
    }

    voxthin::MemoryByteSource again(data, size);
    std::string json;
    std::string lines;
    voxthin::InfoOptions options;
    options.json = true;
    const bool faulty = voxthin::reportSourceFile(again, "fuzz.voc", options,
                                                  [&](const std::string& text) { json += text; });
    voxthin::MemoryByteSource once_more(data, size);
    options.json = false;
    require(voxthin::reportSourceFile(once_more, "fuzz.voc", options,
                                      [&](const std::string& text) { lines += text; }) == faulty);
    require(!json.empty() && json.back() == '\n' && json.front() == '{');
    for (std::size_t n = 0; n + 1 < json.size(); ++n) {
        require(static_cast<unsigned char>(json[n]) >= 0x20);
    }
    for (const char c : lines) {
        require(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
    }
    return 0;
}
