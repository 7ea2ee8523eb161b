#include "info/info_run.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "convert/source_bytes.h"
#include "fileio/failure.h"
#include "fileio/interrupted_calls.h"
#include "info/voc_info.h"
#include "readers/voc_readers.h"
#include "version/program_version.h"
#include "words/source_words.h"

namespace voxthin {

namespace {

std::string usageText() {
    return "Usage: voxthin-info [-v] [--json] [--check=READER[,READER...]] FILE...\n"
           "Shows what each FILE holds. Of a voice file: its header, its blocks (offset, type,\n"
           "length, coding, channels, rate and time constant, samples, duration, markers, texts\n"
           "and repeat counts; a run of alike sound blocks in one line), whatever is odd about\n"
           "it, its totals and its duration, a repeated part counted as often as it plays. Of a\n"
           "WAV, AIFF or FLAC file: its format, rate, channels, bits, frames, duration, cue\n"
           "points and loops.\n"
           "\n"
           "  -v, --verbose  one line for every block of a voice file\n"
           "      --json     one JSON document per file, one a line, with every block\n"
           "      --check=READER[,READER...]\n"
           "                 a line for each READER: whether it plays the file whole, or what\n"
           "                 it drops, where it stops, or why it refuses it\n"
           "  -h, --help     show this text\n"
           "      --version  show the version\n"
           "\n"
           "READER: " +
           knownReaderList() +
           ", or all.\n"
           "\n"
           "Exit status: 0 every file is a sound file without a fault (and every READER plays\n"
           "it whole), 1 a file could not be read, is no sound file or has a fault, or a READER\n"
           "would not play it whole, 2 a usage error.\n";
}
constexpr char UsageHint[] = "Try 'voxthin-info --help' for more information.\n";

enum Option { JsonOption = 1000, VersionOption, CheckOption };

// The readers of a --check value: names separated by commas, or "all"; each once, in the
// order given. False, with `error` set, for a name the table does not know.
bool parseReaders(const std::string& value, std::vector<KnownReader>& readers, std::string& error) {
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = value.find(',', from);
        const std::string name =
            value.substr(from, comma == std::string::npos ? comma : comma - from);
        std::vector<KnownReader> named;
        KnownReader reader;
        if (name == "all") {
            named = allKnownReaders();
        } else if (findKnownReader(name, reader)) {
            named.push_back(reader);
        } else {
            error = "unknown reader '" + printableFileName(name) +
                    "' for --check (known: " + knownReaderList() + ", all)";
            return false;
        }
        for (KnownReader each : named) {
            if (std::find(readers.begin(), readers.end(), each) == readers.end()) {
                readers.push_back(each);
            }
        }
        if (comma == std::string::npos) {
            return true;
        }
        from = comma + 1;
    }
}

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
        {"check", required_argument, nullptr, CheckOption},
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
            case CheckOption:
                if (!parseReaders(optarg, parsed.options.readers, parsed.error)) {
                    return parsed;
                }
                break;
            case ':':
                parsed.error =
                    std::string("option '") + argv[optind - 1] + "' requires an argument";
                return parsed;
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
            std::fwrite(text.data(), 1, text.size(), out);  // its errors: ferror at the end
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
        std::fputs(usageText().c_str(), out);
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
    return std::fflush(out) == 0 && std::ferror(out) == 0 && allSound ? 0 : 1;
}

}  // namespace voxthin
