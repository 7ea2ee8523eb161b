/*
 * Checks the readers and writers that carry samples between the engine and a file or memory. Each
 * call returns whether the whole length was handled; the file versions also describe a failure in
 * a Failure object that the caller owns and can inspect afterwards. The file tests work on real
 * files in a temporary directory.
 */
#include "convert/sample_io.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "temp_dir.h"
#include "tests/memory_samples.h"

namespace voxthin {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

TEST(FileSampleReader, ReadsInPlaceAndDescribesAShortRead) {
    TempDir dir;
    const std::string path = dir.file("SOURCE.VOC");
    writeBytes(path, {1, 2, 3, 4, 5});
    FileAccess files(NameRules::HostNames);
    FileHandle handle = NoFileHandle;
    files.fileOpenForReading(path, handle);
    ASSERT_EQ(files.fileErrorCode(), 0);
    Failure failure;
    FileSampleReader reader(files, handle, "SOURCE.VOC", failure);

    // Filled with 9s so that bytes left alone by a read can be told from bytes delivered.
    std::uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_TRUE(reader.read(buffer, 3));
    EXPECT_FALSE(failure.failed());
    EXPECT_FALSE(reader.read(buffer, 4));  // two bytes are left
    // The return value only says that the read failed; step, file name and code come through the
    // shared Failure.
    EXPECT_EQ(failure.step, FailedStep::Read);
    EXPECT_EQ(failure.fileName, "SOURCE.VOC");
    EXPECT_NE(failure.code, 0);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(buffer[2], 3);  // the rest keeps what it held
    files.fileClose(handle);
}

TEST(FileSampleWriter, AppendsAndDescribesAFailedWrite) {
    TempDir dir;
    const std::string path = dir.file("OUT.VOC");
    FileAccess files(NameRules::HostNames);
    files.fileCreate(path);
    FileHandle handle = NoFileHandle;
    files.fileOpen(path, handle);
    ASSERT_EQ(files.fileErrorCode(), 0);
    Failure failure;
    FileSampleWriter writer(files, handle, "OUT.VOC", failure);
    const std::uint8_t bytes[] = {7, 8, 9};
    EXPECT_TRUE(writer.write(bytes, 3));
    EXPECT_TRUE(writer.write(bytes, 0));  // nothing to write is no failure
    EXPECT_TRUE(writer.write(bytes + 2, 1));
    files.fileClose(handle);
    EXPECT_EQ(readBytes(path), (std::vector<std::uint8_t>{7, 8, 9, 9}));
    EXPECT_FALSE(failure.failed());

    // A handle open for reading only refuses the write, and the failure says why.
    FileHandle readOnly = NoFileHandle;
    files.fileOpenForReading(path, readOnly);
    ASSERT_EQ(files.fileErrorCode(), 0);
    // Reports into the same Failure, which was just seen to be unset, so what it holds below comes
    // from this writer.
    FileSampleWriter refused(files, readOnly, "OUT.VOC", failure);
    EXPECT_FALSE(refused.write(bytes, 3));
    EXPECT_EQ(failure.step, FailedStep::Write);
    EXPECT_EQ(failure.fileName, "OUT.VOC");
    EXPECT_NE(failure.code, 0);
    EXPECT_EQ(failure.hostError, EBADF);
    files.fileClose(readOnly);
    // The refused write left the four bytes from before as they were.
    EXPECT_EQ(readBytes(path).size(), 4u);
}

// Same behaviour as the file reader: the bytes that exist are delivered, the call fails, and the
// rest of the buffer is untouched. Engine tests rely on this to imitate a source that ends early.
TEST(MemorySampleReader, FailsAShortReadKeepingTheRest) {
    MemorySampleReader reader({1, 2});
    std::uint8_t buffer[3] = {0, 0, 0xEE};
    EXPECT_FALSE(reader.read(buffer, 3));
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(buffer[2], 0xEE);
}

}  // namespace
}  // namespace voxthin
