/*
 * Turns the failures, warnings and results of a conversion into lines of text without writing any
 * of them: the strings go back to the caller, which adds the program's name and the line break.
 * batchFailureText chooses the words of a refusal from the general fields of a Failure, whose
 * numbers change meaning with the reason. The other functions word what a conversion made, kept or
 * left out, and some return an empty string when there is nothing to say.
 */
#include "batch/batch_messages.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sound/sndfile_library.h"
#include "sound/sndfile_target.h"
#include "words/source_words.h"

namespace voxthin {
namespace {

// "NAME: what", the batch's way of saying what is wrong with a file.
std::string aboutFile(const Failure& failure, const std::string& what) {
    return printableFileName(failure.fileName) + ": " + what;
}

// sharedReasonWords can return null, and a std::string must not be built from a null pointer, so
// fixed words stand in for it.
std::string words(const Failure& failure) {
    const char* shared = sharedReasonWords(failure);
    return shared != nullptr ? shared : "unexpected failure";
}

// A source that cannot be opened because its name leads nowhere says only that.
bool nameLeadsNowhere(const Failure& failure) {
    if (failure.reason != FailureReason::Host) {
        return false;
    }
    const int error = failure.hostError;
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

// The rate of a source that a voice file does not keep under `rule`, and what does.
std::string rateNotKeptWords(const Failure& failure) {
    // The failure carries the rate in first and the RateRule as a number in problemCode. The cast
    // drops any fraction: 8012.8 is shown as 8012.
    const auto rate = static_cast<std::int32_t>(failure.first);
    const std::string its = "its rate, " + std::to_string(rate) + " Hz, ";
    const auto rule = static_cast<RateRule>(failure.problemCode);
    if (rate < LowestRequestedRate) {
        return its + "is below " + std::to_string(LowestRequestedRate) +
               ", the lowest a voice file takes here; give --rate";
    }
    // Above the highest rate no rule helps, so only --rate is offered. The last return is left
    // with the rule Below and a rate that nearest or exact would keep; a rate equal to
    // HighestRequestedRate still goes there.
    if (rate > HighestRequestedRate || rule != RateRule::Below) {
        return its + "is above " + std::to_string(HighestRequestedRate) +
               ", the highest a voice file takes here; give --rate";
    }
    return its + "is above " + std::to_string(HighestBelowRate) +
           "; --rate-rule=nearest or exact keep rates up to " +
           std::to_string(HighestRequestedRate) + ", or give --rate";
}

// A loop or marker that a source's sound has no room for.
std::string markRefusedWords(const Failure& failure) {
    // A nonzero otherProblemCode means a loop, zero a marker; detail is the option's value, put
    // back after its name so that the line shows which option is meant.
    const std::string option =
        std::string(failure.otherProblemCode != 0 ? "--loop=" : "--marker=") +
        printableFileName(failure.detail);
    // Positions travel as doubles. The cast comes first because std::to_string on a double would
    // write 1200 as 1200.000000.
    auto sample = [](double frame) { return std::to_string(static_cast<long long>(frame)); };
    // first and second change meaning with the problem: the sample reached and the sound's length,
    // the mark's own start and end, or the bounds of the repeated part it overlaps. Overlaps
    // breaks out to the last return, which also serves a value not listed.
    switch (static_cast<AddedMarkProblem>(failure.problemCode)) {
        case AddedMarkProblem::Outside:
            return option + " reaches sample " + sample(failure.first) + ", outside the sound of " +
                   sample(failure.second) + " samples";
        case AddedMarkProblem::Empty:
            return option + " holds no sample: it runs from sample " + sample(failure.first) +
                   " to " + sample(failure.second);
        case AddedMarkProblem::Overlaps:
            break;
    }
    return option + " overlaps the repeated part from sample " + sample(failure.first) + " to " +
           sample(failure.second);
}

// "a FLAC file", as the type is named in the messages.
std::string typeWithArticle(TargetType type) {
    switch (type) {
        case TargetType::Wav:
            return "a WAV file";
        case TargetType::Aiff:
            return "an AIFF file";
        case TargetType::Flac:
            return "a FLAC file";
        case TargetType::Voc:
            break;
    }
    return "a voice file";
}

}  // namespace

std::string batchFailureText(const Failure& failure, BatchStage stage) {
    // Chosen in three layers: first a reason with words of its own, mostly whatever the step; then
    // the step, for an unusable output directory or a target that could not be created; last the
    // stage, which tells a source being checked from a conversion under way.
    switch (failure.reason) {
        case FailureReason::NameEmpty:
            return failure.step == FailedStep::Open ? "a source's name is empty"
                                                    : "the target's name is empty";
        case FailureReason::TooLarge:
            return aboutFile(failure, words(failure));
        case FailureReason::OutOfMemory:
            // Without a file, the run's own: no one file is to blame.
            return failure.fileName.empty() ? words(failure) : aboutFile(failure, words(failure));
        case FailureReason::SourceIsDirectory:
        case FailureReason::SourceNotAFile:
        case FailureReason::SoundRefused:
        case FailureReason::JoinRefused:
        case FailureReason::JoinedTooLarge:
        case FailureReason::FilterRefused:
            return aboutFile(failure, sourceRefusalWords(failure));
        case FailureReason::NotADirectory:
            return aboutFile(failure, "is not a directory");
        case FailureReason::TargetIsSource:
            return aboutFile(failure, "is the source itself; the source is never overwritten");
        case FailureReason::TargetIsDirectory:
            return aboutFile(failure, "is a directory");
        case FailureReason::TargetNotAFile:
            return aboutFile(failure,
                             "is a device, FIFO or socket, not a regular file; it is not replaced");
        case FailureReason::TargetDanglingLink:
            return aboutFile(failure, "is a symbolic link to nothing; it is not replaced");
        case FailureReason::SourceIsTerminal:
            return aboutFile(failure, "is a terminal; a voice file is not read from it");
        case FailureReason::TargetIsTerminal:
            return aboutFile(failure, "is a terminal; a voice file is not written to it");
        case FailureReason::TargetExists:
            return aboutFile(failure, "exists; skipped (--no-clobber)");
        case FailureReason::TargetWriteProtected:
            return aboutFile(failure, "cannot be replaced without --force: " + words(failure));
        case FailureReason::TargetUnwritable:
            return aboutFile(failure, "cannot be replaced: " + words(failure));
        case FailureReason::DirectoryRefused:
            return aboutFile(failure, "cannot be written in: " + words(failure));
        case FailureReason::UnfinishedBlock:
            return "finalise " + printableFileName(failure.fileName) +
                   ": target ends inside a continuation block header";
        case FailureReason::TargetFormatRefused:
            // Two causes share this reason, and problem tells them apart; detail holds the
            // particulars in both.
            return aboutFile(
                failure,
                failure.problem == SoundProblem::LibraryUnloadable
                    ? "cannot be written without libsndfile: " + failure.detail
                    : "cannot be written: libsndfile refused the format: " + failure.detail);
        case FailureReason::RateNotKept:
            return aboutFile(failure, rateNotKeptWords(failure));
        case FailureReason::MarkRefused:
            return aboutFile(failure, markRefusedWords(failure));
        case FailureReason::LongerThanReaderReads:
            // first is the number of samples the target would hold, second the most that the
            // reader named in detail takes in its one sound block.
            return aboutFile(failure,
                             "its target for " + failure.detail + " would hold " +
                                 sampleCountWords(static_cast<std::uint64_t>(failure.first)) +
                                 ", more than the " +
                                 std::to_string(static_cast<std::uint64_t>(failure.second)) +
                                 " of the one sound block that " + failure.detail +
                                 " reads; nothing is written");
        default:
            break;
    }
    if (failure.step == FailedStep::UseDirectory) {
        // Only a missing directory gets the mkdir hint; for another error, such as a lack of
        // permission, making it would not help.
        if (failure.reason == FailureReason::Host && failure.hostError == ENOENT) {
            const std::string directory = printableFileName(failure.fileName);
            return directory + ": the output directory does not exist (mkdir -p '" + directory +
                   "' makes it)";
        }
        return aboutFile(failure, "cannot be used as the output directory: " + words(failure));
    }
    if (failure.step == FailedStep::Create) {
        return aboutFile(failure, "cannot be written: " + words(failure));
    }
    if (stage == BatchStage::CheckingSource) {
        return nameLeadsNowhere(failure) ? aboutFile(failure, words(failure))
                                         : aboutFile(failure, "cannot be read: " + words(failure));
    }
    return stepOnFile(failure) + ": " + words(failure);
}

std::string batchWarningText(const SourceDefects& defects) {
    const std::vector<std::string> parts = warningParts(defects);
    // Without parts there is no line at all: the caller tests for an empty string. Two parts a and
    // b give "warning: a; b".
    if (parts.empty()) {
        return {};
    }
    std::string line = "warning: " + parts.front();
    for (std::size_t n = 1; n < parts.size(); ++n) {
        line += "; " + parts[n];
    }
    return line;
}

std::string batchFilterOnlyText(const std::string& sourceName, const SoundSource& sound) {
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.3f", sound.rate());
    return printableFileName(sourceName) + ": " + soundLayoutWords(sound.layout()) + " at " + rate +
           " samples per second: only --quality high converts it, so it is used";
}

std::string batchSummaryText(const ConversionJob& job, const SourceConversion& conversion,
                             bool dither) {
    // The sample counts are those a reader of each file finds in its sound; the rate the
    // target plays at comes with what it was made from.
    const double sourceRate =
        conversion.filtered() ? conversion.sound().rate() : static_cast<double>(job.sourceRate);
    const TargetFormat& format = conversion.targetFormat();
    std::string made = format.type != TargetType::Voc ? typeWithArticle(format.type)
                       : job.targetBlock.hasTimeConstant()
                           ? "time constant " + std::to_string(job.newTimeConstant)
                           : std::string("a new-format block");
    // An 8-bit mono voice file is the plain case and gets no such words, while another type gets
    // them even then: "a FLAC file of 8-bit mono sound".
    if (format.type != TargetType::Voc || format.bits != 8 || format.channels != 1) {
        made += " of " + std::to_string(format.bits) + "-bit " +
                (format.channels == 2 ? "stereo" : "mono") + " sound";
    }
    // The order counts: a copied sound is told as having the source's own rate even if a rate was
    // asked for. A kept rate is rounded, 11111.6 giving 11112, while an asked one is cut to a
    // whole number.
    const std::string asked =
        conversion.copied() ? std::string(", the source's own rate")
        : conversion.keepsSourceRate()
            ? ", for the source's " + std::to_string(std::lround(sourceRate))
        : job.requestedRate > 0.0f
            ? ", for " + std::to_string(static_cast<std::int32_t>(job.requestedRate)) + " asked"
            : std::string(", given");
    // dither is looked at only for a filtered sound; an unfiltered one that is not copied gets no
    // words, even with dither on.
    const char* way = conversion.copied()      ? ", copied"
                      : !conversion.filtered() ? ""
                      : dither                 ? ", band-limited, dithered"
                                               : ", band-limited, rounded";
    char rates[300];
    // Only numbers and short phrases go into the fixed buffer, where snprintf cuts a longer text
    // short; the names, of any length, are joined outside it. The casts match the counts to %llu.
    // A copied sound might end "1000 -> 1000 samples, copied".
    std::snprintf(rates, sizeof rates,
                  "%.3f -> %.3f samples per second (%s%s), %llu -> %llu samples%s", sourceRate,
                  job.targetRate, made.c_str(), asked.c_str(),
                  static_cast<unsigned long long>(conversion.sourceSamples()),
                  static_cast<unsigned long long>(conversion.targetSamples()), way);
    return printableFileName(job.sourceName) + " -> " + printableFileName(job.targetName) + ": " +
           rates;
}

std::string batchLeftOutText(TargetType type, const StructureLeftOut& leftOut) {
    // What the type holds, of what was left out.
    const SoundFileRoom room = SndfileTarget::room(soundFileFormatOf(type));
    std::string holds;
    if (room.cues == 0 && room.loops == 0) {
        holds = "no cue points or loops";
    } else {
        // Markers and texts are added up because both are set against the room for cue points.
        // With room for 100 cue points and 2 loops, losing both kinds gives "100 cue points and 2
        // loops and no more", and losing loops alone "2 loops and no more".
        if (leftOut.markers + leftOut.texts > 0) {
            holds = std::to_string(room.cues) + " cue points";
        }
        if (leftOut.loops > 0) {
            holds += (holds.empty() ? "" : " and ") + std::to_string(room.loops) + " loops";
        }
        holds += " and no more";
    }
    return "warning: " + leftOutWords(leftOut) + " left out: " + typeWithArticle(type) + " holds " +
           holds;
}

std::string batchSourceLeftOutText(const StructureLeftOut& leftOut) {
    // Here the source's own sound is the cause, so no target type is named as in batchLeftOutText.
    return "warning: " + leftOutWords(leftOut) +
           " left out: they lie past the end of the sound, or loop across another loop";
}

std::string batchEndlessRepeatText(KnownReader reader, std::uint32_t count) {
    return "warning: " + endlessRepeatWords(count) + " written out once: a target for " +
           knownReaderName(reader) + " holds no repeats";
}

std::string batchPlayedOutText(const std::string& targetName, KnownReader reader,
                               const PlayedStructure& played) {
    const std::string words = playedOutWords(played);
    return words.empty()
               ? std::string()
               : printableFileName(targetName) + ": for " + knownReaderName(reader) + ", " + words;
}

std::string batchSourceFormatsText() {
    std::string why;
    const SndfileLibrary* library = sndfileLibrary(why);
    if (library == nullptr) {
        return "none, as libsndfile cannot be loaded (" + why + ")";
    }
    // The short names, once each: "WAV (Microsoft)" and "WAV (NIST Sphere)" are WAV.
    std::vector<std::string> names;
    for (const std::string& format : sndfileSourceFormats(*library)) {
        // A name without " (" is kept whole: find() gives npos, and substr() then takes
        // everything.
        const std::string name = format.substr(0, format.find(" ("));
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    std::string text;
    std::size_t lineLength = 12;  // "reads here: " begins the line
    for (std::size_t n = 0; n < names.size(); ++n) {
        // The comma belongs to the name, so it counts towards the width and a line never begins
        // with one.
        const std::string part = names[n] + (n + 1 < names.size() ? "," : "");
        if (n > 0) {
            // The 1 is the space before the name, and a line may reach exactly 78 characters. From
            // 70, "AIFF," makes 76 and fits; "FLAC," would then make 82, so it starts a new line
            // counted from 0.
            if (lineLength + 1 + part.size() > 78) {
                text += "\n";
                lineLength = 0;
            } else {
                text += " ";
                ++lineLength;
            }
        }
        text += part;
        lineLength += part.size();
    }
    return text;
}

std::string batchStructureText(const std::string& targetName,
                               const std::vector<StructureMark>& marks,
                               const StructureLeftOut& leftOut) {
    const std::string kept = structureWords(marks, leftOut);
    // With nothing kept the caller gets an empty string and leaves the line out of the report.
    return kept.empty() ? std::string()
                        : printableFileName(targetName) + ": kept " + kept +
                              " where they stand in the sound";
}

}  // namespace voxthin
