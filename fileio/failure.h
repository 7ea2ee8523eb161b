#pragma once
// The one value in which every layer reports a failure to the layer above it, up to the
// programs' mains: what was being done, to which file, and why. Why is one of the
// program's own reasons, or Host with the errno the host gave. Nothing below a main words
// it: each program has one table that turns it into its line (batch/batch_messages.h,
// control/failure_report.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "fileio/file_error_table.h"

namespace voxthin {

// What was being done.
enum class FailedStep : std::uint8_t {
    None,
    Open,
    Read,
    Create,  // making the new target in its directory
    Write,
    Size,
    Close,
    Delete,        // removing a target
    Replace,       // deciding whether a target may be replaced
    Finalise,      // patching the finished target's lengths
    Mode,          // giving the new target its permission bits and owner
    Sync,          // flushing the target to its device
    Rename,        // putting the target at its name
    Decode,        // reading the sound of a source
    Filter,        // the band-limited filter
    UseDirectory,  // the output directory of a run
};

// Why. Host: `hostError` says why; every other reason is the program's own.
enum class FailureReason : std::uint8_t {
    None,
    Host,
    // The file layer's own rules.
    NameEmpty,              // a name of no bytes, refused before anything is opened
    NameTooLong,            // longer than a DOS name may be
    ShortRead,              // the end of the file came before the bytes asked for
    ShortWrite,             // fewer bytes written than asked
    EmptyBuffer,            // a read or write of no bytes
    DeviceHandle,           // a close of a standard device's handle
    CreateRefusedMissing,   // create refused and the name does not exist
    CreateRefusedReadOnly,  // create refused and the file is read-only
    TooManyOpenFiles,       // no descriptor left that the process may hold
    // Sizes and memory.
    TooLarge,     // a source of 2 GiB or more
    OutOfMemory,  // an allocation failed
    // Sources.
    SourceIsDirectory,
    SourceNotAFile,    // a device, FIFO or socket
    SourceIsTerminal,  // standard input as the source, and a terminal
    SoundRefused,      // a sound that is not converted; `problem` says what the file holds
    NotADirectory,     // an output directory that is something else
    FilterRefused,     // the filter's library refused the rates (`detail` gives its words,
                       // if any), or could not be loaded (`problem` LibraryUnloadable)
    JoinRefused,       // the blocks of a source cannot be joined; `problem` says which, and why
    JoinedTooLarge,    // the joined samples of a source come to 2 GiB or more
    // Targets.
    TargetIsSource,         // the source file itself, by whatever name
    TargetIsDirectory,      // a directory, or a link to one
    TargetNotAFile,         // a device, FIFO or socket, or a link to one
    TargetDanglingLink,     // a symbolic link to nothing
    TargetIsTerminal,       // standard output as the target, and a terminal
    TargetExists,           // one exists and is to be kept
    TargetWriteProtected,   // no write permission, which --force overrides
    TargetUnwritable,       // it cannot be replaced, force or not; `hostError` says why
    DirectoryRefused,       // the target's directory refuses a new file; `hostError` says why
    UnfinishedBlock,        // the target ends inside a continuation block's header
    TargetFormatRefused,    // libsndfile cannot write the target's format: `detail` its words,
                            // or `problem` LibraryUnloadable
    RateNotKept,            // no rate was asked, and the source's, `first` Hz, is beyond what
                            // the rule `problemCode` (a RateRule) takes for a voice file
    LongerThanReaderReads,  // a target for the reader `detail` (batch --compat) of `first`
                            // samples, more than the `second` of the one sound block it reads
    MarkRefused,            // a loop or marker added to the source: `problemCode` an
                            // AddedMarkProblem, `otherProblemCode` 1 for a loop, `detail`
                            // the option's value, `first` and `second` the positions or the
                            // sound's length in frames
    // The full-screen program's terminal; `detail` is the terminal's type (TERM).
    NoTerminal,                 // none on standard input and output
    TerminalModesUnreadable,    // `hostError` says why
    TerminalTypeUnknown,        // the system has no description of the type
    TerminalTypeCannotAddress,  // the type cannot place the cursor
    TerminalTypeWithoutColour,  // the type has neither colours nor reverse video
};

// What a source holds that no conversion takes (SoundRefused, JoinRefused), as the reader
// of its format finds it; each notes the fields of Failure that say more (`code` stands
// for problemCode, `otherCode` for otherProblemCode). `offset` and
// `blockType` name the voice file's block it is in, where there is one.
enum class SoundProblem : std::uint8_t {
    None,
    Empty,                // the source holds no bytes at all
    NotSound,             // no voice file, nor a file that libsndfile reads: `detail` its words
    LibraryUnloadable,    // libsndfile, or the filter's libsoxr (FilterRefused), cannot be
                          // loaded: `detail` the loader's words
    NoSound,              // a voice file without a sound block
    UnknownBlockType,     // a block type the format does not define
    BlockTooShort,        // a block too short for its settings
    ContinuationFirst,    // a continuation block with no sound block before it
    ChannelCount,         // `first` channels; `detail` the format, for a file of another
    PackingNotConverted,  // `code` the pack type (codec of a type 9 block), `first` its bits
    PackingInStereo,      // `code` the encoding (voc/voc_reader.h VocEncoding)
    PackingChanges,       // `code`, `first`: the block's encoding and channels; `otherCode`,
                          // `second`: the first sound block's
    RateChanges,          // `first`, `second`: the block's rate and the first block's, in
                          // Hz; `code`, `otherCode`: their time constants (8-bit blocks)
    RateNotConverted,     // `first` the rate declared; `detail` the format, for a file of another
    TooManySamples,       // `first` the samples
};

struct Failure {
    FailedStep step = FailedStep::None;
    std::string fileName;  // as the user named it (a directory for DirectoryRefused)
    FailureReason reason = FailureReason::None;
    int hostError = 0;       // errno where the host gave one, else 0
    FileErrorCode code = 0;  // the file layer's code, for the failures of its operations
    // What a reason needs besides: another program's or library's words, a format's name
    // as libsndfile gives it, the terminal's type.
    std::string detail;
    // SoundRefused and JoinRefused: what is wrong with the source, and the values it names.
    SoundProblem problem = SoundProblem::None;
    std::uint64_t offset = 0;
    int blockType = -1;  // -1: in no block
    std::uint32_t problemCode = 0;
    std::uint32_t otherProblemCode = 0;
    double first = 0.0;
    double second = 0.0;

