/*
 * Turns the running figures of a batch into one terminal line that is overwritten in place, and
 * formats byte counts and the closing summary. Updates from worker threads change the shared
 * figures under one mutex, then draw only if the last drawing is old enough. The public methods
 * take that mutex and the private ones rely on it being held; it is not recursive, so a public
 * method must not call another. Message lines pass through the same lock, so that they and the
 * progress line do not mix.
 */
#include "batch/batch_progress.h"

#include <algorithm>
#include <cstdarg>

namespace voxthin {
namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);
// A name shown in fewer bytes than this tells too little to be worth its room.
constexpr std::size_t ShortestNameShown = 10;
constexpr const char* Ellipsis = "...";
constexpr std::size_t EllipsisLength = 3;
// Carriage return, and erase to the end of the line.
constexpr const char* TakeOffLine = "\r\033[K";

std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
    // Longer results are cut to 127 bytes, so only short figures belong here, not file names.
    char text[128];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

bool continuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A line break or an escape in a file name would break the line; each becomes "?".
std::string printableName(const std::string& name) {
    std::string shown = name;
    for (char& c : shown) {
        // Where char is signed, bytes from 0x80 up would compare below 0x20 without the cast, and
        // UTF-8 names would turn into question marks.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

}  // namespace

std::string formatByteCount(std::uint64_t bytes) {
    if (bytes < 1000) {
        return printed("%llu B", static_cast<unsigned long long>(bytes));
    }
    static const char* const units[] = {"kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // Up to 99.9 with a decimal, then whole numbers up to 999, then the next unit.
    while (value >= 999.5 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    // From 99.95 on, one decimal would round to "100.0", a figure too many.
    return value < 99.95 ? printed("%.1f %s", value, units[unit])
                         : printed("%.0f %s", value, units[unit]);
}

// A 12-byte name "abcdefghijkl" in width 8 keeps 5 bytes, 3 at the start and 2 at the end:
// "abc...kl". Moving off a split character only drops bytes, so the result may be shorter than the
// width but not longer.
std::string shortenInMiddle(const std::string& name, std::size_t width) {
    if (name.size() <= width) {
        return name;
    }
    if (width <= EllipsisLength) {
        return std::string(Ellipsis).substr(0, width);
    }
    const std::size_t kept = width - EllipsisLength;
    std::size_t head = (kept + 1) / 2;
    std::size_t tailStart = name.size() - (kept - head);
    // Never cut a UTF-8 character in two: its bytes go with the ellipsis.
    while (head > 0 && continuationByte(name[head])) {
        --head;
    }
    while (tailStart < name.size() && continuationByte(name[tailStart])) {
        ++tailStart;
    }
    return name.substr(0, head) + Ellipsis + name.substr(tailStart);
}

std::string formatProgressLine(const ProgressFigures& figures, int columns) {
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    // Division rounds down, so 100% by bytes appears only once all of them are counted. When no
    // size is known the share goes by files, and an empty run counts as complete.
    const int percent =
        figures.bytes == 0
            ? (figures.files == 0 ? 100 : static_cast<int>(figures.filesDone * 100 / figures.files))
            : static_cast<int>(std::min(figures.bytesDone, figures.bytes) * 100 / figures.bytes);
    const std::string files = printed("%zu/%zu", figures.filesDone, figures.files);
    const std::string bytes =
        formatByteCount(figures.bytesDone) + "/" + formatByteCount(figures.bytes);
    const std::string share = printed("%3d%%", percent);
    // From the fullest to the barest.
    const std::string forms[] = {
        files + " files  " + bytes + "  " + share,
        files + " " + bytes + " " + share,
        files + " " + share,
        printed("%d%%", percent),
    };
    const std::string name = printableName(figures.currentFile);
    if (!name.empty()) {
        for (const std::string& form : forms) {
            // The name outranks the byte counts: with 22 columns, "3/42   8%" takes 9 of the 21
            // usable, leaving 10 after the two spaces, so a longer name is shortened to 10 beside
            // it.
            const std::size_t needed = form.size() + 2 + std::min(name.size(), ShortestNameShown);
            if (needed <= room) {
                return form + "  " + shortenInMiddle(name, room - form.size() - 2);
            }
        }
    }
    for (const std::string& form : forms) {
        if (form.size() <= room) {
            return form;
        }
    }
    return forms[std::size(forms) - 1].substr(0, room);
}

std::string formatRunSummary(std::size_t converted, std::size_t skipped, std::size_t failed,
                             double seconds, int columns) {
    const std::string counts =
        printed("%zu converted, %zu skipped, %zu failed", converted, skipped, failed);
    const std::string whole = counts + printed(" in %.1f s", seconds);
    // Reaching the width already counts as too long, which keeps the last column free; 0 columns
    // means no limit.
    if (columns > 0 && whole.size() >= static_cast<std::size_t>(columns)) {
        return counts;
    }
    return whole;
}

RunProgress::RunProgress(std::FILE* terminal, std::function<int()> columns,
                         std::vector<std::uint64_t> fileBytes, std::vector<std::string> fileNames)
    : terminal_(terminal),
      columns_(std::move(columns)),
      fileBytes_(std::move(fileBytes)),
      counted_(fileBytes_.size(), 0),
      fileNames_(std::move(fileNames)) {
    // The parameters have been moved from by now, so sizes are read from the members. Both lists
    // are indexed by the same file number and must be equally long.
    figures_.files = fileBytes_.size();
    for (const std::uint64_t size : fileBytes_) {
        figures_.bytes += size;
    }
}

void RunProgress::fileStarted(std::size_t file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    running_.push_back(file);
    figures_.currentFile = fileNames_[file];
    drawIfDue();
}

void RunProgress::fileRead(std::size_t file, std::uint64_t bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    countBytes(file, bytes);
    drawIfDue();
}

void RunProgress::fileFinished(std::size_t file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Counts whatever was not read, so a skipped or failed file still brings the total to its full
    // size.
    countBytes(file, fileBytes_[file]);
    ++figures_.filesDone;
    // The line names the file begun last of those still being converted.
    running_.erase(std::remove(running_.begin(), running_.end(), file), running_.end());
    figures_.currentFile = running_.empty() ? std::string() : fileNames_[running_.back()];
    drawIfDue();
}

void RunProgress::printLine(std::FILE* stream, const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    takeOff();
    std::fputs(line.c_str(), stream);
    // Flushed before the lock is released, so that the next drawing cannot reach the terminal
    // ahead of the line.
    std::fflush(stream);
}

void RunProgress::finish() {
    const std::lock_guard<std::mutex> lock(mutex_);
    figures_.currentFile.clear();
    // Drawn whatever the interval, since the last updates may have been held back.
    draw();
    std::fputs("\n", terminal_);
    std::fflush(terminal_);
    shown_ = false;
}

void RunProgress::countBytes(std::size_t file, std::uint64_t bytes) {
    // A joined source counts its joined size, which may pass the size of its file.
    const std::uint64_t capped = std::min(bytes, fileBytes_[file]);
    // Reports are running totals, so only growth is added: for a file of 1000 bytes, reports of
    // 400, 400 and 1500 add 400, 0 and 600.
    if (capped > counted_[file]) {
        figures_.bytesDone += capped - counted_[file];
        counted_[file] = capped;
    }
}

void RunProgress::drawIfDue() {
    const Clock::time_point now = Clock::now();
    // An update that comes too soon is not lost: its figures stay and show at the next drawing.
    // The flag lets the first one through, as the initial time point is no real drawing.
    if (drawnOnce_ && now - lastDraw_ < RedrawInterval) {
        return;
    }
    draw();
}

void RunProgress::draw() {
    lastDraw_ = Clock::now();
    drawnOnce_ = true;
    const std::string line = formatProgressLine(figures_, columns_());
    // Erasing after the text removes what a longer earlier line left behind.
    std::fprintf(terminal_, "\r%s\033[K", line.c_str());
    std::fflush(terminal_);
    shown_ = true;
}

void RunProgress::takeOff() {
    if (shown_) {
        std::fputs(TakeOffLine, terminal_);
        shown_ = false;
    }
}

}  // namespace voxthin
