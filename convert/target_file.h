#pragma once
// The target of a conversion. It is written into a file of its own beside the target's
// name (ReplacementFile) and put at that name only by commit(), complete: an existing
// target stays as it was until then, and a run that fails, is declined or is stopped
// leaves nothing but what was there before. The one handle is held from create() to
// commit() or discard(); every write, the terminator and the patching go through it.
//
// Any writer of samples can use it: writePrefix(), then samples() in the target's block
// layout, then commit() with the time constant.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/sample_io.h"
#include "convert/source_file.h"
#include "fileio/failure.h"
#include "fileio/name_matching.h"
#include "fileio/replacement_file.h"
#include "voc/voc_format.h"

namespace voxthin {

// How an existing target is treated.
struct TargetRules {
    // An existing target is never replaced (the batch converter's --no-clobber); one that
    // appears while the conversion runs stays too.
    bool keepExisting = false;
    // A target without write permission is replaced all the same (--force).
    bool replaceWriteProtected = false;
};

// The bytes of a target on their way to its file, through its one handle. The first
// StagedBytes of them are held in memory for as long as the target is no longer, so that
// a small target reaches its file in one write, its length fields patched in memory and
// its length known without asking the file; a longer one goes out as it comes, once
// those have gone ahead. Failures are described in `failure` (kept by the caller).
class TargetBytes final : public SampleWriter {
  public:
    // The targets of the sources that fit in one read window (SourceFileBytes) at their
    // own rate; little beside a conversion's buffers, at once as one at a time.
    static constexpr std::size_t StagedBytes = 64 * 1024;

    // `staged`: false writes every byte through at once, as a target whose partial file
    // must show what was converted so far does.
    TargetBytes(FileAccess& files, FileHandle handle, std::string name, Failure& failure,
                bool staged)
        : files_(files),
          handle_(handle),
          name_(std::move(name)),
          failure_(failure),
          staging_(staged) {
        if (staged) {
            // At once, before the conversion's own buffers: one piece, never moved.
            staged_.reserve(StagedBytes);
        }
    }
    bool write(const std::uint8_t* bytes, std::size_t length) override;
    // Writes `length` bytes at `offset`, within what was written.
    bool writeAt(std::int64_t offset, const std::uint8_t* bytes, std::size_t length);
    // The bytes written so far; -1 on failure.
    std::int64_t length();
    // Sends what is held to the file; after it, every write goes there at once.
    bool flush();

  private:
    bool recorded() { return !files_.recordFailure(FailedStep::Write, name_, failure_); }

    FileAccess& files_;
    FileHandle handle_;
    std::string name_;
    Failure& failure_;
    std::vector<std::uint8_t> staged_;  // of StagedBytes, made with the writer
    bool staging_;
};

// The samples' writer of a target, into its bytes in the target's block layout. Every
// WritebackBytes written, it has the host start writing them to the device, so that the
// flush before the target is put in place finds little left to wait for. That is a hint:
// a host that refuses it changes nothing.
class TargetSampleWriter final : public SampleWriter {
  public:
    // A mebibyte, the engine's batch: each batch is on its way to the device while the
    // next is picked, and the flush waits for little more than the last (measured: a
    // 16 MB source's conversion 2 ms sooner than with 8 MiB, of about 30).
    static constexpr std::size_t WritebackBytes = 1 << 20;

    // `bytes` writes through `handle` and outlives the writer.
    TargetSampleWriter(SystemCalls& calls, FileHandle handle, SampleWriter& bytes,
                       const TargetSoundBlock& block = {})
        : calls_(calls), handle_(handle), blocks_(bytes, block) {}
    bool write(const std::uint8_t* samples, std::size_t length) override;

