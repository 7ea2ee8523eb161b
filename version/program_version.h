#pragma once
// What both programs print for --version.
#include <string>

namespace voxthin {

// "PROGRAM 1.4.0", the copyright line and the licence, each ending with a line break.
std::string versionText(const std::string& program);

}  // namespace voxthin
