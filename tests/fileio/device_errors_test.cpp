// Failing devices, full disks and interrupted calls, reached through a SystemCalls that
// fails chosen calls: each failure ends the operation with the nearest code, and the
// next operation starts clean.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/file_access.h"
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

// The operations that run() can carry out while a fault is armed.
enum class Operation { Create, Open, OpenForReading, Read, Write, Size, Close };

// One row: while `operation` runs, the nth call of kind `failing` fails with the host error
// `error`, and the file code has to come out as `expected`.
struct FaultCase {
    const char* what;
    Operation operation;
    SystemCall failing;
    int nth;  // which call of that kind within the operation
    int error;
    FileErrorCode expected;
};

// Each byte equals its own offset, so a comparison shows exactly which positions were read or
// overwritten.
const Bytes Content = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

class DeviceErrorTest : public ::testing::Test {
  protected:
    void SetUp() override { writeBytes(path, Content); }

    // Runs `operation`, with the faults armed only for it; returns fileSize's result or 0.
    std::int32_t run(Operation operation, FileHandle& handle, Bytes& buffer) {
        switch (operation) {
            case Operation::Create:
                files.fileCreate(path);
                return 0;
            case Operation::Open:
                files.fileOpen(path, handle);
                return 0;
            case Operation::OpenForReading:
                files.fileOpenForReading(path, handle);
                return 0;
            case Operation::Read:
                files.fileRead(handle, buffer.data(), buffer.size());
                return 0;
            case Operation::Write:
                files.fileWrite(handle, buffer.data(), buffer.size());
                return 0;
            case Operation::Size:
                return files.fileSize(handle);
            case Operation::Close:
                files.fileClose(handle);
                // Reset whatever the close reported, so the follow-up in the tests opens the file
                // anew and does not use the old handle again.
                handle = NoFileHandle;
                return 0;
        }
        return 0;
    }

    // Opens the file where no fault is expected. The tests call it before arming faults, so its
    // own host calls cannot use up the nth call meant for the operation under test.
    FileHandle openClean() {
        FileHandle handle = NoFileHandle;
        files.fileOpen(path, handle);
        EXPECT_EQ(files.fileErrorCode(), 0);
        return handle;
    }

    // The order of these members matters: path is made from dir, and files from calls, so each has
    // to be declared after what it needs.
    TempDir dir;
    const std::string path = dir.file("data.voc");
    FaultInjectingSystemCalls calls;
    // HostNames takes the path as given, without a directory lookup that would add host calls of
    // its own.
    FileAccess files{NameRules::HostNames, calls};
};

// The number that the host gives the next open file.
int lowestFreeDescriptor() {
    // POSIX hands out the lowest free number, and closing it at once leaves it free again. The
    // global open is used, not `calls`, so this probe is neither counted nor hit by an armed
    // fault.
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
}

bool opens(Operation operation) {
    return operation == Operation::Open || operation == Operation::OpenForReading;
}

TEST_F(DeviceErrorTest, FailuresGiveTheNearestCodeWithoutGoingOn) {
    // The code depends on the operation as well as the host error: ENOSPC gives 61 from a write
    // but 67 from a create, and EIO gives 25 from a write but 57 in the other rows. Finding a size
    // takes three moves, each of which is made to fail in turn.
    const FaultCase cases[] = {
        {"write fault", Operation::Write, SystemCall::Write, 1, EIO, 25},
        {"read fault", Operation::Read, SystemCall::Read, 1, EIO, 57},
        {"write-protected write", Operation::Write, SystemCall::Write, 1, EROFS, 70},
        {"write-protected create", Operation::Create, SystemCall::Open, 1, EROFS, 70},
        {"write-protected open", Operation::Open, SystemCall::Open, 1, EROFS, 70},
        {"no such device", Operation::Open, SystemCall::Open, 1, ENXIO, 68},
        {"no device", Operation::OpenForReading, SystemCall::Open, 1, ENODEV, 68},
        {"no medium", Operation::Open, SystemCall::Open, 1, ENOMEDIUM, 71},
        {"full disk", Operation::Write, SystemCall::Write, 1, ENOSPC, 61},
        {"quota", Operation::Write, SystemCall::Write, 1, EDQUOT, 61},
        {"full directory", Operation::Create, SystemCall::Open, 1, ENOSPC, 67},
        {"status after open", Operation::Open, SystemCall::Fstat, 1, EIO, 57},
        {"first move of size", Operation::Size, SystemCall::Lseek, 1, EIO, 57},
        {"second move of size", Operation::Size, SystemCall::Lseek, 2, EIO, 57},
        {"move back of size", Operation::Size, SystemCall::Lseek, 3, EIO, 57},
        {"close", Operation::Close, SystemCall::Close, 1, EIO, 57},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, Content);
        // Creating and opening start without a handle; the other operations need an open file,
        // which is opened here, before the fault is armed.
        FileHandle handle =
            opens(c.operation) || c.operation == Operation::Create ? NoFileHandle : openClean();
        // 0xEE does not occur in Content, so any byte that a failed read stored would show.
        Bytes buffer(4, 0xEE);
        calls.failCall(c.failing, c.nth, c.error);
        // Measured after openClean, because the file opened there takes up a number itself.
        const int freeBefore = lowestFreeDescriptor();

        const std::int32_t size = run(c.operation, handle, buffer);
        EXPECT_EQ(files.fileErrorCode(), c.expected);
        EXPECT_EQ(files.lastHostError(), c.error) << std::strerror(files.lastHostError());
        if (opens(c.operation)) {
            EXPECT_EQ(handle, NoFileHandle);
            // This matters most in the "status after open" row: the host's open succeeds and fstat
            // then fails, so the new descriptor has to be closed again or the lowest free number
            // moves up.
            EXPECT_EQ(lowestFreeDescriptor(), freeBefore)
                << "a descriptor of the failed open stays open";
        }
        if (c.operation == Operation::Size) {
            EXPECT_EQ(size, -1);
        }
        if (c.operation == Operation::Read) {
            EXPECT_EQ(buffer, Bytes(4, 0xEE));
        }
        // Clearing comes before the follow-up, which checks that the failure left nothing behind
        // in `files`.
        calls.clearFaults();

        // The next operation starts with the code at 0.
        if (handle == NoFileHandle) {
            handle = openClean();
        } else {
            // The handle still works after the failure and the file still has its 16 bytes.
            EXPECT_EQ(files.fileSize(handle), static_cast<std::int32_t>(Content.size()));
            EXPECT_EQ(files.fileErrorCode(), 0);
        }
        files.fileClose(handle);
        EXPECT_EQ(files.fileErrorCode(), 0);
    }
}

