/*
 * Joins the caller's program name to one fixed block of text.
 */
#include "version/program_version.h"

namespace voxthin {

std::string versionText(const std::string& program) {
    // VOXTHIN_VERSION must be a string literal: no + separates it from the literals below, so the
    // compiler merges them.
    return program + " " + VOXTHIN_VERSION +
           "\n"
           "Copyright (c) 2026 The voxthin developers\n"
           "MIT License: free to use, copy, change and pass on; see the file LICENSE,\n"
           "installed as share/doc/voxthin/copyright (/usr/share/doc/voxthin/copyright from\n"
           "the Debian package).\n";
}

}  // namespace voxthin
