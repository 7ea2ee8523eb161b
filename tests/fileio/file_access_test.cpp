/*
 * Runs FileAccess on real files in a temporary directory and checks, after an operation, its
 * FileErrorCode and often the host errno behind it. The status lives in the FileAccess object and
 * the next operation overwrites it, so a check has to come before that operation. Tests of rare
 * failures pass in a FaultInjectingSystemCalls, or a subclass that replaces a few calls; the
 * others reach the host directly. File handles are the host's own descriptor numbers, which lets
 * tests look behind the layer with plain lseek, fstat and fcntl.
 */
#include "fileio/file_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "fileio/failure.h"
#include "temp_dir.h"
#include "tests/fileio/fault_injecting_system_calls.h"

namespace voxthin {
namespace {

using testing::FaultInjectingSystemCalls;
using testing::readBytes;
using testing::SystemCall;
using testing::TempDir;
using testing::writeBytes;
using Bytes = std::vector<std::uint8_t>;

class FileAccessTest : public ::testing::Test {
  protected:
    // A file of `bytes` in the temporary directory; returns its path.
    std::string makeFile(const std::string& name, const Bytes& bytes) {
        const std::string path = dir.file(name);
        writeBytes(path, bytes);
        return path;
    }
    // Takes the write permission from the owner too. A failed ASSERT returns from this helper
    // only; the calling test goes on.
    void makeReadOnly(const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0444), 0); }

    // Uses EXPECT because the ASSERT macros work only in functions that return void. After a
    // failed open the test therefore continues with whatever handle fileOpen left.
    FileHandle openOrFail(FileAccess& files, const std::string& name) {
        FileHandle handle = NoFileHandle;
        files.fileOpen(name, handle);
        EXPECT_EQ(files.fileErrorCode(), 0) << name;
        return handle;
    }

    TempDir dir;
};

// A name of exactly `length` bytes that lies in the temporary directory.
std::string nameOfLength(const TempDir& dir, std::size_t length) {
    // `length` must be at least the directory path plus its slash: a smaller one wraps the
    // unsigned subtraction below and append throws. With a path of 8 bytes and a length of 64, the
    // prefix takes 9 bytes and 55 letters follow.
    std::string name = dir.path().string() + "/";
    name.append(length - name.size(), 'N');
    return name;
}

struct NameCase {
    NameRules rules;
    std::size_t length;  // 0 for the empty name
    // Holds for the create and the open alike; 0 means that both succeed.
    FileErrorCode expected;
};

TEST_F(FileAccessTest, NameLengthIsCheckedBeforeAnySystemCall) {
    // The last number of each row is a code, not a length. DOS names may have 64 bytes and fail
    // from 65 on; host names pass at 65 and 200; the empty name fails under both rules.
    const NameCase cases[] = {
        {NameRules::DosNames, 0, 64},  {NameRules::DosNames, 64, 0},
        {NameRules::DosNames, 65, 64}, {NameRules::HostNames, 0, 64},
        {NameRules::HostNames, 65, 0}, {NameRules::HostNames, 200, 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length << " host names "
                                          << (c.rules == NameRules::HostNames));
        const std::string name = c.length == 0 ? std::string() : nameOfLength(dir, c.length);
        // New for each case, so that the count of opens below covers this name alone.
        FaultInjectingSystemCalls calls;
        FileAccess files(c.rules, calls);

        // The create has to come first: in the cases that succeed it makes the file that the open
        // then finds.
        files.fileCreate(name);
        EXPECT_EQ(files.fileErrorCode(), c.expected);
        FileHandle handle = 99;
        files.fileOpen(name, handle);
        EXPECT_EQ(files.fileErrorCode(), c.expected);
        if (c.expected != 0) {
            EXPECT_EQ(handle, NoFileHandle);
            // The layer refuses the name itself, so there is no host error to report and no open
            // was tried.
            EXPECT_EQ(files.lastHostError(), 0);
            EXPECT_EQ(calls.callCount(SystemCall::Open), 0);
        } else {
            EXPECT_GT(handle, LastDeviceHandle);
            files.fileClose(handle);
            EXPECT_EQ(files.fileErrorCode(), 0);
        }
    }
}

