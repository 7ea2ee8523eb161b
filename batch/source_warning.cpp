/*
 * Turns the counts of a source's defects into one line: each kind that occurred adds a part, in a
 * fixed order, and semicolons join the parts behind a single "warning: ".
 */
#include "batch/source_warning.h"

#include <vector>

namespace voxthin {

namespace {

std::string samples(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " sample" : " samples");
}

}  // namespace

std::string describeSourceDefects(const SourceDefects& defects) {
    std::vector<std::string> parts;
    const std::string ends = defects.damaged ? "is damaged after " : "ends after ";
    // A source both cut short and damaged gets this one part, opening with "is damaged after". The
    // other branch takes damage for which cutShort() is false, and so names no declared count.
    if (defects.cutShort()) {
        parts.push_back(ends + std::to_string(defects.samplesFound) + " of the " +
                        samples(defects.samplesDeclared) +
                        " its header declares, which are converted");
    } else if (defects.damaged) {
        parts.push_back(ends + samples(defects.samplesFound) + ", which are converted");
    }
    if (defects.notANumber > 0) {
        parts.push_back(samples(defects.notANumber) + " not a number, taken as silence");
    }
    if (defects.beyondFullScale > 0) {
        parts.push_back(samples(defects.beyondFullScale) +
                        " infinite or beyond full scale, clipped to full scale");
    }
    if (defects.clipped > 0) {
        parts.push_back(samples(defects.clipped) + " clipped at the limits of 8 bits");
    }
    // front() below needs at least one part.
    if (parts.empty()) {
        return {};
    }
    std::string line = "warning: " + parts.front();
    for (std::size_t n = 1; n < parts.size(); ++n) {
        line += "; " + parts[n];
    }
    return line;
}

}  // namespace voxthin
