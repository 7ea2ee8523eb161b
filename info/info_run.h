#pragma once
// voxthin-info's command line and run: each FILE reported in turn.
#include <cstdio>
#include <string>
#include <vector>

namespace voxthin {

// Exit status: 0 when every file is a sound voice file, 1 when any could not be read or
// has a fault, 2 for a usage error (nothing reported then).
int runVocInfo(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

}  // namespace voxthin
