#pragma once
// The layer's error codes: the system-error table (indexed by a system error number,
// with the layer's own reasons at fixed numbers of the same table), the device-error
// table for failing devices, and the one translation of the host's errno into them.
#include <cstdint>

namespace voxthin {

using FileErrorCode = std::int16_t;

// Numbers of the system-error table. Numbers 19 to 32 hold the layer's own reasons, so
// a system error of the same number reads the same code.
enum class SystemError : int {
    None = 0,
    InvalidFunction = 1,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    InvalidDrive = 15,
    RemoveCurrentDirectory = 16,
    NotSameDevice = 17,
    NoMoreFiles = 18,
    NameRefused = 19,           // empty, or longer than the names allow
    ShortWrite = 21,            // fewer bytes written than asked
    CreateRefusedMissing = 22,  // create refused and the name does not exist
    ShortRead = 23,             // fewer bytes read than asked
    FileExists = 24,
    EmptyBuffer = 27,  // read or write of an empty buffer
    LockViolation = 30,
    SharingViolation = 31,
    CreateRefusedReadOnly = 32,  // create refused and the file is read-only
    Other = 33,                  // any number from here on reads the last entry
};

// Numbers of the device-error table.
enum class DeviceError : int {
    WriteProtected = 0,
    InvalidUnit = 1,
    NotReady = 2,
    InvalidCommand = 3,
    DataError = 4,
    BadRequestLength = 5,
    SeekError = 6,
    UnknownMedia = 7,
    SectorNotFound = 8,
    OutOfPaper = 9,
    WriteFault = 10,
    ReadFault = 11,
    GeneralFailure = 12,
    Other = 13,  // any number from here on reads the last entry
};

// A number outside the table (negative or past its end) reads the last entry, 127.
FileErrorCode codeForSystemError(int number);
FileErrorCode codeForSystemError(SystemError error);
FileErrorCode codeForDeviceError(int number);
FileErrorCode codeForDeviceError(DeviceError error);

// What the layer was doing when the host failed; a few errors mean different things
// for a read, a write or a create.
enum class HostCall { Create, Open, Read, Write, Seek, Close, Status };

// The code for a host failure. `directoryMissing` tells that a directory on the path
// was found missing, which turns "no such file" into "path not found".
FileErrorCode codeForHostError(int hostError, HostCall call, bool directoryMissing = false);

// The layer's own words for a code of the tables; nullptr for a value that no table holds.
const char* fileErrorMessage(FileErrorCode code);

}  // namespace voxthin
