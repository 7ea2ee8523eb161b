#pragma once
// Names of the temporary files in which targets are written when the file system offers
// no unnamed files. They are short, so that they fit beside a target name of the
// longest length a directory entry may have, and hidden, so that a listing does not show
// them.
#include <string>
#include <string_view>

namespace voxthin {

constexpr std::string_view TemporaryNamePrefix = ".vxt-";
constexpr std::size_t TemporaryNameRandomCharacters = 8;
// New names tried, each found taken by someone else, before giving up with EEXIST.
constexpr int TemporaryNameAttempts = 100;

// A new name: the prefix and random letters and digits, 13 characters.
std::string newTemporaryName();

// Whether `name` (a last path component) is of that form.
bool isTemporaryName(std::string_view name);

}  // namespace voxthin
