#include "fileio/file_error_table.h"

#include <cerrno>
#include <cstddef>

namespace voxthin {
namespace {

// Indexed by SystemError; the last entry stands for every larger number.
constexpr FileErrorCode SystemErrorCodes[] = {
    0,    // 0 none
    127,  // 1 invalid function
    53,   // 2 file not found
    76,   // 3 path not found
    78,   // 4 too many open files
    75,   // 5 access denied
    52,   // 6 invalid handle
    127,  // 7 memory control blocks destroyed
    127,  // 8 insufficient memory
    127,  // 9 invalid memory block
    127,  // 10 invalid environment
    127,  // 11 invalid format
    127,  // 12 invalid access code
    127,  // 13 invalid data
    127,  // 14 reserved
    77,   // 15 invalid drive
    75,   // 16 attempt to remove the current directory
    74,   // 17 not the same device
    53,   // 18 no more files
    64,   // 19 name empty or too long
    58,   // 20
    61,   // 21 fewer bytes written than asked
    67,   // 22 create refused, name does not exist
    62,   // 23 fewer bytes read than asked
    80,   // 24 file exists
    81,   // 25
    82,   // 26
    83,   // 27 read or write of an empty buffer
    84,   // 28
    73,   // 29
    85,   // 30 lock violation
    86,   // 31 sharing violation
    87,   // 32 create refused, file read-only
    127,  // 33 and above
};
constexpr std::size_t SystemErrorCount = sizeof SystemErrorCodes / sizeof SystemErrorCodes[0];
static_assert(SystemErrorCount == static_cast<std::size_t>(SystemError::Other) + 1);

// Indexed by DeviceError; the last entry stands for every larger number.
constexpr FileErrorCode DeviceErrorCodes[] = {
    70,   // 0 write-protected disk
    68,   // 1 invalid unit
    71,   // 2 drive not ready
    57,   // 3 invalid command
    57,   // 4 data error
    57,   // 5 bad request length
    57,   // 6 seek error
    72,   // 7 unrecognised media type
    57,   // 8 sector not found
    27,   // 9 printer out of paper
    25,   // 10 write fault
    57,   // 11 read fault
    57,   // 12 general failure
    127,  // 13 and above
};
constexpr std::size_t DeviceErrorCount = sizeof DeviceErrorCodes / sizeof DeviceErrorCodes[0];
static_assert(DeviceErrorCount == static_cast<std::size_t>(DeviceError::Other) + 1);

FileErrorCode lookUp(const FileErrorCode* table, std::size_t count, int number) {
    if (number < 0 || static_cast<std::size_t>(number) >= count) {
        return table[count - 1];
    }
    return table[number];
}

// A host error seen as an entry of one of the two tables.
struct TableEntry {
    bool device;
    int number;
};

constexpr TableEntry inSystemTable(SystemError error) {
    return {false, static_cast<int>(error)};
}
constexpr TableEntry inDeviceTable(DeviceError error) {
    return {true, static_cast<int>(error)};
}

// The host's errno against the tables. A failing device never prompts on this host; its
// errno is taken to the nearest device error instead.
//
//   errno                    call          table entry               code
//   ENOENT                   any           file not found            53
//     (a directory missing)                path not found            76
//   ENOTDIR, ENAMETOOLONG    any           path not found            76
//   EMFILE, ENFILE           any           too many open files       78
//   EACCES, EPERM, EISDIR    any           access denied             75
//   EBADF                    any           invalid handle            52
//   EXDEV                    any           not the same device       74
//   EEXIST                   any           file exists               80
//   ETXTBSY                  any           sharing violation         86
//   ENOSPC, EDQUOT           create        create refused            67
//                            other         fewer bytes written       61
//   EFBIG                    write         fewer bytes written       61
//   EROFS                    any           device: write-protected   70
//   ENXIO, ENODEV            any           device: invalid unit      68
//   ENOMEDIUM                any           device: not ready         71
//   EMEDIUMTYPE              any           device: unknown media     72
//   EIO                      write         device: write fault       25
//                            read          device: read fault        57
//                            other         device: general failure   57
//   anything else            any           the last entry            127
TableEntry classify(int hostError, HostCall call, bool directoryMissing) {
    switch (hostError) {
        case 0:
            return inSystemTable(SystemError::None);
        case ENOENT:
            return inSystemTable(directoryMissing ? SystemError::PathNotFound
                                                  : SystemError::FileNotFound);
        case ENOTDIR:
        case ENAMETOOLONG:
            return inSystemTable(SystemError::PathNotFound);
        case EMFILE:
        case ENFILE:
            return inSystemTable(SystemError::TooManyOpenFiles);
        case EACCES:
        case EPERM:
        case EISDIR:
            return inSystemTable(SystemError::AccessDenied);
        case EBADF:
            return inSystemTable(SystemError::InvalidHandle);
        case EXDEV:
            return inSystemTable(SystemError::NotSameDevice);
        case EEXIST:
            return inSystemTable(SystemError::FileExists);
        case ETXTBSY:
            return inSystemTable(SystemError::SharingViolation);
        case ENOSPC:
        case EDQUOT:
            return inSystemTable(call == HostCall::Create ? SystemError::CreateRefusedMissing
                                                          : SystemError::ShortWrite);
        case EFBIG:
            return inSystemTable(call == HostCall::Write ? SystemError::ShortWrite
                                                         : SystemError::Other);
        case EROFS:
            return inDeviceTable(DeviceError::WriteProtected);
        case ENXIO:
        case ENODEV:
            return inDeviceTable(DeviceError::InvalidUnit);
#ifdef ENOMEDIUM
        case ENOMEDIUM:
            return inDeviceTable(DeviceError::NotReady);
#endif
#ifdef EMEDIUMTYPE
        case EMEDIUMTYPE:
            return inDeviceTable(DeviceError::UnknownMedia);
#endif
        case EIO:
            if (call == HostCall::Write) {
                return inDeviceTable(DeviceError::WriteFault);
            }
            return inDeviceTable(call == HostCall::Read ? DeviceError::ReadFault
                                                        : DeviceError::GeneralFailure);
        default:
            return inSystemTable(SystemError::Other);
    }
}

}  // namespace

FileErrorCode codeForSystemError(int number) {
    return lookUp(SystemErrorCodes, SystemErrorCount, number);
}

FileErrorCode codeForSystemError(SystemError error) {
    return codeForSystemError(static_cast<int>(error));
}

FileErrorCode codeForDeviceError(int number) {
    return lookUp(DeviceErrorCodes, DeviceErrorCount, number);
}

FileErrorCode codeForDeviceError(DeviceError error) {
    return codeForDeviceError(static_cast<int>(error));
}

FileErrorCode codeForHostError(int hostError, HostCall call, bool directoryMissing) {
    const TableEntry entry = classify(hostError, call, directoryMissing);
    return entry.device ? codeForDeviceError(entry.number) : codeForSystemError(entry.number);
}

const char* fileErrorMessage(FileErrorCode code) {
    switch (code) {
        case 0:
            return "no error";
        case 25:
            return "write fault";
        case 27:
            return "printer out of paper";
        case 52:
            return "invalid handle";
        case 53:
            return "file not found";
        case 57:
            return "device failure";
        case 58:
        case 73:
        case 81:
        case 82:
        case 84:
            return "system error";
        case 61:
            return "fewer bytes written than asked";
        case 62:
            return "fewer bytes read than asked";
        case 64:
            return "name is empty or longer than 64 bytes";
        case 67:
            return "create refused and the name does not exist";
        case 68:
            return "invalid unit";
        case 70:
            return "write-protected";
        case 71:
            return "drive not ready";
        case 72:
            return "unrecognised media type";
        case 74:
            return "not the same device";
        case 75:
            return "access denied";
        case 76:
            return "path not found";
        case 77:
            return "invalid drive";
        case 78:
            return "too many open files";
        case 80:
            return "file exists";
        case 83:
            return "read or write of an empty buffer";
        case 85:
            return "lock violation";
        case 86:
            return "sharing violation";
        case 87:
            return "create refused and the file is read-only";
        case 127:
            return "unexpected failure";
        default:
            return nullptr;
    }
}

}  // namespace voxthin
