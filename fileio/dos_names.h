#pragma once
// DOS names are case-insensitive and the host's are not; every name the program gets is
// upper case. These functions find the host entry that a DOS name stands for, and match
// the find-first wildcards * and ?.
#include <string>
#include <string_view>

#include "fileio/file_access.h"
#include "fileio/system_calls.h"

namespace voxthin {

struct ResolvedName {
    std::string path;   // the host path to use
    int listError = 0;  // errno of a directory that could not be listed, else 0
};

// The host path for a DOS name: the name itself when an entry of exactly that name
// exists; otherwise each "/"-separated component is looked up in its directory without
// regard to ASCII case. Of several matching entries the first in byte order is taken; a
// component that matches nothing stays as given (so a new final component is created as
// given). "." and ".." and empty components are kept. Wildcards are not expanded.
ResolvedName resolveDosName(SystemCalls& calls, std::string_view name);

// The path that `name` stands for under `rules`: looked up as above for DosNames, the
// name itself for HostNames.
std::string hostPathFor(SystemCalls& calls, NameRules rules, std::string_view name);

bool equalIgnoringCase(std::string_view a, std::string_view b);
bool hasWildcards(std::string_view name);

// The find-first match of a whole name against a pattern, ignoring ASCII case: *
// matches any run of characters (also none), ? exactly one.
bool matchesWildcards(std::string_view pattern, std::string_view name);

}  // namespace voxthin
