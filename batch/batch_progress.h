#pragma once
// The one progress line of a whole run on a terminal: files done of all, bytes, and the
// file being converted, never wider than the terminal, redrawn at most ten times a
// second, and taken off the terminal while a message line is written.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace voxthin {

struct ProgressFigures {
    std::size_t filesDone = 0;
    std::size_t files = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytes = 0;
    std::string currentFile;  // empty when none is being converted
};

// "12.3 MB", "999 B", "1.5 GB": decimal units, three figures.
std::string formatByteCount(std::uint64_t bytes);

// `name` in at most `width` bytes: the middle replaced by "..." when it is longer; the
// start and the end, which tell files apart, are kept.
std::string shortenInMiddle(const std::string& name, std::size_t width);

// "3/42 files, 12.3 MB of 150 MB, 8%: SONG.VOC" in fewer than `columns` characters
// (the last column is left free, so that no terminal wraps the line). The name is
// shortened first; on a very narrow terminal it goes, then the bytes.
std::string formatProgressLine(const ProgressFigures& figures, int columns);

// "42 converted, 0 skipped, 0 failed in 1.3 s"; without the time when that does not fit
// in fewer than `columns` characters.
std::string formatRunSummary(std::size_t converted, std::size_t skipped, std::size_t failed,
                             double seconds, int columns = 0);

// Safe to use from every thread of a run.
class RunProgress {
  public:
    using Clock = std::chrono::steady_clock;

    // `fileBytes[i]`: the size of the run's file i, as counted before the run. `columns`
    // gives the terminal's current width.
    RunProgress(std::FILE* terminal, std::function<int()> columns,
                std::vector<std::uint64_t> fileBytes, std::vector<std::string> fileNames);

    void fileStarted(std::size_t file);
    // `bytes` of file `file` have been read (counted from its start, prefix included).
    void fileRead(std::size_t file, std::uint64_t bytes);
    // Converted, skipped or failed: the whole file counts as done.
    void fileFinished(std::size_t file);

    // Writes `line` (ending with a line break) to `stream`, with the progress line taken
    // off the terminal first; it comes back at the next update.
    void printLine(std::FILE* stream, const std::string& line);
    // Draws the final state and ends the line, so that what follows starts below it.
    void finish();

  private:
    void countBytes(std::size_t file, std::uint64_t bytes);
    void drawIfDue();
    void draw();
    void takeOff();

    std::mutex mutex_;
    std::FILE* terminal_;
    std::function<int()> columns_;
    std::vector<std::uint64_t> fileBytes_;
    std::vector<std::uint64_t> counted_;
    std::vector<std::string> fileNames_;
    std::vector<std::size_t> running_;  // begun, not yet finished, in the order begun
    ProgressFigures figures_;
    bool shown_ = false;
    Clock::time_point lastDraw_{};
    bool drawnOnce_ = false;
};

}  // namespace voxthin