    bool failed() const { return step != FailedStep::None; }
};

// The file layer's code for one of its own reasons (0 for the reasons of other layers).
FileErrorCode codeForLayerReason(FailureReason reason);

// A failure of the host's: the reason Host with `hostError`.
Failure hostFailure(FailedStep step, std::string fileName, int hostError, FileErrorCode code = 0);
// One of the program's own reasons, with the errno behind it where there is one.
Failure ownFailure(FailedStep step, std::string fileName, FailureReason reason, int hostError = 0);
// A source's sound that is not converted (SoundRefused, a Decode without the file's name).
Failure soundRefusal(SoundProblem problem, std::uint64_t offset = 0, int blockType = -1);

// The words the programs share: the step as the full-screen program's report names it
// ("open", "write", ...), and the reasons of the file layer and the host as they read in
// either program ("No space left on device", "too many open files", ...). nullptr for a
// reason that each program words itself.
const char* stepWord(FailedStep step);
// "write OUT.VOC": the step and the file's printable name ("write" alone for no name).
std::string stepOnFile(const Failure& failure);
const char* sharedReasonWords(const Failure& failure);

// A file name as a message shows it: control characters (and DEL) as \xNN, so that a
// name cannot move the cursor, clear the screen or end the line of the report.
std::string printableFileName(std::string_view name);

}  // namespace voxthin