  private:
    SystemCalls& calls_;
    FileHandle handle_;
    SoundBlockWriter blocks_;
    std::size_t sinceWriteback_ = 0;
};

class TargetFile {
  public:
    // `files` must outlive the object.
    explicit TargetFile(FileAccess& files);
    // Discards what has not been committed.
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    // Looks at what the host path `path` holds and, if the rules let it be replaced,
    // makes the file to write beside it. `source` is what the conversion reads (open),
    // which is never replaced. `shownName` is the name the user knows the target by, for the
    // reports. False with failure() filled; a target that is not replaced has the
    // step Replace, or Delete for one without write permission.
    bool create(const std::string& path, const std::string& shownName, const SourceFile& source,
                const TargetRules& rules);
    // The same beside a source that another owner holds open: `sourceFd` its descriptor,
    // `sourceOpened` what that leads to.
    bool create(const std::string& path, const std::string& shownName, int sourceFd,
                const struct stat& sourceOpened, const TargetRules& rules);
    // Before create(): the target goes to standard output. create() then makes a file of
    // its own (createScratchFile), whatever `path` says, and commit() copies it there once
    // it is complete instead of putting it at a name: its lengths are patched at the
    // end, which a pipe cannot take. `stop` is asked when a signal interrupts the copy.
    void bindToStandardOutput(std::function<bool()> stop);
    // Before create(): `path` lies in the open directory `directoryFd`, which its owner
    // (HeldDirectory) holds open for longer than this object and whose names match as
    // `matching` says; create() makes the file there instead of opening the directory by
    // its name again, or asking its file system again.
    void placeInDirectory(int directoryFd, NameMatching matching) {
        directoryFd_ = directoryFd;
        directoryMatching_ = matching;
    }
    // Before create(): a small target is held in memory until commit() and written in one
    // piece (TargetBytes), for a run of many files. Without it every write reaches the
    // file as it is made, so that a target left half done holds what was converted.
    void stageSmallTarget() { staged_ = true; }

    // The first bytes, written once, right after create(): `prefix` for sound data blocks
    // (the source's own first 32 bytes, or a fresh header's), or the new-format block's
    // of `block`, whose layout the samples then take.
    bool writePrefix(const VocPrefix& prefix, const TargetSoundBlock& block = {});
    // The samples, in the target's block layout; failures go to failure().
    SampleWriter& samples() { return *writer_; }
    // The bytes after the prefix as they are given, for a writer that lays out its blocks
    // itself and hands their length fields to commit(); failures go to failure().
    SampleWriter& bytes() { return *bytes_; }
    // The one handle, for a writer that lays out its bytes itself; NoFileHandle before
    // create() and after commit() or discard().
    FileHandle handle() const { return toStandardOutput_ ? scratch_ : place_.handle(); }

    // Writes the terminator, patches every block length and, in a target of sound data
    // blocks, `timeConstant` through the same handle, gives the file the existing target's
    // mode (and owner and group where the process may) or a new file's, and puts it at the
    // target's name (or copies it to standard output). False with failure() filled; the
    // file then stays to be discarded.
    bool commit(TimeConstant timeConstant);
    // The same for a target whose blocks were laid out through bytes(): `lengths` are its
    // length fields, the first sound block's at offset 27 first.
    bool commit(TimeConstant timeConstant, const std::vector<BlockLengthField>& lengths);
    // The same for a target of another type, whose writer has completed it through
    // handle(): nothing is added or patched.
    bool commitAsWritten();
    // A writer that writes through handle() itself records its failure here, as the
    // target's.
    void recordFailure(Failure failure) { fail(std::move(failure)); }
    bool committed() const { return toStandardOutput_ ? streamed_ : place_.placed(); }

    // Removes what create() made, unless it was committed; nothing else. Gives the
    // failure of the removal, if any (failure() stays as it was).
    Failure discard();

    const Failure& failure() const { return failure_; }
    // Whether a file was at the target's name when it was looked at.
    bool replacesExisting() const { return existing_.has_value(); }

  private:
    // Records `failure` as the target's, under its name, and gives false.
    bool fail(Failure failure);
    bool refuse(FailedStep step, FailureReason reason, int hostError = 0);
    // Patches the length fields and the time constant, then puts the file in place.
    bool patchAndPlace(TimeConstant timeConstant, const std::vector<BlockLengthField>& lengths);
    // Puts the complete file in place, or copies it to standard output.
    bool place();
    // The complete file of a target bound for standard output, copied there.
    bool copyToStandardOutput();

    FileAccess& files_;
    ReplacementFile place_;
    std::string shownName_;
    TargetRules rules_;
    std::optional<struct stat> existing_;  // what the name led to, when it was there
    Failure failure_;
    TargetSoundBlock block_;
    std::optional<TargetBytes> bytes_;  // declared before the writer that writes into it
    std::optional<TargetSampleWriter> writer_;
    // Bound for standard output: the file of its own, and whether it has been copied.
    bool toStandardOutput_ = false;
    bool staged_ = false;
    int directoryFd_ = -1;                           // lent by placeInDirectory, else -1
    std::optional<NameMatching> directoryMatching_;  // of the directory lent
    FileHandle scratch_ = NoFileHandle;
    bool streamed_ = false;
    std::function<bool()> stop_;
};

}  // namespace voxthin