TEST_F(FileAccessTest, ReadOnlyFileCannotBeOpenedOrCreatedOverButCanBeRead) {
    const Bytes content = {1, 2, 3};
    const std::string path = makeFile("ro.voc", content);
    makeReadOnly(path);
    FileAccess files(NameRules::HostNames);

    FileHandle handle = 99;
    files.fileOpen(path, handle);
    // The same read-only file gives two codes: 75 from the open, which asks for writing too, and
    // 87 from the create.
    EXPECT_EQ(files.fileErrorCode(), 75);
    EXPECT_EQ(handle, NoFileHandle);

    files.fileCreate(path);
    EXPECT_EQ(files.fileErrorCode(), 87);
    EXPECT_EQ(readBytes(path), content) << "a refused create must not truncate";

    files.fileOpenForReading(path, handle);
    // Stops here on failure, since the read below needs a valid handle.
    ASSERT_EQ(files.fileErrorCode(), 0);
    Bytes buffer(3, 0);
    files.fileRead(handle, buffer.data(), buffer.size());
    EXPECT_EQ(files.fileErrorCode(), 0);
    EXPECT_EQ(buffer, content);
    files.fileClose(handle);
}

TEST_F(FileAccessTest, CreateTruncatesAndLeavesTheFileClosed) {
    const std::string path = makeFile("old.voc", Bytes(100, 7));
    FaultInjectingSystemCalls calls;
    FileAccess files(NameRules::HostNames, calls);

    files.fileCreate(path);
    EXPECT_EQ(files.fileErrorCode(), 0);
    EXPECT_TRUE(readBytes(path).empty());
    // Compares the two counts instead of expecting a fixed number: create may open more than once,
    // as long as each descriptor is closed again.
    EXPECT_EQ(calls.callCount(SystemCall::Open), calls.callCount(SystemCall::Close));
}

// A FIFO of the target's name without a reader would hold a waiting open for ever; the
// create fails at once instead (ENXIO: the device code of an invalid unit).
TEST_F(FileAccessTest, CreateOverAFifoFailsInsteadOfWaiting) {
    const std::string path = dir.file("fifo.voc");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    FileAccess files(NameRules::HostNames);
    // ENXIO is what the system gives a nonblocking open for writing when a FIFO has no reader.
    // Should the open ever become a blocking one, this test hangs here instead of failing.
    files.fileCreate(path);
    EXPECT_EQ(files.fileErrorCode(), 68);
    EXPECT_EQ(files.lastHostError(), ENXIO);
}

TEST_F(FileAccessTest, ReadPastTheEndKeepsTheRestOfTheBuffer) {
    const std::string path = makeFile("short.voc", {10, 20, 30, 40, 50});
    FileAccess files(NameRules::HostNames);
    const FileHandle handle = openOrFail(files, path);

    // The filler shows which bytes the read touched: 5 of the 8 arrive and the last three keep
    // 0xAA.
    Bytes buffer(8, 0xAA);
    files.fileRead(handle, buffer.data(), buffer.size());
    EXPECT_EQ(files.fileErrorCode(), 62);
    // Reaching the end of the file is no failure of the host, so only the layer's code is set.
    EXPECT_EQ(files.lastHostError(), 0);
    EXPECT_EQ(buffer, (Bytes{10, 20, 30, 40, 50, 0xAA, 0xAA, 0xAA}));

    // This read starts at the end and transfers nothing. It gives the same code, and the buffer
    // still holds what the first read left.
    files.fileRead(handle, buffer.data(), buffer.size());
    EXPECT_EQ(files.fileErrorCode(), 62);
    EXPECT_EQ(buffer, (Bytes{10, 20, 30, 40, 50, 0xAA, 0xAA, 0xAA}));
    files.fileClose(handle);
}

TEST_F(FileAccessTest, EmptyBuffersTransferNothing) {
    const std::string path = makeFile("data.voc", {1, 2, 3});
    FileAccess files(NameRules::HostNames);
    const FileHandle handle = openOrFail(files, path);
    std::uint8_t byte = 0;

    files.fileRead(handle, &byte, 0);
    EXPECT_EQ(files.fileErrorCode(), 83);
    files.fileWrite(handle, &byte, 0);
    EXPECT_EQ(files.fileErrorCode(), 83);
    // Asks the host for the position directly. It is still 0, so neither of the empty transfers
    // moved it.
    EXPECT_EQ(::lseek(handle, 0, SEEK_CUR), 0);
    files.fileClose(handle);
    EXPECT_EQ(readBytes(path), (Bytes{1, 2, 3}));
}

