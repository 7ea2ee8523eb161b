#pragma once
// File names between the screen, which holds code page 437 bytes, and the host's file
// system, whose names are UTF-8. The file layer takes the bytes it is given, so a name
// typed into the form goes through hostNameOfCp437 on its way there, and a name from the
// command line through cp437NameOfHost on its way into a field.
#include <string>
#include <string_view>

namespace voxthin {

// Every byte as the UTF-8 form of its code page 437 character; printable ASCII stays as
// it is.
std::string hostNameOfCp437(std::string_view cp437Name);

// Every UTF-8 character as its code page 437 byte. Characters that code page 437 lacks,
// control characters and bytes that are not UTF-8 are left out; a name for which
// hostNameOfCp437(cp437NameOfHost(name)) != name lost some of them.
std::string cp437NameOfHost(std::string_view hostName);

}  // namespace voxthin
