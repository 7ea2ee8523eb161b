#include "convert/source_bytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "tests/fileio/fault_injecting_system_calls.h"
#include "tests/temp_dir.h"

namespace voxthin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The host's calls, with every read's offset and length noted.
class ReadRecordingCalls final : public testing::FaultInjectingSystemCalls {
  public:
    ssize_t pread(int fd, void* data, std::size_t length, off_t offset) override {
        reads.emplace_back(static_cast<std::uint64_t>(offset), length);
        return FaultInjectingSystemCalls::pread(fd, data, length, offset);
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;
};

// A file of `size` bytes, each the low byte of its offset times 7 (no two neighbours
// alike), open for reading in `dir`.
struct SourceOnDisk {
    SourceOnDisk(const testing::TempDir& dir, std::size_t size) : bytes(size) {
        for (std::size_t at = 0; at < size; ++at) {
            bytes[at] = static_cast<std::uint8_t>(at * 7);
        }
        testing::writeBytes(dir.file("SOURCE"), bytes);
        fd = ::open(dir.file("SOURCE").c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~SourceOnDisk() { ::close(fd); }
    SourceOnDisk(const SourceOnDisk&) = delete;
    SourceOnDisk& operator=(const SourceOnDisk&) = delete;
    Bytes bytes;
    int fd = -1;
};

// A source of `size` bytes on disk, read through `bytes`, whose reads `calls` notes.
struct RecordedSource {
    explicit RecordedSource(std::size_t size)
        : source(dir, size), bytes(calls, source.fd, static_cast<std::uint64_t>(size)) {}
    const testing::TempDir dir;
    const SourceOnDisk source;
    ReadRecordingCalls calls;
    SourceFileBytes bytes;
};

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t length) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + length));
}

// As the survey and then the exact way read a single-block file: its head in small reads,
// its last byte, then everything after the prefix in large pieces. The head and the last
// byte are read from the file once, and every piece has the file's own bytes.
TEST(SourceFileBytes, ReadsTheHeadAndTheLastByteOnceForThePiecesAfterThem) {
    constexpr std::size_t Size = 300000;
    RecordedSource recorded(Size);
    ASSERT_GE(recorded.source.fd, 0);
    const SourceOnDisk& source = recorded.source;
    SourceFileBytes& bytes = recorded.bytes;
    Bytes got(32);
    ASSERT_TRUE(bytes.readAt(26, got.data(), 6));
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 6), slice(source.bytes, 26, 6));
    ASSERT_TRUE(bytes.readAt(Size - 1, got.data(), 1));
    EXPECT_EQ(got[0], source.bytes[Size - 1]);
    ASSERT_TRUE(bytes.readAt(0, got.data(), 32));  // the head, kept past the read at the end
    EXPECT_EQ(got, slice(source.bytes, 0, 32));

    SourceBytesReader reader(bytes, 32);
    constexpr std::size_t Piece = 1 << 17;
    Bytes piece(Piece);
    std::size_t at = 32;
    while (at < Size) {
        const std::size_t length = std::min(Piece, Size - at);
        ASSERT_TRUE(reader.read(piece.data(), length)) << at;
        EXPECT_EQ(Bytes(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(length)),
                  slice(source.bytes, at, length))
            << at;
        at += length;
    }
    std::vector<int> timesRead(Size, 0);
    for (const auto& [offset, length] : recorded.calls.reads) {
        for (std::size_t n = 0; n < length; ++n) {
            ++timesRead[offset + n];
        }
    }
    for (std::size_t n = 0; n < Size; ++n) {
        ASSERT_EQ(timesRead[n], 1) << "byte " << n;
    }
}

// A small file (up to WholeFileBytes) is read once in all, whoever asks for which of its
// bytes; one byte larger, its head is a window and the rest is read apart.
TEST(SourceFileBytes, ReadsASmallFileOnce) {
    for (const std::size_t size :
         {std::size_t{33}, std::size_t{22255}, SourceFileBytes::WindowBytes + 1,
          SourceFileBytes::WholeFileBytes, SourceFileBytes::WholeFileBytes + 1}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        RecordedSource recorded(size);
        ASSERT_GE(recorded.source.fd, 0);
        SourceFileBytes& bytes = recorded.bytes;
        Bytes probe(4);
        ASSERT_TRUE(bytes.readAt(26, probe.data(), 4));
        ASSERT_TRUE(bytes.readAt(size - 1, probe.data(), 1));
        Bytes got(size - 32);
        SourceBytesReader reader(bytes, 32);
        ASSERT_TRUE(reader.read(got.data(), got.size()));
        EXPECT_EQ(got, slice(recorded.source.bytes, 32, size - 32));
        if (size <= SourceFileBytes::WholeFileBytes) {
            EXPECT_EQ(recorded.calls.reads.size(), 1u);
        } else {
            EXPECT_GT(recorded.calls.reads.size(), 1u);
        }
    }
}

// A read that reaches past the file's end fails, as the file's own read does, and a
// failed read of the head leaves nothing kept that a later read would take as the file's.
TEST(SourceFileBytes, FailsAReadPastTheEndAndKeepsNoFailedHead) {
    constexpr std::size_t Size = 10000;
    RecordedSource recorded(Size);
    ASSERT_GE(recorded.source.fd, 0);
    const SourceOnDisk& source = recorded.source;
    SourceFileBytes& bytes = recorded.bytes;
    Bytes got(Size);
    recorded.calls.failCall(testing::SystemCall::Read, 1, EIO);
    EXPECT_FALSE(bytes.readAt(0, got.data(), 4));
    EXPECT_EQ(bytes.readFailure().hostError, EIO);
    ASSERT_TRUE(bytes.readAt(0, got.data(), 4));
    EXPECT_EQ(slice(got, 0, 4), slice(source.bytes, 0, 4));
    SourceBytesReader reader(bytes, 32);
    EXPECT_FALSE(reader.read(got.data(), Size));
}

}  // namespace
}  // namespace voxthin