TEST_F(FileAccessTest, DeviceHandlesAreNeverClosed) {
    FileAccess files;
    for (FileHandle handle = 0; handle <= LastDeviceHandle; ++handle) {
        // Compared before and after rather than expected to be open, because the test may be
        // started with some of these descriptors closed.
        const bool openBefore = ::fcntl(handle, F_GETFD) != -1;
        files.fileClose(handle);
        EXPECT_EQ(files.fileErrorCode(), 52) << "handle " << handle;
        // The refusal comes from the layer, without a host error. NoFileHandle gets the same code
        // 52, but there it comes with EBADF from the host.
        EXPECT_EQ(files.lastHostError(), 0);
        EXPECT_EQ(::fcntl(handle, F_GETFD) != -1, openBefore) << "handle " << handle;
    }
}

TEST_F(FileAccessTest, InvalidHandlesGoToTheSystem) {
    FileAccess files;
    files.fileClose(NoFileHandle);
    EXPECT_EQ(files.fileErrorCode(), 52);
    EXPECT_EQ(files.lastHostError(), EBADF);

    std::uint8_t buffer[4] = {9, 9, 9, 9};
    files.fileRead(NoFileHandle, buffer, sizeof buffer);
    EXPECT_EQ(files.fileErrorCode(), 52);
    // A refused read leaves the caller's buffer as it was.
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(files.fileSize(NoFileHandle), -1);
    EXPECT_EQ(files.fileErrorCode(), 52);
}

// Frees descriptor 3 for the life of the object, so that the next open gets a number
// from 0 to 3; whatever held it is put back afterwards.
class FreedLowDescriptor {
  public:
    // Copies descriptor 3 to a number of at least 100, well away from the low ones under test. If
    // 3 is not open, the copy fails with -1 and there is nothing to close or to restore.
    FreedLowDescriptor() : saved_(::fcntl(Number, F_DUPFD_CLOEXEC, 100)) {
        if (saved_ >= 0) {
            ::close(Number);
        }
    }
    ~FreedLowDescriptor() {
        // dup2 closes whatever has taken the number meanwhile, so the old owner gets it back in
        // any case. The copy is closed only after that.
        if (saved_ >= 0) {
            ::dup2(saved_, Number);
            ::close(saved_);
        }
    }
    // A second object with the same `saved_` would restore and close it twice.
    FreedLowDescriptor(const FreedLowDescriptor&) = delete;
    FreedLowDescriptor& operator=(const FreedLowDescriptor&) = delete;

    static constexpr int Number = 3;

  private:
    int saved_;
};

