#pragma once
// A file of the program's own for what must be whole before it is used: the bytes of
// standard input, which are read at chosen offsets, and a target bound for standard
// output, whose lengths are patched at its end. It is made in the temporary directory
// without a name where the file system offers unnamed files, else under a new hidden
// name that is removed at once; either way it goes when its handle is closed, whatever
// ends the process.
#include <cstdint>
#include <functional>
#include <string>

#include "fileio/failure.h"
#include "fileio/file_access.h"

namespace voxthin {

// The directory for such files: $TMPDIR when it is an absolute path, else /tmp.
std::string scratchDirectory();

// Makes the file, readable and writable by its owner alone; false with `failure` (a
// failed Create of `shownName`) when it cannot be made.
bool createScratchFile(FileAccess& files, const std::string& shownName, FileHandle& handle,
                       Failure& failure);

// Copies what descriptor `from` gives, to its end, to descriptor `to` at its position,
// a piece of StreamPieceBytes at a time; once more than `limit` bytes have been copied it
// stops (within a piece of the limit), so that a caller tells "more than the limit" from
// "all of it" by `copied` and never holds more than a piece in memory. `stop` is asked
// when a read or write was interrupted by a signal: true ends the copy with EINTR.
// Returns 0 or the errno of the read or write that failed; `copied` counts the bytes
// copied in either case.
constexpr std::size_t StreamPieceBytes = 1 << 20;
int copyStream(SystemCalls& calls, int from, int to, std::uint64_t limit,
               const std::function<bool()>& stop, std::uint64_t& copied);

}  // namespace voxthin
