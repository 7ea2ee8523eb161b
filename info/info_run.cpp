#include "info/info_run.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "convert/source_bytes.h"
#include "fileio/failure.h"
#include "fileio/interrupted_calls.h"
#include "info/voc_info.h"
#include "version/program_version.h"
#include "words/source_words.h"

namespace voxthin {

namespace {

constexpr char UsageText[] =
    "Usage: voxthin-info [-v] [--json] FILE...\n"
    "Shows what each FILE holds. Of a voice file: its header, its blocks (offset, type,\n"
    "length, coding, channels, rate and time constant, samples, duration, markers, texts\n"
    "and repeat counts; a run of alike sound blocks in one line), whatever is odd about\n"
    "it, its totals and its duration, a repeated part counted as often as it plays. Of a\n"
    "WAV, AIFF or FLAC file: its format, rate, channels, bits, frames, duration, cue\n"
    "points and loops.\n"
    "\n"
    "  -v, --verbose  one line for every block of a voice file\n"
    "      --json     one JSON document per file, one a line, with every block\n"
    "  -h, --help     show this text\n"
    "      --version  show the version\n"
    "\n"
    "Exit status: 0 every file is a sound file without a fault, 1 a file could not be read,\n"
    "is no sound file or has a fault, 2 a usage error.\n";
constexpr char UsageHint[] = "Try 'voxthin-info --help' for more information.\n";

enum Option { JsonOption = 1000, VersionOption };

struct Parsed {
    InfoOptions options;
    bool help = false;
    bool version = false;
    std::string error;
    std::vector<std::string> files;
};

Parsed parse(const std::vector<std::string>& arguments) {
    static const option longOptions[] = {
        {"json", no_argument, nullptr, JsonOption},
        {"verbose", no_argument, nullptr, 'v'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, VersionOption},
        {nullptr, 0, nullptr, 0},
    };
    std::vector<std::string> words = {"voxthin-info"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    Parsed parsed;
    optind = 0;  // a fresh scan, also when parsed before
    opterr = 0;
    for (int answer;
         (answer = getopt_long(argc, argv.data(), ":hv", longOptions, nullptr)) != -1;) {
        switch (answer) {
            case JsonOption:
                parsed.options.json = true;
                break;
            case 'v':
                parsed.options.everyBlock = true;
                break;
            case 'h':
                parsed.help = true;
                break;
            case VersionOption:
                parsed.version = true;
                break;
            default:
                parsed.error = std::string("unrecognized option '") + argv[optind - 1] + "'";
                return parsed;
        }
    }
    for (int at = optind; at < argc; ++at) {
        parsed.files.push_back(words[static_cast<std::size_t>(at)]);
    }
    if (!parsed.help && !parsed.version && parsed.files.empty()) {
        parsed.error = "no FILE given";
    }
    return parsed;
}

// Reports one file; false when it could not be read or has a fault.
bool reportFile(const std::string& name, const InfoOptions& options, std::FILE* out,
                std::FILE* err) {
    // Without waiting for a writer when the name is a FIFO, nor for a device to answer:
    // what was opened is looked at on its handle, and only a plain file is read. Reads of
    // a plain file do not heed the flag.
    const int fd =
        retryOnInterrupt([&] { return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) {
        std::fprintf(err, "voxthin-info: %s: %s\n", printableFileName(name).c_str(),
                     std::strerror(errno));
        return false;
    }
    struct stat status {};
    bool sound = false;
    if (::fstat(fd, &status) != 0) {
        std::fprintf(err, "voxthin-info: %s: %s\n", printableFileName(name).c_str(),
                     std::strerror(errno));
    } else if (!S_ISREG(status.st_mode)) {
        const Failure refusal =
            ownFailure(FailedStep::Open, name,
                       S_ISDIR(status.st_mode) ? FailureReason::SourceIsDirectory
                                               : FailureReason::SourceNotAFile);
        std::fprintf(err, "voxthin-info: %s: %s\n", printableFileName(name).c_str(),
                     sourceRefusalWords(refusal).c_str());
    } else {
        SourceFileBytes bytes(posixSystemCalls(), fd, static_cast<std::uint64_t>(status.st_size));
        sound = !reportSourceFile(bytes, name, options, [out](const std::string& text) {
            std::fputs(text.c_str(), out);
        });
    }
    ::close(fd);  // read only: nothing to lose
    return sound;
}

}  // namespace

int runVocInfo(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    const Parsed parsed = parse(arguments);
    if (!parsed.error.empty()) {
        std::fprintf(err, "voxthin-info: %s\n%s", parsed.error.c_str(), UsageHint);
        return 2;
    }
    if (parsed.help) {
        std::fputs(UsageText, out);
        return 0;
    }
    if (parsed.version) {
        std::fputs(versionText("voxthin-info").c_str(), out);
        return 0;
    }
    bool allSound = true;
    for (const std::string& name : parsed.files) {
        allSound = reportFile(name, parsed.options, out, err) && allSound;
    }
    return std::fflush(out) == 0 && allSound ? 0 : 1;
}

}  // namespace voxthin
