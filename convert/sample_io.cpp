#include "convert/sample_io.h"

#include <cstring>

namespace voxthin {

bool FileSampleReader::read(std::uint8_t* buffer, std::size_t length) {
    if (length == 0) {
        return true;  // the layer refuses an empty buffer; there is nothing to read
    }
    files_.fileRead(handle_, buffer, length);
    return !files_.recordFailure(FailedStep::Read, name_, failure_);
}

bool FileByteWriter::write(const std::uint8_t* bytes, std::size_t length) {
    if (length == 0) {
        return true;  // the layer refuses an empty string; there is nothing to write
    }
    files_.fileWrite(handle_, bytes, length);
    return !files_.recordFailure(FailedStep::Write, name_, failure_);
}

}  // namespace voxthin
