#include "info/info_run.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "conversion/target_type.h"
#include "convert/source_bytes.h"
#include "convert/target_file.h"
#include "fileio/failure.h"
#include "fileio/file_access.h"
#include "fileio/interrupted_calls.h"
#include "fileio/name_matching.h"
#include "fileio/replacement_file.h"
#include "info/info_words.h"
#include "info/source_picture.h"
#include "info/voc_info.h"
#include "readers/voc_readers.h"
#include "version/program_version.h"
#include "words/source_words.h"

namespace voxthin {

namespace {

std::string usageText() {
    return "Usage: voxthin-info [-v] [--json] [--check=READER[,READER...]] [--picture=SVG]\n"
           "                    FILE...\n"
           "Shows what each FILE holds. Of a voice file: its header, its blocks (offset,\n"
           "type, length, coding, channels, rate and time constant, samples, duration,\n"
           "markers, texts and repeat counts; a run of alike sound blocks in one line),\n"
           "whatever is odd about it, its totals and its duration, a repeated part counted\n"
           "as often as it plays. Of a WAV, AIFF or FLAC file: its format, rate, channels,\n"
           "bits, frames, duration, cue points and loops.\n"
           "\n"
           "  -v, --verbose      one line for every block of a voice file\n"
           "      --json         one JSON document per file, one a line, with every block\n"
           "      --check=READER[,READER...]\n"
           "                     a line for each READER: whether it plays the file whole,\n"
           "                     or what it drops, where it stops, or why it refuses it\n"
           "      --picture=SVG  also draw each FILE's waveform as an SVG picture, its\n"
           "                     sound blocks, markers, texts, repeated parts, silence, DC\n"
           "                     offset and clicks marked: at SVG for one FILE; for\n"
           "                     several, or when SVG is a directory, in it as each FILE's\n"
           "                     name with .svg\n"
           "  -h, --help         show this text\n"
           "      --version      show the version\n"
           "\n"
           "READER: " +
           knownReaderList() +
           ", or all.\n"
           "\n"
           "Exit status: 0 every file is a sound file without a fault (and every READER\n"
           "plays it whole), 1 a file could not be read, is no sound file or has a fault, a\n"
           "READER would not play it whole, or its picture could not be drawn or written,\n"
           "2 a usage error.\n";
}
constexpr char UsageHint[] = "Try 'voxthin-info --help' for more information.\n";

enum Option { JsonOption = 1000, VersionOption, CheckOption, PictureOption };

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
    bool pictures = false;
    std::string picture;  // --picture's value
    bool help = false;
    bool version = false;
    std::string error;
    std::vector<std::string> files;
};

Parsed parse(const std::vector<std::string>& arguments) {
    static const option longOptions[] = {
        {"json", no_argument, nullptr, JsonOption},
        {"picture", required_argument, nullptr, PictureOption},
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
            case PictureOption:
                parsed.pictures = true;
                parsed.picture = optarg;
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
    } else if (parsed.pictures && parsed.picture.empty()) {
        parsed.error = "--picture names no file";
    }
    return parsed;
}

// Where the pictures go, decided before any file is reported.
struct PicturePlan {
    std::vector<std::string> paths;  // one for each FILE; none without --picture
    int directoryFd = -1;            // the directory of them all, when --picture names one
    NameMatching matching = NameMatching::Exact;
};

// A problem that the pictures' plan ends the run with, nothing reported: its line, and
// the exit status.
struct PlanProblem {
    std::string line;
    int status = 0;
};

// The picture of each FILE: at --picture's name for one; for several, or when the name is
// a directory, in that directory after each FILE's name. Two FILEs of one picture, or a
// picture that would be written over a FILE, end the run before anything is written.
PlanProblem planPictures(const Parsed& parsed, HeldDirectory& directory, PicturePlan& plan) {
    SystemCalls& calls = posixSystemCalls();
    const std::string& given = parsed.picture;
    struct stat status {};
    const bool exists = calls.stat(given.c_str(), &status) == 0;
    const bool inDirectory = (exists && S_ISDIR(status.st_mode)) || given.back() == '/';
    if (!inDirectory && parsed.files.size() > 1) {
        return {picturesWithoutDirectoryText(given), 2};
    }
    if (!inDirectory) {
        plan.paths = {given};
    } else {
        Failure failure;
        if (const int error = directory.open(given); error != 0) {
            failure =
                error == ENOTDIR && exists
                    ? ownFailure(FailedStep::UseDirectory, given, FailureReason::NotADirectory)
                    : hostFailure(FailedStep::UseDirectory, given, error);
        } else if (calls.faccessat(directory.fd(), ".", W_OK | X_OK, 0) != 0) {
            failure =
                ownFailure(FailedStep::UseDirectory, given, FailureReason::DirectoryRefused, errno);
        }
        if (failure.failed()) {
            return {pictureFailureText(failure), 1};
        }
        plan.directoryFd = directory.fd();
        plan.matching = nameMatchingOf(calls, directory.fd());
        std::vector<std::string> names;
        for (const std::string& file : parsed.files) {
            names.push_back(nameWithEnding(pathBaseName(file), ".svg"));
            plan.paths.push_back(pathInDirectory(given, names.back()));
        }
        const std::vector<std::size_t> first = firstOfEachEntry(names, plan.matching);
        for (std::size_t at = 0; at < names.size(); ++at) {
            if (first[at] != at) {
                return {picturesClashText(parsed.files[first[at]], parsed.files[at],
                                          plan.paths[first[at]]),
                        2};
            }
        }
    }
    // Each target checks its own source again as it is made; this keeps every other FILE
    // of the run from being written over before it is read, by whatever name or case the
    // picture's file system takes for it.
    for (const std::string& path : plan.paths) {
        struct stat picture {};
        if (calls.stat(path.c_str(), &picture) != 0) {
            continue;
        }
        for (const std::string& file : parsed.files) {
            if (pathNamesFile(calls, path, picture, file)) {
                return {pictureOverSourceText(path, file), 2};
            }
        }
    }
    return {};
}

// Writes the picture `svg` at `path` in the place that the plan holds, beside the source
// open at `sourceFd`; false when it could not be written, said on `err`.
bool writePicture(const std::string& svg, const std::string& path, const PicturePlan& plan,
                  int sourceFd, const struct stat& source, std::FILE* err) {
    FileAccess files(NameRules::HostNames);
    TargetFile target(files);
    if (plan.directoryFd >= 0) {
        target.placeInDirectory(plan.directoryFd, plan.matching);
    }
    const bool written =
        target.create(path, path, sourceFd, source, TargetRules{}) &&
        target.bytes().write(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()) &&
        target.commitAsWritten();
    if (!written) {
        std::fprintf(err, "voxthin-info: %s\n", pictureFailureText(target.failure()).c_str());
    }
    return written;  // what was not placed goes with `target`
}

// Reports one file, and draws its picture at `picture` unless that is empty; false when it
// could not be read, has a fault, or its picture could not be drawn or written.
bool reportFile(const std::string& name, const InfoOptions& options, const std::string& picture,
                const PicturePlan& plan, std::FILE* out, std::FILE* err) {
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
        ReportFindings findings;
        sound = !reportSourceFile(
            bytes, name, options,
            [out](const std::string& text) {
                // its errors: ferror at the end
                std::fwrite(text.data(), 1, text.size(), out);
            },
            picture.empty() ? nullptr : &findings);
        if (!picture.empty()) {
            std::string svg;
            Failure failure;
            if (!drawSourcePicture(bytes, name, findings.survey, findings.blocks, svg, failure)) {
                std::fprintf(err, "voxthin-info: %s\n", noPictureText(name, failure).c_str());
                sound = false;
            } else {
                sound = writePicture(svg, picture, plan, fd, status, err) && sound;
            }
        }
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
    // Held open until every picture is in place.
    HeldDirectory pictureDirectory(posixSystemCalls());
    PicturePlan plan;
    if (parsed.pictures) {
        if (const PlanProblem problem = planPictures(parsed, pictureDirectory, plan);
            problem.status != 0) {
            std::fprintf(err, "voxthin-info: %s\n%s", problem.line.c_str(),
                         problem.status == 2 ? UsageHint : "");
            return problem.status;
        }
    }
    bool allSound = true;
    for (std::size_t at = 0; at < parsed.files.size(); ++at) {
        const std::string picture = plan.paths.empty() ? std::string() : plan.paths[at];
        allSound =
            reportFile(parsed.files[at], parsed.options, picture, plan, out, err) && allSound;
    }
    return std::fflush(out) == 0 && std::ferror(out) == 0 && allSound ? 0 : 1;
}

}  // namespace voxthin
