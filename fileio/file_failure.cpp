/*
 * Turns the outcome of the layer's last operation into a record, and the record into one line of
 * text. The code and errno are copied out of the FileAccess, so recording has to come before its
 * next operation.
 */
#include "fileio/file_failure.h"

namespace voxthin {

std::string FileFailure::describe() const {
    std::string text = operation;
    if (!fileName.empty()) {
        text += ' ';
        text += printableFileName(fileName);
    }
    text += ": ";
    text += describeFileError(code, hostError);
    return text;
}

bool recordLayerFailure(const FileAccess& files, const char* operation, const std::string& name,
                        FileFailure& failure) {
    // On success `failure` keeps whatever it held.
    if (files.fileErrorCode() == 0) {
        return false;
    }
    failure = FileFailure{operation, name, files.fileErrorCode(), files.lastHostError()};
    return true;
}

std::string printableFileName(std::string_view name) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        // Unsigned, since UTF-8 bytes from 0x80 up would be negative in a signed char and pass the
        // test below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += Hex[byte >> 4];
            shown += Hex[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace voxthin
