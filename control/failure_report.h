#pragma once
// The full-screen program's one table of words for a Failure: the error report that ends
// the program after a failed file operation.
#include <string>

#include "fileio/failure.h"

namespace voxthin {

// The line after "voxthin: ", without its line break: "write OUT.VOC: No space left on
// device", "replace OUT.VOC: target is the source file", ...
std::string runFailureText(const Failure& failure);

}  // namespace voxthin