TEST_F(FileAccessTest, NewHandlesStayOffTheDeviceNumbers) {
    const std::string path = makeFile("low.voc", {1});
    FileAccess files(NameRules::HostNames);
    FileHandle handle = NoFileHandle;
    int lowest = -1;
    {
        const FreedLowDescriptor freed;
        // The system hands out the lowest free number, so this probe tells which one the next open
        // will get. With 3 freed it is 3 or lower.
        lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_LE(lowest, FreedLowDescriptor::Number);
        ::close(lowest);
        // The host gives this open the low number just released, so FileAccess has to move the
        // file to a higher one and close the low one, which the next check confirms.
        handle = openOrFail(files, path);
        EXPECT_EQ(::fcntl(lowest, F_GETFD), -1) << "the low descriptor was not released";
    }
    // Checked after descriptor 3 has been restored: the handle lies above the device numbers, so
    // putting the old descriptor back cannot replace it.
    EXPECT_GT(handle, LastDeviceHandle);
    // The close-on-exec flag belongs to a descriptor, not to the open file, so it has to be set on
    // the moved one as well.
    EXPECT_NE(::fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
    files.fileClose(handle);
    EXPECT_EQ(files.fileErrorCode(), 0);
}

// Stands in for a host that hands out descriptors above what a FileHandle holds.
class HighDescriptorCalls : public FaultInjectingSystemCalls {
  public:
    // No such descriptor is really open. fstat and close translate it back to `real`; other calls
    // do not, so a test that reads or writes through it would pass 40000 to the host.
    static constexpr int HighDescriptor = 40000;
    int open(const char* path, int flags, mode_t mode) override {
        real = FaultInjectingSystemCalls::open(path, flags, mode);
        return real < 0 ? real : HighDescriptor;
    }
    int fstat(int fd, struct stat* info) override {
        return FaultInjectingSystemCalls::fstat(fd == HighDescriptor ? real : fd, info);
    }
    int close(int fd) override {
        // Stays true once set, whatever is closed later.
        closedHigh = closedHigh || fd == HighDescriptor;
        return FaultInjectingSystemCalls::close(fd == HighDescriptor ? real : fd);
    }
    int real = -1;
    bool closedHigh = false;
};

TEST_F(FileAccessTest, DescriptorAboveTheHandleRangeFailsTheOpen) {
    const std::string path = makeFile("high.voc", {1});
    HighDescriptorCalls calls;
    FileAccess files(NameRules::HostNames, calls);
    FileHandle handle = 0;
    files.fileOpen(path, handle);
    // The same code that EMFILE and ENFILE map to in the error table.
    EXPECT_EQ(files.fileErrorCode(), 78);
    EXPECT_EQ(handle, NoFileHandle);
    // The caller gets no handle and could not close the file itself, so the failed open must do
    // it.
    EXPECT_TRUE(calls.closedHigh);
}

TEST_F(FileAccessTest, SizeLeavesThePositionWhereItWas) {
    const std::string path = makeFile("ten.voc", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    FileAccess files(NameRules::HostNames);
    const FileHandle handle = openOrFail(files, path);
    Bytes buffer(3, 0);
    // Moves the position to 3. Had fileSize left it at the end, the second read would transfer
    // nothing and the buffer would still hold 0, 1, 2.
    files.fileRead(handle, buffer.data(), buffer.size());

    EXPECT_EQ(files.fileSize(handle), 10);
    EXPECT_EQ(files.fileErrorCode(), 0);
    files.fileRead(handle, buffer.data(), buffer.size());
    EXPECT_EQ(buffer, (Bytes{3, 4, 5}));
    files.fileClose(handle);
}

struct SizeCase {
    off_t length;
    // Signed 32 bits, which sets the limit: 0x7FFFFFFF still fits, and one byte more gives -1 with
    // EOVERFLOW.
    std::int32_t expected;
    FileErrorCode code;
    int hostError;
};

TEST_F(FileAccessTest, SizeOfTwoGibibytesDoesNotFit) {
    const SizeCase cases[] = {
        {0, 0, 0, 0},
        {0x7FFFFFFF, 0x7FFFFFFF, 0, 0},
        {0x80000000, -1, 127, EOVERFLOW},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length);
        const std::string path = makeFile("sparse.voc", {});
        // Extends the file without writing data, so the 2 GiB case needs hardly any disk space.
        ASSERT_EQ(::truncate(path.c_str(), c.length), 0);
        FileAccess files(NameRules::HostNames);
        const FileHandle handle = openOrFail(files, path);
        // Position 5 lies beyond the end of the empty file, which lseek allows. It must survive
        // the size query that fails as well as those that succeed.
        ASSERT_EQ(::lseek(handle, 5, SEEK_SET), 5);

        EXPECT_EQ(files.fileSize(handle), c.expected);
        EXPECT_EQ(files.fileErrorCode(), c.code);
        EXPECT_EQ(files.lastHostError(), c.hostError);
        EXPECT_EQ(::lseek(handle, 0, SEEK_CUR), 5);
        files.fileClose(handle);
    }
}

TEST_F(FileAccessTest, EachOperationStartsWithTheCodeCleared) {
    const std::string path = makeFile("reset.voc", {1, 2});
    FileAccess files(NameRules::HostNames);
    const FileHandle handle = openOrFail(files, path);
    Bytes buffer(4, 0);
    // Asks for 4 bytes of a 2-byte file, to leave code 62 behind for the next operation to clear.
    files.fileRead(handle, buffer.data(), buffer.size());
    ASSERT_EQ(files.fileErrorCode(), 62);

    EXPECT_EQ(files.fileSize(handle), 2);
    EXPECT_EQ(files.fileErrorCode(), 0);

    // Leaves a host error behind as well; the successful write that follows has to clear both
    // values.
    files.fileClose(NoFileHandle);
    ASSERT_EQ(files.lastHostError(), EBADF);
    files.fileWrite(handle, buffer.data(), 1);
    EXPECT_EQ(files.fileErrorCode(), 0);
    EXPECT_EQ(files.lastHostError(), 0);
    files.fileClose(handle);
    EXPECT_EQ(files.fileErrorCode(), 0);
}

struct MissingCase {
    const char* name;  // relative to the temporary directory
    FileErrorCode openCode;
    // 0 where only the file is missing, because create then makes it.
    FileErrorCode createCode;
};

TEST_F(FileAccessTest, MissingFilesAndMissingDirectories) {
    makeFile("plain.voc", {1});
    const MissingCase cases[] = {
        {"missing.voc", 53, 0},
        {"nodir/missing.voc", 76, 76},
        {"plain.voc/inside.voc", 76, 76},
    };
    for (const MissingCase& c : cases) {
        const std::string path = dir.file(c.name);
        FileAccess files(NameRules::HostNames);
        FileHandle handle = 0;
        // The open has to come before the create, which would make missing.voc and let the open
        // succeed.
        files.fileOpen(path, handle);
        EXPECT_EQ(files.fileErrorCode(), c.openCode) << c.name;
        EXPECT_EQ(handle, NoFileHandle);
        files.fileCreate(path);
        EXPECT_EQ(files.fileErrorCode(), c.createCode) << c.name;
    }
}

TEST_F(FileAccessTest, DirectoriesAreNoFiles) {
    std::filesystem::create_directory(dir.file("sub"));
    FileAccess files(NameRules::HostNames);
    FileHandle handle = 0;
    // The host itself lets a directory be opened for reading, so this refusal cannot be left to a
    // failing open.
    files.fileOpenForReading(dir.file("sub"), handle);
    EXPECT_EQ(files.fileErrorCode(), 75);
    EXPECT_EQ(handle, NoFileHandle);
    files.fileOpen(dir.file("sub"), handle);
    EXPECT_EQ(files.fileErrorCode(), 75);
    files.fileCreate(dir.file("sub"));
    EXPECT_EQ(files.fileErrorCode(), 75);
}

struct LookupCase {
    const char* given;     // relative to the temporary directory
    const char* expected;  // the host file that the name reaches
};

TEST_F(FileAccessTest, DosNamesFindFilesWithoutRegardToCase) {
    makeFile("foo.voc", {1});
    std::filesystem::create_directory(dir.file("sub"));
    makeFile("sub/Foo.voc", {2});
    // The last row needs both parts matched without regard to case: SUB finds sub, and FOO.VOC
    // then finds Foo.voc in it.
    const LookupCase cases[] = {
        {"FOO.VOC", "foo.voc"},
        {"foo.voc", "foo.voc"},
        {"SUB/FOO.VOC", "sub/Foo.voc"},
    };
    for (const LookupCase& c : cases) {
        FileAccess files(NameRules::DosNames);
        const std::string name = dir.file(c.given);
        FileHandle handle = NoFileHandle;
        files.fileOpen(name, handle);
        ASSERT_EQ(files.fileErrorCode(), 0) << c.given;
        struct stat opened {};
        struct stat expected {};
        ASSERT_EQ(::fstat(handle, &opened), 0);
        ASSERT_EQ(::stat(dir.file(c.expected).c_str(), &expected), 0);
        // The inode number tells which file was opened. It is enough without the device number
        // because all the files lie in one temporary directory.
        EXPECT_EQ(opened.st_ino, expected.st_ino) << c.given;
        files.fileClose(handle);
    }
}

TEST_F(FileAccessTest, DosNamesCreateANewFinalComponentAsGiven) {
    std::filesystem::create_directory(dir.file("sub"));
    FileAccess files(NameRules::DosNames);
    files.fileCreate(dir.file("SUB/NEW.VOC"));
    EXPECT_EQ(files.fileErrorCode(), 0);
    // The existing directory is matched as sub, while the new last part keeps its capitals. No
    // second directory SUB may appear.
    EXPECT_TRUE(std::filesystem::exists(dir.file("sub/NEW.VOC")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("SUB")));
}

TEST_F(FileAccessTest, HostNamesAreTakenExactly) {
    makeFile("foo.voc", {1});
    FileAccess files(NameRules::HostNames);
    FileHandle handle = 0;
    files.fileOpen(dir.file("FOO.VOC"), handle);
    EXPECT_EQ(files.fileErrorCode(), 53);
    files.fileCreate(dir.file("FOO.VOC"));
    EXPECT_EQ(files.fileErrorCode(), 0);
    // The create made a separate FOO.VOC. Had it matched foo.voc, that file would have been
    // truncated.
    EXPECT_EQ(readBytes(dir.file("foo.voc")), (Bytes{1}));
}

TEST_F(FileAccessTest, WrittenBytesArriveInOrder) {
    const std::string path = dir.file("out.voc");
    FileAccess files(NameRules::HostNames);
    files.fileCreate(path);
    const FileHandle handle = openOrFail(files, path);
    const Bytes first = {1, 2, 3};
    const Bytes second = {4, 5};
    files.fileWrite(handle, first.data(), first.size());
    files.fileWrite(handle, second.data(), second.size());
    // Speaks for the second write only, since each operation clears the code first. The size and
    // the bytes checked below cover the first.
    EXPECT_EQ(files.fileErrorCode(), 0);
    EXPECT_EQ(files.fileSize(handle), 5);
    files.fileClose(handle);
    EXPECT_EQ(readBytes(path), (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(FileAccessTest, PositionedWritesPatchInPlaceAndLengthsOfAnySize) {
    const std::string path = makeFile("foo.voc", {1, 2, 3, 4});
    FaultInjectingSystemCalls calls;
    FileAccess files(NameRules::HostNames, calls);
    const FileHandle handle = openOrFail(files, path);
    EXPECT_EQ(files.fileLength(handle), 4);
    EXPECT_EQ(files.fileErrorCode(), 0);
    const Bytes patch = {9, 8};
    // Replaces bytes 1 and 2, giving 1, 9, 8, 4. The write of one 9 at position 0 that follows
    // turns this into 9, 9, 8, 4.
    files.fileWriteAt(handle, 1, patch.data(), patch.size());
    EXPECT_EQ(files.fileErrorCode(), 0);
    EXPECT_EQ(files.fileLength(handle), 4);
    // The position stays where it was: the next sequential write goes to the start.
    files.fileWrite(handle, patch.data(), 1);
    EXPECT_EQ(readBytes(path), (Bytes{9, 9, 8, 4}));

    // Transfers of one byte at a time, one of them interrupted, still place every byte.
    calls.limitTransfers(1);
    // The three bytes need four calls: the second is interrupted and repeated for the same offset,
    // so the bytes still land at 1, 2 and 3.
    calls.failCall(SystemCall::Pwrite, 2, EINTR);
    const Bytes three = {7, 7, 7};
    files.fileWriteAt(handle, 1, three.data(), three.size());
    EXPECT_EQ(files.fileErrorCode(), 0);
    EXPECT_EQ(readBytes(path), (Bytes{9, 7, 7, 7}));

    calls.failCall(SystemCall::Pwrite, 1, EIO);
    files.fileWriteAt(handle, 0, three.data(), three.size());
    EXPECT_EQ(files.fileErrorCode(), codeForDeviceError(DeviceError::WriteFault));
    EXPECT_EQ(files.lastHostError(), EIO);
    // failCall counts from now on and its fault strikes once, so each failure has to be set up
    // anew.
    calls.failCall(SystemCall::Pwrite, 1, ENOSPC);
    files.fileWriteAt(handle, 0, three.data(), three.size());
    EXPECT_EQ(files.fileErrorCode(), codeForSystemError(SystemError::ShortWrite));
    EXPECT_EQ(files.lastHostError(), ENOSPC);
    files.fileWriteAt(handle, 0, three.data(), 0);
    EXPECT_EQ(files.fileErrorCode(), codeForSystemError(SystemError::EmptyBuffer));
    files.fileClose(handle);

    EXPECT_EQ(files.fileLength(NoFileHandle), -1);
    EXPECT_EQ(files.fileErrorCode(), codeForSystemError(SystemError::InvalidHandle));
    EXPECT_EQ(files.lastHostError(), EBADF);
}

// The file a target is written into: nobody else's, readable and writable by its owner
// alone, never through a link, unnamed where the file system offers that.
TEST_F(FileAccessTest, TemporaryFilesAreNewOwnerOnlyAndFollowNoLink) {
    // O_PATH gives a descriptor that cannot be read but can serve as the starting directory of
    // openat.
    const int directory = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    FileAccess files(NameRules::HostNames);
    FileHandle handle = NoFileHandle;
    // Not empty, so that the check below shows the call cleared it.
    std::string name = "before";
    files.fileCreateTemporary(directory, handle, name);
    ASSERT_EQ(files.fileErrorCode(), 0);
    ASSERT_NE(handle, NoFileHandle);
    EXPECT_EQ(name, "");  // this file system has unnamed files
    struct stat info {};
    ASSERT_EQ(::fstat(handle, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // An unnamed file has no directory entry, although its handle is open.
    EXPECT_TRUE(testing::entryNames(dir.path()).empty());
    files.fileClose(handle);

    // Without unnamed files: a new hidden name, never one that exists or a link.
    struct NoUnnamed final : FaultInjectingSystemCalls {
        int openat(int fd, const char* path, int flags, mode_t mode) override {
            // O_TMPFILE is made of several bits, one of them O_DIRECTORY, so all of them have to
            // be compared; a plain bit test would also catch the opening of a directory.
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                errno = EOPNOTSUPP;
                return -1;
            }
            return FaultInjectingSystemCalls::openat(fd, path, flags, mode);
        }
    } named;
    FileAccess namedFiles(NameRules::HostNames, named);
    // The first name tried is taken (an EEXIST), the second is free.
    named.failCall(SystemCall::Openat, 1, EEXIST);
    namedFiles.fileCreateTemporary(directory, handle, name);
    ASSERT_EQ(namedFiles.fileErrorCode(), 0);
    // The taken name and the free one. The refused O_TMPFILE attempt returns before it reaches the
    // counting base class.
    EXPECT_EQ(named.callCount(SystemCall::Openat), 2);
    EXPECT_EQ(testing::entryNames(dir.path()), std::vector<std::string>{name});
    // The five characters of the prefix and eight more.
    EXPECT_EQ(name.size(), 13u);
    EXPECT_EQ(name.rfind(".vxt-", 0), 0u);
    ASSERT_EQ(::fstat(handle, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    namedFiles.fileClose(handle);

    // Fails each further attempt, so trying another name cannot help. The handle and the name
    // still hold the previous results and must both be reset.
    named.failCallsFrom(SystemCall::Openat, 1, ENOSPC);
    namedFiles.fileCreateTemporary(directory, handle, name);
    EXPECT_EQ(handle, NoFileHandle);
    EXPECT_EQ(name, "");
    EXPECT_EQ(namedFiles.lastHostError(), ENOSPC);
    ::close(directory);
}

TEST(PrintableFileName, ControlCharactersAreShownAsHexadecimal) {
    EXPECT_EQ(printableFileName("OUT.VOC"), "OUT.VOC");
    // Each control byte becomes four visible characters. DEL (0x7f) counts as one, and a tab is
    // written \x09, not \t.
    EXPECT_EQ(printableFileName("a\nb\x1b[2J\x7f\t.voc"), "a\\x0ab\\x1b[2J\\x7f\\x09.voc");
    EXPECT_EQ(printableFileName("caf\xc3\xa9"), "caf\xc3\xa9");  // UTF-8 stays
    EXPECT_EQ(stepOnFile(hostFailure(FailedStep::Write, "x\ry", ENOSPC)), "write x\\x0dy");
}

}  // namespace
}  // namespace voxthin
