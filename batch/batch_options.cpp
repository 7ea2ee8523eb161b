/*
 * Turns the words of a command line into checked conversion options, a request for help or
 * version, or one error text. Parsing takes two passes: a getopt_long scan over a private copy of
 * the words collects the raw values, then the values are checked in a fixed order in which the
 * first problem stops the later checks. Later checks lean on earlier ones, so the rate is judged
 * by a rule already settled, and the check against a chosen reader comes last, when type, bits and
 * channels are known. The scan works through getopt's global variables (optind, optarg, optopt),
 * so two scans must not run at the same time. Loop and marker values have a small parser of their
 * own, which works on the text alone and knows nothing of the source.
 */
#include "batch/batch_options.h"

#include <getopt.h>
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace voxthin {
namespace {

// The message for a bad number of jobs and the usage text spell their limits out by hand, so a
// change here or to the fade limit below has to be carried into those texts too.
constexpr int MostJobs = 1024;
constexpr int LongestFadeMilliseconds = 10000;

// The values of the options that have no short form, above every character.
enum LongOnly : int {
    // The entries after this one count up from 256, so none can equal a short option's letter.
    // getoptProblem relies on this when it takes an optopt above 255 for a long option.
    NoClobberOption = 256,
    JoinBlocksOption,
    ForceOption,
    QualityOption,
    NoDitherOption,
    VersionOption,
    RateRuleOption,
    TimeConstantOption,
    BitsOption,
    ChannelsOption,
    LoopOption,
    MarkerOption,
    RemoveDcOption,
    FadeOption,
    CompatOption,
};

// A leading ':' makes a missing value its own answer; opterr = 0 keeps getopt quiet, so
// that every problem is told in one line of our own.
constexpr const char* ShortOptions = ":r:o:j::t:vh";

// The null flag field makes getopt_long return the last column as its answer. The closing entry of
// nulls ends not only getopt's search but also the loops in longOptionWithValue and
// refusedLongOption, so new options go before it.
const option LongOptions[] = {
    {"rate", required_argument, nullptr, 'r'},
    {"rate-rule", required_argument, nullptr, RateRuleOption},
    {"time-constant", required_argument, nullptr, TimeConstantOption},
    {"type", required_argument, nullptr, 't'},
    {"bits", required_argument, nullptr, BitsOption},
    {"channels", required_argument, nullptr, ChannelsOption},
    {"loop", required_argument, nullptr, LoopOption},
    {"marker", required_argument, nullptr, MarkerOption},
    {"compat", required_argument, nullptr, CompatOption},
    {"output-dir", required_argument, nullptr, 'o'},
    {"jobs", optional_argument, nullptr, 'j'},
    {"no-clobber", no_argument, nullptr, NoClobberOption},
    {"force", no_argument, nullptr, ForceOption},
    {"join-blocks", no_argument, nullptr, JoinBlocksOption},
    {"quality", required_argument, nullptr, QualityOption},
    {"no-dither", no_argument, nullptr, NoDitherOption},
    {"remove-dc", no_argument, nullptr, RemoveDcOption},
    {"fade", required_argument, nullptr, FadeOption},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VersionOption},
    {nullptr, 0, nullptr, 0},
};

// Takes the whole text or nothing, and leaves `number` as it was on failure, so a caller may keep
// a default in it.
bool parseWholeNumber(const std::string& text, int lowest, int highest, int& number) {
    const char* end = text.data() + text.size();
    int value = 0;
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars skips no blanks and takes no plus sign; "12x" stops before the end, and a number
    // too large for int comes back as an error. A minus sign does parse, so "-5" is turned away by
    // the range and not by the syntax.
    if (text.empty() || error != std::errc() || stop != end || value < lowest || value > highest) {
        return false;
    }
    number = value;
    return true;
}

// A null or empty text is not a number here, so an empty word after -j is left where it stands.
bool allDigits(const char* text) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

// Options with a short letter are found too: 'r' gives the entry of "rate". The value 0 finds
// nothing, because the loop stops at the closing entry before comparing it.
const option* longOptionWithValue(int value) {
    for (const option* entry = LongOptions; entry->name != nullptr; ++entry) {
        if (entry->val == value) {
            return entry;
        }
    }
    return nullptr;
}

// "--no" of "--no=x": what was typed before any "=", without the dashes.
std::string typedLongName(const char* word) {
    // The caller must pass a word of at least two characters, since both dashes are skipped
    // unchecked. Without an "=", find gives npos and substr keeps the whole name.
    std::string name = word + 2;
    return name.substr(0, name.find('='));
}

// getopt refuses an unknown and an ambiguous long option alike; the message tells which.
std::string refusedLongOption(const char* word) {
    // Repeats getopt's prefix search to tell the two cases apart: "--no" begins both no-clobber
    // and no-dither and is ambiguous, while "--speed" begins no entry and is unrecognized.
    const std::string typed = typedLongName(word);
    std::string candidates;
    int matches = 0;
    for (const option* entry = LongOptions; entry->name != nullptr; ++entry) {
        if (std::strncmp(entry->name, typed.c_str(), typed.size()) == 0) {
            candidates += std::string(" '--") + entry->name + "'";
            ++matches;
        }
    }
    if (matches > 1) {
        return "option '--" + typed + "' is ambiguous; possibilities:" + candidates;
    }
    return "unrecognized option '--" + typed + "'";
}

// Runs getopt_long over a copy of the words, which it may reorder.
class OptionScanner {
  public:
    // The words are copied because the scan needs writable char pointers and because abbreviations
    // of --rate are rewritten in place. The pointers lead into this object's own strings, so
    // words_ must not change once they are taken.
    explicit OptionScanner(const std::vector<std::string>& arguments) : words_(arguments) {
        // --rate is the option every run takes, and its abbreviations (--r, --ra, --rat)
        // stay its own, though --rate-rule begins as it does.
        for (std::string& word : words_) {
            // What follows "--" is a file name and has to stay as typed, even if it looks like an
            // option.
            if (word == "--") {
                break;
            }
            // For "--r=8000" nameEnd is 3, so the one letter after the dashes is compared with the
            // start of "rate" and the word becomes "--rate=8000". "--rem" has nameEnd 5, and "rem"
            // differs from "rat", so it is left for --remove-dc. The limit of 6 leaves "--rate"
            // and "--rate-rule" alone. The test for "--r" comes first and guarantees that nameEnd
            // - 2 is at least 1.
            const std::size_t nameEnd = std::min(word.find('='), word.size());
            if (word.rfind("--r", 0) == 0 && nameEnd < 6 &&
                std::string("rate").compare(0, nameEnd - 2, word, 2, nameEnd - 2) == 0) {
                word = "--rate" + word.substr(nameEnd);
            }
        }
        // getopt starts at index 1 and expects the program's name at index 0, so a filler stands
        // there. The pointers are collected only after the rewriting above, because assigning to a
        // string may move its characters.
        pointers_.push_back(const_cast<char*>("voxthin-batch"));
        for (std::string& word : words_) {
            pointers_.push_back(word.data());
        }
        // The closing null is what argv has by convention; count() leaves it out.
        pointers_.push_back(nullptr);
        optind = 0;  // 0 starts a new scan in the GNU library
        opterr = 0;
    }

    int next() {
        return getopt_long(count(), pointers_.data(), ShortOptions, LongOptions, nullptr);
    }
    int count() const { return static_cast<int>(pointers_.size() - 1); }
    char* word(int index) const { return pointers_[static_cast<std::size_t>(index)]; }
    // The word that getopt has just finished with.
    const char* lastWord() const { return word(optind - 1); }

    // -j takes its number in the same word, or, as make does, as the next word when that
    // is a number: "-j 4". Empty when there is none.
    std::string jobsValue() {
        // An optional argument reaches optarg only from the same word, as in "-j4" or "--jobs=4";
        // getopt does not look at the next word for it.
        if (optarg != nullptr) {
            return optarg;
        }
        // Stepping optind over the number keeps it from being collected as a file name later: in
        // "-j 4 A B" the scan goes on at A. It also means that a file whose name is all digits,
        // directly after a bare -j, is read as the number.
        if (optind < count() && allDigits(word(optind))) {
            return word(optind++);
        }
        return {};
    }

  private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

// The message for getopt's '?' or ':' answer.
std::string getoptProblem(int answer, const OptionScanner& scanner) {
    // In a cluster of short letters such as "-xv" getopt stays on the word until its last letter,
    // so this may be the word before it. The message for a short option therefore takes its letter
    // from optopt and not from this word.
    const char* word = scanner.lastWord();
    const bool longForm = std::strncmp(word, "--", 2) == 0;
    const option* known = longOptionWithValue(optopt);
    // The leading ':' of ShortOptions brings this answer for a missing value. optopt then holds
    // the option's value, which for a long-only option is no printable character, so the name is
    // looked up in the table.
    if (answer == ':') {
        if (longForm && known != nullptr) {
            return std::string("option '--") + known->name + "' requires an argument";
        }
        return std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
    }
    // getopt sets optopt to 0 for a long option that is unknown or ambiguous, so only the typed
    // word can tell what was meant.
    if (optopt == 0) {
        return refusedLongOption(word);
    }
    // A known option is refused with '?' when it was given a value it does not take: "--force=1"
    // leaves ForceOption in optopt, and "--verbose=1" leaves 'v', which is why the form of the
    // word is tested as well.
    if (known != nullptr && (longForm || optopt > 255)) {
        return std::string("option '--") + known->name + "' doesn't allow an argument";
    }
    return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
}

// Why `text` is no rate that `rule` takes, or empty with `rate` set. A whole number that
// only another rule takes names that rule.
std::string rateProblem(const std::string& text, RateRule rule, std::int32_t& rate) {
    // The first message names the highest rate of the chosen rule, though the test below it lets
    // everything up to HighestRequestedRate through.
    const std::int32_t highest = rule == RateRule::Below ? HighestBelowRate : HighestRequestedRate;
    int value = 0;
    if (!parseWholeNumber(text, 0, INT32_MAX, value) || value < LowestRequestedRate ||
        value > HighestRequestedRate) {
        return "invalid rate '" + text + "': give a whole number from 4000 to " +
               std::to_string(highest);
    }
    // Reached only by numbers that some rule may take. With the limits of the usage text, 30000
    // under the rule "below" ends here and is pointed to the other rules, while 60000 has already
    // been refused above. The figures in both messages are partly written by hand and must follow
    // the constants.
    if (!ruleTakesRate(rule, value)) {
        return text + " is above 23000; --rate-rule=nearest or exact take rates up to 48000";
    }
    rate = value;
    return {};
}

// What of the options contradicts the form of voice file that `reader` plays whole, or
// empty. `targetType` is the type that the target's name or --type gives.
std::string compatProblem(KnownReader reader, const BatchOptions& options, TargetType targetType) {
    // Expects options whose single values have already passed their own checks; what is left to
    // find is a combination that the reader's form rules out. The type comes first, because bits,
    // channels and rate rule are judged here for voice files only.
    const std::string name = knownReaderName(reader);
    const std::string compat = "--compat=" + name;
    const ReaderTargetForm form = readerTargetForm(reader);
    // The same conflict has two wordings, since the user has to change --type in one case and the
    // target's name in the other.
    if (targetType != TargetType::Voc && options.typeGiven) {
        return compat + " makes voice files, not --type " + targetTypeWord(targetType);
    }
    if (targetType != TargetType::Voc) {
        return compat + " makes voice files; '" + printableFileName(options.target) +
               "' names a file of type " + targetTypeWord(targetType) +
               " (with --type voc any name is a voice file)";
    }
    if (options.bits == 16 && !form.sixteenBit) {
        return "--bits=16 contradicts " + compat + ": " + name + " reads 8-bit sound only";
    }
    if (options.channels == 2 && form.channels < 2) {
        return "--channels=2 contradicts " + compat + ": " + name + " reads mono sound only";
    }
    // Reached with two channels only when the reader's form does allow stereo, so the block that
    // would carry it is the remaining obstacle.
    if (options.channels == 2 && !form.newSound) {
        return "--channels=2 contradicts " + compat + ": " + name +
               " reads no new-format block (type 9), which a stereo target is";
    }
    if (options.rateRule == RateRule::Exact && !form.exactRate) {
        return "--rate-rule=exact contradicts " + compat + ": " + name +
               " takes rates of time constants only";
    }
    return {};
}

}  // namespace

TargetRate targetRateOf(const BatchOptions& options) {
    // A negative value means that no time constant was given; 0 is a real one and must not be
    // tested as false. The parser stores only 0 to 255 from the command line, and a time constant
    // given outright goes before rate and rule.
    if (options.timeConstant >= 0) {
        return targetRateOfTimeConstant(static_cast<TimeConstant>(options.timeConstant));
    }
    return targetRateFor(options.rateRule, options.rate);
}

// `sourceFormats` and the list of readers are set into the middle of sentences and followed by a
// full stop, so they have to be phrases without one. The numeric limits in the text are typed out
// and do not follow the constants.
std::string batchUsageText(const std::string& sourceFormats) {
    return "Usage: voxthin-batch [--rate RATE] [OPTIONS] SOURCE TARGET\n"
           "       voxthin-batch [--rate RATE] --output-dir DIR [OPTIONS] SOURCE...\n"
           "Changes the sample rate of 8-bit Creative Voice (.VOC) files, and converts\n"
           "sound files to and from them.\n"
           "\n"
           "  -r, --rate=RATE         new rate in samples per second, 4000 to 23000\n"
           "                          (to 48000 with --rate-rule nearest or exact);\n"
           "                          without it the target keeps the source's rate and\n"
           "                          its samples\n"
           "      --rate-rule=RULE    below (default): the time constant whose rate lies\n"
           "                          below RATE, as voxthin takes it; nearest: the one\n"
           "                          whose rate lies nearest; exact: a new-format block\n"
           "                          that holds RATE to the hertz\n"
           "      --time-constant=TC  the target's time constant outright, 0 to 255\n"
           "  -t, --type=TYPE         voc, wav, aiff or flac, whatever the target's name;\n"
           "                          without it the name's ending chooses (voc for others)\n"
           "      --bits=BITS         8 or 16 bits to a sample (a 16-bit voice file holds\n"
           "                          a new-format block)\n"
           "      --channels=N        1, or 2 to keep a stereo source's channels (default:\n"
           "                          1 in a voice file, the source's in the other types)\n"
           "      --loop=START-END[xCOUNT]  repeat the part from START up to END COUNT\n"
           "                          times (no COUNT, or 0: without end)\n"
           "      --marker=POS[:NUMBER]  a marker at POS; positions are the source's sample\n"
           "                          numbers, or seconds with a decimal point\n"
           "      --compat=READER     a voice file that READER plays whole: its repeated\n"
           "                          parts written out, silence as samples, no markers or\n"
           "                          texts, in the blocks and bits that READER reads\n"
           "  -o, --output-dir=DIR    write each SOURCE into DIR under its own file name\n"
           "                          with the ending of the target's type\n"
           "  -j, --jobs[=N]          convert N files at once (no N: one per processor)\n"
           "      --no-clobber        skip targets that already exist\n"
           "      --force             replace a target without write permission\n"
           "      --join-blocks       accepted: the sound blocks are always joined\n"
           "      --quality=QUALITY   exact (default): keep the nearest earlier sample, as\n"
           "                          voxthin does; high: filter out what the new rate\n"
           "                          cannot hold, with dither\n"
           "      --no-dither         with --quality high: round without dither\n"
           "      --remove-dc         take out each channel's DC offset, the mean of its\n"
           "                          samples over the whole sound (implies --quality high)\n"
           "      --fade=MS           fade each stretch of sound between the target's\n"
           "                          marks, silences and ends in and out over MS\n"
           "                          milliseconds (1 to 10000) where its edge is loud\n"
           "                          (implies --quality high)\n"
           "  -v, --verbose           one line per file on standard output: rates, time\n"
           "                          constant, samples; and a summary\n"
           "  -h, --help              show this text\n"
           "      --version           show the version and the licence\n"
           "  --                      the words after it are file names\n"
           "\n"
           "SOURCE '-' is standard input and TARGET '-' standard output (the -v lines then\n"
           "go to standard error); a file named '-' is './-'.\n"
           "Sources are voice files of any coding, or files of a format that libsndfile\n"
           "reads here: " +
           sourceFormats +
           ".\n"
           "READER: " +
           knownReaderList() +
           ".\n"
           "Long options may be shortened while they stay unambiguous. On a terminal a\n"
           "progress line shows the files and bytes done, and a summary follows it.\n"
           "Exit status: 0 when every file converted, 1 when any failed, 2 for a usage error.\n";
}

// The caller should look at `error` first: when it is set, the options may be half filled and
// `command` has not been set here. For help and version the options are not checked at all.
ParsedBatchArguments parseBatchArguments(const std::vector<std::string>& arguments) {
    ParsedBatchArguments parsed;
    BatchOptions& options = parsed.options;
    // Values are checked once every word is read, so that --help and --version answer
    // even a line that is wrong in other ways; the first problem is the one told.
    std::string rateText;
    std::string jobsText;
    std::string qualityText;
    std::string ruleText;
    std::string timeConstantText;
    std::string typeText;
    std::string bitsText;
    std::string channelsText;
    std::string fadeText;
    std::string compatText;
    bool compatGiven = false;
    std::vector<std::pair<bool, std::string>> marks;  // loop or marker, its value
    // The flags exist beside the texts so that an empty value still counts as given: "--rate="
    // leaves rateText empty, yet it is reported as an invalid rate instead of being passed over.
    bool rateGiven = false;
    bool timeConstantGiven = false;
    bool outputDirGiven = false;
    bool jobsGiven = false;
    bool fadeGiven = false;
    bool helpAsked = false;
    bool versionAsked = false;
    std::string problem;

    OptionScanner scanner(arguments);
    // Values are copied out of optarg at once, because the next call replaces it. An option given
    // twice keeps its last value, except for loops and markers, which add up.
    for (int answer = scanner.next(); answer != -1; answer = scanner.next()) {
        switch (answer) {
            case 'r':
                rateText = optarg;
                rateGiven = true;
                break;
            case 'o':
                options.outputDir = optarg;
                outputDirGiven = true;
                break;
            case 'j':
                // -j alone: one for each processor.
                jobsText = scanner.jobsValue();
                jobsGiven = true;
                // Sets 0 at once because the later check passes over an empty text. So "-j 4 -j"
                // ends with 0, and "-j -j 4" with 4.
                if (jobsText.empty()) {
                    options.jobs = 0;
                }
                break;
            case NoClobberOption:
                options.noClobber = true;
                break;
            case ForceOption:
                options.force = true;
                break;
            case JoinBlocksOption:
                options.joinBlocks = true;
                break;
            case QualityOption:
                qualityText = optarg;
                break;
            case RateRuleOption:
                ruleText = optarg;
                break;
            case TimeConstantOption:
                timeConstantText = optarg;
                timeConstantGiven = true;
                break;
            case NoDitherOption:
                options.dither = false;
                break;
            case RemoveDcOption:
                options.removeDc = true;
                break;
            case FadeOption:
                fadeText = optarg;
                fadeGiven = true;
                break;
            case 't':
                typeText = optarg;
                options.typeGiven = true;
                break;
            case BitsOption:
                bitsText = optarg;
                break;
            case ChannelsOption:
                channelsText = optarg;
                break;
            case LoopOption:
            case MarkerOption:
                // Loops and markers share one list in the order typed, so the first bad one on the
                // line is the one reported.
                marks.emplace_back(answer == LoopOption, optarg);
                break;
            case CompatOption:
                compatText = optarg;
                compatGiven = true;
                break;
            case 'v':
                options.verbose = true;
                break;
            case 'h':
                helpAsked = true;
                break;
            case VersionOption:
                versionAsked = true;
                break;
            default:
                // The scan goes on after a problem, since a --help further along the line still
                // has to be found.
                if (problem.empty()) {
                    problem = getoptProblem(answer, scanner);
                }
                break;
        }
    }
    if (helpAsked || versionAsked) {
        // Help wins when both are asked for, and a problem found by the scan is dropped.
        parsed.command = helpAsked ? BatchCommand::Help : BatchCommand::Version;
        return parsed;
    }
    std::vector<std::string> files;
    // Once the scan has ended, optind stands at the first word that is no option; GNU getopt has
    // by then moved file names from between the options to the end, in their order.
    for (int at = optind; at < scanner.count(); ++at) {
        files.emplace_back(scanner.word(at));
    }

    // This has to come before the check of the rate, which is judged by options.rateRule.
    if (problem.empty() && !ruleText.empty()) {
        if (ruleText == "below") {
            options.rateRule = RateRule::Below;
        } else if (ruleText == "nearest") {
            options.rateRule = RateRule::Nearest;
        } else if (ruleText == "exact") {
            options.rateRule = RateRule::Exact;
        } else {
            problem = "invalid rate rule '" + ruleText + "': give below, nearest or exact";
        }
    }
    if (problem.empty() && rateGiven && timeConstantGiven) {
        problem = "give --rate or --time-constant, not both";
    }
    if (problem.empty() && timeConstantGiven &&
        !parseWholeNumber(timeConstantText, 0, 255, options.timeConstant)) {
        problem =
            "invalid time constant '" + timeConstantText + "': give a whole number from 0 to 255";
    }
    if (problem.empty() && rateGiven) {
        problem = rateProblem(rateText, options.rateRule, options.rate);
    }
    // A typed 0 is accepted and leaves the same value as -j without a number.
    if (problem.empty() && !jobsText.empty() &&
        !parseWholeNumber(jobsText, 0, MostJobs, options.jobs)) {
        problem = "invalid number of jobs '" + jobsText + "': give 0 to 1024";
    }
    // Shared by the checks of fade and channels; it is read only after a successful parse, so a
    // leftover value does no harm.
    int number = 0;
    if (problem.empty() && !qualityText.empty()) {
        if (qualityText == "exact") {
            options.quality = ConversionQuality::Exact;
        } else if (qualityText == "high") {
            options.quality = ConversionQuality::High;
        } else {
            problem = "invalid quality '" + qualityText + "': give exact or high";
        }
    }
    if (problem.empty() && fadeGiven) {
        if (parseWholeNumber(fadeText, 1, LongestFadeMilliseconds, number)) {
            options.fadeMilliseconds = static_cast<unsigned>(number);
        } else {
            problem = "invalid fade '" + fadeText +
                      "': give a whole number of milliseconds from 1 to " +
                      std::to_string(LongestFadeMilliseconds);
        }
    }
    // They change the sound in the filter; the exact way keeps the source's samples.
    if (problem.empty() && (options.removeDc || fadeGiven)) {
        // The text tells an exact quality that was asked for from one that is only the default.
        // The first is a contradiction, the second is raised to High without a word. When both
        // --remove-dc and --fade are given, the message names the first.
        if (options.quality == ConversionQuality::Exact && !qualityText.empty()) {
            problem = std::string(options.removeDc ? "--remove-dc" : "--fade") +
                      " works in the filter: give --quality high, or no --quality";
        }
        options.quality = ConversionQuality::High;
    }
    if (problem.empty() && options.typeGiven && !targetTypeOfWord(typeText, options.type)) {
        problem = "invalid type '" + typeText + "': give voc, wav, aiff or flac";
    }
    if (problem.empty() && !bitsText.empty()) {
        if (bitsText == "8" || bitsText == "16") {
            options.bits = bitsText == "8" ? 8 : 16;
        } else {
            problem = "invalid number of bits '" + bitsText + "': give 8 or 16";
        }
    }
    if (problem.empty() && !channelsText.empty()) {
        if (parseWholeNumber(channelsText, 1, 2, number)) {
            options.channels = static_cast<unsigned>(number);
        } else {
            problem = "invalid number of channels '" + channelsText + "': give 1 or 2";
        }
    }
    // The starting value means nothing by itself: it is used only under compatGiven, after
    // findKnownReader has accepted the text.
    KnownReader reader = KnownReader::Libsndfile;
    if (problem.empty() && compatGiven && !findKnownReader(compatText, reader)) {
        problem = "invalid reader '" + compatText + "': give one of " + knownReaderList();
    }
    for (const auto& [loop, text] : marks) {
        if (!problem.empty()) {
            break;
        }
        AddedMark mark;
        problem = addedMarkProblem(text, loop, mark);
        // A mark that failed is stored as well, but the problem ends the loop and the parse
        // returns with the error, so no conversion is started with it.
        options.added.push_back(mark);
    }
    if (problem.empty() && outputDirGiven && options.outputDir.empty()) {
        problem = "--output-dir needs a directory";
    }
    // With a directory every file word is a source and one is enough; without it there must be
    // exactly two, which is what makes files[0] and files[1] valid further down.
    if (problem.empty()) {
        if (outputDirGiven) {
            if (files.empty()) {
                problem = "no SOURCE given";
            }
        } else if (files.size() < 2) {
            problem = "give SOURCE and TARGET, or --output-dir DIR";
        } else if (files.size() > 2) {
            problem =
                "too many files: give SOURCE and TARGET, or --output-dir DIR with "
                "several sources";
        }
    }
    // Standard input and output are one source and one target.
    const bool namesStream =
        std::find(files.begin(), files.end(), StandardStreamName) != files.end();
    // Both the sources and the directory are tested. namesStream is worked out before the file
    // list is moved into the options.
    if (problem.empty() && outputDirGiven && (namesStream || options.outputDir == "-")) {
        problem =
            "--output-dir takes no '-': standard input and output convert as SOURCE "
            "and TARGET";
    }
    if (problem.empty() && jobsGiven && namesStream) {
        problem = "--jobs takes no '-': standard input and output convert one file";
    }
    if (!problem.empty()) {
        parsed.error = problem;
        return parsed;
    }
    if (outputDirGiven) {
        options.sources = std::move(files);
    } else {
        options.sources = {files[0]};
        options.target = files[1];
    }
    if (compatGiven) {
        // Standard output has no name to choose a type by; -o names each target for its type.
        const TargetType type = outputDirGiven || options.target == StandardStreamName
                                    ? (options.typeGiven ? options.type : TargetType::Voc)
                                    : options.typeOf(options.target);
        // Done last because the type may depend on the target's name, which is stored just above.
        // options.compat is set only when nothing contradicts the reader.
        parsed.error = compatProblem(reader, options, type);
        if (!parsed.error.empty()) {
            return parsed;
        }
        options.compat = reader;
    }
    parsed.command = BatchCommand::Convert;
    return parsed;
}

namespace {

// A position: a sample number, or seconds with a decimal point.
bool parsePosition(const std::string& text, double& value, bool& inSeconds) {
    // The dot alone decides the unit: "12000" is a sample number, "1.5" and "5." are seconds.
    // `inSeconds` is written even when the text is then refused.
    const std::size_t dot = text.find('.');
    inSeconds = dot != std::string::npos;
    const bool digitsOnly = std::all_of(text.begin(), text.end(),
                                        [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    // strtod alone would also take signs, exponents, "inf" and hexadecimal, so only digits and one
    // dot are let through to it. The limit of 20 characters keeps the value finite, below 1e20.
    if (text.empty() || text == "." || !digitsOnly ||
        (inSeconds && text.find('.', dot + 1) != std::string::npos) || text.size() > 20) {
        return false;
    }
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

}  // namespace

// Returns an empty string on success. `mark` is reset first and filled as the parse goes, so after
// a failure it may be half set. Whether a position lies inside the sound is not tested here, as
// the source is not known.
std::string addedMarkProblem(const std::string& text, bool loop, AddedMark& mark) {
    mark = AddedMark{};
    mark.loop = loop;
    mark.text = text;
    int number = 0;
    if (!loop) {
        const std::size_t colon = text.find(':');
        const std::string position = text.substr(0, colon);
        // Keeps "100" apart from "100:0", which both end with number 0. "100:" is refused, because
        // the empty text after the colon is no number.
        mark.numbered = colon != std::string::npos;
        if (!parsePosition(position, mark.start, mark.inSeconds) ||
            (mark.numbered && !parseWholeNumber(text.substr(colon + 1), 0, 0xFFFF, number))) {
            return "invalid marker '" + text +
                   "': give POS or POS:NUMBER (POS a sample number, or seconds with a decimal "
                   "point; NUMBER 0 to 65535)";
        }
        mark.number = static_cast<std::uint16_t>(number);
        return {};
    }
    const std::size_t dash = text.find('-');
    // For "100-200x3" the dash is at 3 and the x at 7, so the end is the 7 - 3 - 1 = 3 characters
    // "200" and the count is "3". Without a dash the search starts at 0, but the first test below
    // then refuses the text anyway.
    const std::size_t times = text.find('x', dash == std::string::npos ? 0 : dash);
    bool startInSeconds = false;
    bool endInSeconds = false;
    const bool counted = times != std::string::npos;
    // The test for the dash must stay first, since the substr calls after it need a real position.
    // Both ends must use the same unit: "1.0-2000" is refused, as seconds and sample numbers
    // cannot be compared here.
    if (dash == std::string::npos ||
        !parsePosition(text.substr(0, dash), mark.start, startInSeconds) ||
        !parsePosition(text.substr(dash + 1, counted ? times - dash - 1 : std::string::npos),
                       mark.end, endInSeconds) ||
        startInSeconds != endInSeconds ||
        (counted && !parseWholeNumber(text.substr(times + 1), 0, 0xFFFF, number))) {
        return "invalid loop '" + text +
               "': give START-END or START-ENDxCOUNT (sample numbers, or seconds with a "
               "decimal point; COUNT the plays, 1 to 65535, 0 or none for no end)";
    }
    mark.inSeconds = startInSeconds;
    // Without a count `number` is still 0, so "100-200" and "100-200x0" both mean a repeat without
    // end.
    mark.plays = static_cast<std::uint32_t>(number);
    // A loop of no length, such as "100-100", is refused along with a reversed one.
    if (mark.end <= mark.start) {
        return "invalid loop '" + text + "': its end does not come after its start";
    }
    return {};
}

std::string targetInDirectory(const std::string& directory, const std::string& source,
                              TargetType type) {
    // Only the source's base name goes into the new name, so the directories it was given with
    // play no part in the target's path.
    return pathInDirectory(directory, targetFileName(pathBaseName(source), type));
}

}  // namespace voxthin
