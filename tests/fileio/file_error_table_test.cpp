/*
 * Pins down the tables that turn error numbers into a FileErrorCode: the system's numbers, the
 * device's, and a host errno together with the call that failed. It then checks that the resulting
 * codes have a message, and which words a Failure is given. The tests are loops over rows of plain
 * data that touch no files, and a failed row does not stop the ones after it.
 */
#include "fileio/file_error_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "fileio/failure.h"
#include "fileio/file_access.h"

namespace voxthin {
namespace {

struct TableCase {
    // A plain int, so that numbers outside the tables, negative ones included, can be passed.
    int number;
    FileErrorCode expected;
};

TEST(SystemErrorTable, CodesAtTheEdgesAndTheLayerReasons) {
    // 127 is the answer for numbers without a code of their own, here 1, 7, 14, 33, 200 and -1.
    // Zero means no error and stays 0.
    const TableCase cases[] = {
        {0, 0},   {1, 127},  {2, 53},  {3, 76},   {4, 78},    {5, 75},   {6, 52},
        {7, 127}, {14, 127}, {15, 77}, {16, 75},  {17, 74},   {18, 53},  {19, 64},
        {20, 58}, {21, 61},  {22, 67}, {23, 62},  {24, 80},   {27, 83},  {29, 73},
        {30, 85}, {31, 86},  {32, 87}, {33, 127}, {200, 127}, {-1, 127},
    };
    for (const TableCase& c : cases) {
        EXPECT_EQ(codeForSystemError(c.number), c.expected) << "system error " << c.number;
    }
}

TEST(DeviceErrorTable, CodesAtTheEdges) {
    // Unlike in the system table, 0 is a real error here and gives 70. 13, 99 and -1 fall back to
    // 127.
    const TableCase cases[] = {
        {0, 70},  {1, 68},  {2, 71},  {3, 57},   {7, 72},   {9, 27},
        {10, 25}, {11, 57}, {12, 57}, {13, 127}, {99, 127}, {-1, 127},
    };
    for (const TableCase& c : cases) {
        EXPECT_EQ(codeForDeviceError(c.number), c.expected) << "device error " << c.number;
    }
}

struct HostCase {
    int hostError;
    HostCall call;
    // Matters for ENOENT: false gives 53, for the file, and true gives 76, for the path to it.
    bool directoryMissing;
    FileErrorCode expected;
};

TEST(HostErrorMapping, EveryErrnoOfTheTable) {
    // One errno can have several codes, depending on the call. EIO gives 25 for a write and 57 for
    // a read, seek or close; ENOSPC gives 61 for a write but 67 for a create; EFBIG gives 61 for a
    // write and 127 for an open.
    const HostCase cases[] = {
        {ENOENT, HostCall::Open, false, 53},      {ENOENT, HostCall::Open, true, 76},
        {ENOTDIR, HostCall::Open, false, 76},     {ENAMETOOLONG, HostCall::Create, false, 76},
        {EMFILE, HostCall::Open, false, 78},      {ENFILE, HostCall::Open, false, 78},
        {EACCES, HostCall::Open, false, 75},      {EPERM, HostCall::Create, false, 75},
        {EISDIR, HostCall::Open, false, 75},      {EBADF, HostCall::Close, false, 52},
        {EBADF, HostCall::Read, false, 52},       {EXDEV, HostCall::Open, false, 74},
        {EEXIST, HostCall::Create, false, 80},    {ETXTBSY, HostCall::Open, false, 86},
        {ENOSPC, HostCall::Write, false, 61},     {EDQUOT, HostCall::Write, false, 61},
        {ENOSPC, HostCall::Create, false, 67},    {EFBIG, HostCall::Write, false, 61},
        {EFBIG, HostCall::Open, false, 127},      {EROFS, HostCall::Create, false, 70},
        {EROFS, HostCall::Write, false, 70},      {ENXIO, HostCall::Open, false, 68},
        {ENODEV, HostCall::Open, false, 68},      {ENOMEDIUM, HostCall::Open, false, 71},
        {EMEDIUMTYPE, HostCall::Open, false, 72}, {EIO, HostCall::Write, false, 25},
        {EIO, HostCall::Read, false, 57},         {EIO, HostCall::Seek, false, 57},
        {EIO, HostCall::Close, false, 57},        {EOVERFLOW, HostCall::Seek, false, 127},
        {EINVAL, HostCall::Seek, false, 127},     {ELOOP, HostCall::Open, false, 127},
    };
    for (const HostCase& c : cases) {
        EXPECT_EQ(codeForHostError(c.hostError, c.call, c.directoryMissing), c.expected)
            << std::strerror(c.hostError) << " in call " << static_cast<int>(c.call);
    }
}

TEST(HostErrorMapping, EveryCodeItGivesHasAMessage) {
    // Runs past the last numbers with codes of their own in the rows above, 32 and 12, so the
    // fallback 127 needs a message too, as does code 0.
    for (int number = 0; number <= 40; ++number) {
        EXPECT_NE(fileErrorMessage(codeForSystemError(number)), nullptr) << number;
        EXPECT_NE(fileErrorMessage(codeForDeviceError(number)), nullptr) << number;
    }
}

struct WordsCase {
    Failure failure;
    const char* expected;
};

// The words both programs give a reason of the layer's or the host's: the host's first,
// but for the few said plainly, else the layer's own.
TEST(SharedReasonWords, HostReasonFirstElseTheLayers) {
    // The rows with ENOSPC and EACCES expect the C library's English text. EMFILE, ENFILE and
    // ENOMEM have shorter words instead, and ENOMEM reads the same as the layer's own OutOfMemory.
    const WordsCase cases[] = {
        {hostFailure(FailedStep::Write, "OUT.VOC", ENOSPC, 61), "No space left on device"},
        {ownFailure(FailedStep::Read, "SONG.VOC", FailureReason::ShortRead),
         "fewer bytes read than asked"},
        {ownFailure(FailedStep::Open, "", FailureReason::NameEmpty), "the name is empty"},
        {ownFailure(FailedStep::Create, "OUT.VOC", FailureReason::CreateRefusedReadOnly),
         "create refused and the file is read-only"},
        {hostFailure(FailedStep::Delete, "OUT.VOC", EACCES), "Permission denied"},
        {hostFailure(FailedStep::Open, "S.VOC", EMFILE), "too many open files"},
        {hostFailure(FailedStep::Open, "S.VOC", ENFILE), "too many open files"},
        {hostFailure(FailedStep::Read, "S.VOC", ENOMEM), "out of memory"},
        {ownFailure(FailedStep::Open, "S.VOC", FailureReason::OutOfMemory), "out of memory"},
    };
    for (const WordsCase& c : cases) {
        // Compares the characters, not the pointers.
        EXPECT_STREQ(sharedReasonWords(c.failure), c.expected);
    }
}

}  // namespace
}  // namespace voxthin
