#pragma once
// The full-screen program's one table of words for a Failure: the error report that ends
// the program after a failed file operation.
#include <string>
#include <vector>

#include "convert/source_defects.h"
#include "fileio/failure.h"

namespace voxthin {

// The line after "voxthin: ", without its line break: "write OUT.VOC: No space left on
// device", "replace OUT.VOC: target is the source file", ...
std::string runFailureText(const Failure& failure);

// The lines after "voxthin: " that say what was odd about a source that converted all the
// same, one for each thing: "SONG.VOC: warning: no terminator block: ...".
std::vector<std::string> runWarningLines(const std::string& sourceName,
                                         const SourceDefects& defects);

}  // namespace voxthin