// Each fault hits a single call, so the operation can only end with code 0 if it makes the
// interrupted call again.
TEST_F(DeviceErrorTest, InterruptedCallsAreRepeated) {
    const FaultCase cases[] = {
        {"create", Operation::Create, SystemCall::Open, 1, EINTR, 0},
        {"open", Operation::Open, SystemCall::Open, 1, EINTR, 0},
        {"read", Operation::Read, SystemCall::Read, 1, EINTR, 0},
        {"write", Operation::Write, SystemCall::Write, 1, EINTR, 0},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, Content);
        FileHandle handle = c.operation == Operation::Read || c.operation == Operation::Write
                                ? openClean()
                                : NoFileHandle;
        Bytes buffer = {0xA0, 0xA1, 0xA2, 0xA3};
        calls.failCall(c.failing, c.nth, c.error);
        run(c.operation, handle, buffer);
        EXPECT_EQ(files.fileErrorCode(), 0);
        if (c.operation == Operation::Read) {
            EXPECT_EQ(buffer, (Bytes{0, 1, 2, 3}));
        }
        if (c.operation == Operation::Write) {
            // Closed before the file is read back. Only the first four bytes change; the other
            // twelve show that opening neither empties the file nor starts at its end.
            files.fileClose(handle);
            handle = NoFileHandle;
            EXPECT_EQ(readBytes(path),
                      (Bytes{0xA0, 0xA1, 0xA2, 0xA3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
        }
        if (c.operation == Operation::Open) {
            // A file on disk must get a handle above the range kept for devices.
            EXPECT_GT(handle, LastDeviceHandle);
        }
        if (handle != NoFileHandle) {
            files.fileClose(handle);
        }
        calls.clearFaults();
    }
}

TEST_F(DeviceErrorTest, PartialTransfersAreContinued) {
    // With at most 3 bytes a call, the 10 bytes read take four calls (3, 3, 3, 1) and the 8 bytes
    // written take three (3, 3, 2).
    calls.limitTransfers(3);
    FileHandle handle = openClean();
    Bytes buffer(10, 0);
    files.fileRead(handle, buffer.data(), buffer.size());
    EXPECT_EQ(files.fileErrorCode(), 0);
    EXPECT_EQ(buffer, Bytes(Content.begin(), Content.begin() + 10));

    const Bytes tail = {100, 101, 102, 103, 104, 105, 106, 107};
    // The write goes on at offset 10, where the read stopped, and runs past the old end at 16, so
    // the file grows to 18 bytes.
    files.fileWrite(handle, tail.data(), tail.size());
    EXPECT_EQ(files.fileErrorCode(), 0);
    files.fileClose(handle);
    Bytes expected(Content.begin(), Content.begin() + 10);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(readBytes(path), expected);
}

TEST_F(DeviceErrorTest, DiskFullAfterPartOfAWriteIsAShortWrite) {
    FileHandle handle = openClean();
    calls.limitTransfers(4);
    // The first call stores 4 of the 10 bytes and the second fails. The code is the full-disk 61
    // although part of the data arrived.
    calls.failCall(SystemCall::Write, 2, ENOSPC);
    const Bytes bytes(10, 0x55);
    files.fileWrite(handle, bytes.data(), bytes.size());
    EXPECT_EQ(files.fileErrorCode(), 61);
    EXPECT_EQ(files.lastHostError(), ENOSPC);
    files.fileClose(handle);
    const Bytes written = readBytes(path);
    // Bytes 0 to 3 are new and byte 4 is still the old one, so nothing was written after the
    // failure.
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), Bytes(4, 0x55));
    EXPECT_EQ(written[4], Content[4]);
}

TEST_F(DeviceErrorTest, ReadFaultAfterPartOfAReadKeepsWhatArrived) {
    FileHandle handle = openClean();
    calls.limitTransfers(4);
    calls.failCall(SystemCall::Read, 2, EIO);
    Bytes buffer(8, 0xEE);
    files.fileRead(handle, buffer.data(), buffer.size());
    EXPECT_EQ(files.fileErrorCode(), 57);
    // The first 4 bytes came from the call that succeeded; the rest of the buffer keeps its
    // filler.
    EXPECT_EQ(buffer, (Bytes{0, 1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE}));
    files.fileClose(handle);
}

}  // namespace
}  // namespace voxthin
