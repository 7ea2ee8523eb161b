#include "control/run_sequence.h"

#include <fcntl.h>

#include "control/closing_tone.h"
#include "control/command_line.h"
#include "control/failure_report.h"
#include "control/panel_display.h"
#include "conversion/source_conversion.h"
#include "convert/conversion_steps.h"
#include "convert/resample_engine.h"
#include "fileio/dos_names.h"
#include "fileio/name_matching.h"
#include "fileio/replacement_file.h"
#include "screen/abort_confirmation.h"
#include "screen/file_name_form.h"
#include "screen/host_names.h"
#include "screen/rate_prompt.h"
#include "screen/screen_layout.h"

namespace voxthin {
namespace {

constexpr std::int16_t WindowKitMode = 4;

// ESC during the conversion, read from the keyboard between chunks.
class KeyboardEscape final : public EscapePoll {
  public:
    explicit KeyboardEscape(KeySource& keys) : keys_(keys) {}
    ConversionKeys pollKeys(std::int32_t keysAtMost) override {
        for (std::int32_t read = 0; read < keysAtMost; ++read) {
            const InputEvent event = keys_.pollInput();
            if (event.isStop()) {
                return ConversionKeys::Stop;
            }
            if (event.isNothing()) {
                return ConversionKeys::None;
            }
            if (event.isKey() && event.key.character == KeyCharacter::Escape) {
                return ConversionKeys::Escape;
            }
        }
        return ConversionKeys::None;
    }

  private:
    KeySource& keys_;
};

// Whether a target may be named at all: a target that is the source file itself, by
// whatever name, case or link, or that is no regular file or link to one (a directory, a
// device, a FIFO, a socket, a link to nothing) is refused at the form. A target that
// cannot be looked at is left to the set-up, which reports why.
bool targetAcceptable(SystemCalls& calls, const std::string& sourcePath,
                      const std::string& targetPath) {
    TargetState state;
    if (inspectTarget(calls, AT_FDCWD, targetPath, state) != 0) {
        return true;
    }
    switch (state.kind) {
        case TargetKind::Nothing:
            return true;
        case TargetKind::RegularFile:
        case TargetKind::LinkToRegularFile:
            return !pathNamesFile(calls, targetPath, state.file, sourcePath);
        case TargetKind::DanglingLink:
        case TargetKind::Directory:
        case TargetKind::OtherFile:
            return false;
    }
    return false;
}

class Run {
  public:
    Run(ConversionJob& job, RunDevices& devices)
        : job_(job),
          devices_(devices),
          layout_(devices.kit),
          display_(layout_),
          source_(devices.files),
          target_(devices.files) {}

    int run(std::string_view commandTail) {
        std::int16_t mode = WindowKitMode;
        devices_.kit.initWindowKit(mode);  // the status is of no consequence
        const CommandLineResult commandLine =
            readCommandLine(commandTail, devices_.host, devices_.out);
        if (commandLine.usageShown) {
            return shutdown();
        }
        job_.sourceName = commandLine.sourceName;
        job_.targetName = commandLine.targetName;
        job_.aborted = 0;

        if (!devices_.screenFits()) {
            return devices_.screenRefusedStatus;
        }
        layout_.openScreen();
        switch (askNames()) {
            case FileNamesResult::Accepted:
                break;
            case FileNamesResult::Cancelled:
                return shutdown();
            case FileNamesResult::Stopped:
                return stop();
        }

        if (!openSource(job_, devices_.files, source_, failure_)) {
            return fail();
        }
        // The source is looked at once, and refused before any target exists when no way
        // converts it.
        SourceConversion conversion(source_, devices_.files.systemCalls());
        ConversionSettings settings;
        if (!conversion.prepare(job_, settings, failure_)) {
            return fail();
        }
        layout_.showSourceRate(shownRate(job_.sourceRate));
        const std::optional<float> requestedRate = askNewRate(devices_.kit);
        if (!requestedRate) {
            return stop();
        }
        if (!createTarget(job_, *requestedRate, source_, target_, TargetRules{}, failure_)) {
            return fail();
        }
        layout_.showFileSize(conversion.fileSize());
        layout_.showCompleted(job_.bytesCompleted);

        // From here on ESC must act however quickly the next key follows it.
        EscapeFirstKeys keys(devices_.keys);
        KeyboardEscape escape(keys);
        switch (conversion.run(job_, target_, display_, escape)) {
            case EngineOutcome::Finished:
            case EngineOutcome::Aborted:
                break;
            case EngineOutcome::Failed:
                failure_ = conversion.failure().failed() ? conversion.failure() : target_.failure();
                return fail();
            case EngineOutcome::Stopped:
                return stop();
        }
        layout_.showCompleted(conversion.completedBytes(job_));

        if (job_.aborted == 1) {
            switch (confirmKeepFile(layout_, keys)) {
                case KeepAnswer::Keep:
                    break;
                case KeepAnswer::Delete:
                    if (Failure failure = target_.discard(); failure.failed()) {
                        failure_ = std::move(failure);
                        return fail();
                    }
                    layout_.showMessageLine(FileDeletedNotice);
                    return shutdown();
                case KeepAnswer::Stopped:
                    return stop();
            }
        }
        // The target appears at its name only here, complete.
        if (!conversion.commit(job_, target_)) {
            failure_ = target_.failure();
            return fail();
        }
        const int status = shutdown();
        // What was odd about the source, once the screen is given back.
        for (const std::string& line : runWarningLines(job_.sourceName, conversion.defects())) {
            std::fprintf(devices_.err, "voxthin: %s\n", line.c_str());
        }
        std::fflush(devices_.err);
        return status;
    }

  private:
    // The form until it gives a source that is a plain file and a target that may be
    // replaced. The names are looked up here, once: every later step uses the host paths
    // found now. A target that holds wildcards, or that targetAcceptable refuses, brings
    // the form back with the target field blank.
    FileNamesResult askNames() {
        const HostFiles& host = devices_.host;
        const NamesValidator validator = [this, &host](const std::string& source,
                                                       const std::string& target) {
            const std::string hostSource = hostNameOfCp437(source);
            const std::string hostTarget = hostNameOfCp437(target);
            if (host.fileExists(hostSource) != static_cast<std::int16_t>(ExistsResult::PlainFile)) {
                return NamesVerdict::BlankSource;
            }
            if (hasWildcards(hostTarget)) {
                return NamesVerdict::BlankTarget;
            }
            const std::string sourcePath = host.resolve(hostSource);
            const std::string targetPath = host.resolve(hostTarget);
            if (!targetAcceptable(host.systemCalls(), sourcePath, targetPath)) {
                return NamesVerdict::BlankTarget;
            }
            job_.sourceName = hostSource;
            job_.targetName = hostTarget;
            job_.sourcePath = sourcePath;
            job_.targetPath = targetPath;
            return NamesVerdict::Accept;
        };
        std::string source = cp437NameOfHost(job_.sourceName);
        std::string target = cp437NameOfHost(job_.targetName);
        return askFileNames(devices_.kit, source, target, validator);
    }

    int shutdown() {
        playEffect(ClosingEffect, devices_.speaker, devices_.clock);
        layout_.closeScreen();
        devices_.leaveFullScreen();
        return ExitSuccess;
    }

    // A file operation failed: what this run made goes, the terminal is given back so
    // that the report can be read, and no tone plays.
    int fail() {
        target_.discard();
        devices_.leaveFullScreen();
        std::fprintf(devices_.err, "voxthin: %s\n", runFailureText(failure_).c_str());
        std::fflush(devices_.err);
        return ExitFileFailure;
    }

    // The program is to end: what this run made goes; an existing target stays.
    int stop() {
        target_.discard();
        return devices_.stoppedStatus();
    }

    ConversionJob& job_;
    RunDevices& devices_;
    ScreenLayout layout_;
    PanelDisplay display_;
    SourceFile source_;
    TargetFile target_;
    Failure failure_;
};

}  // namespace

int runSequence(std::string_view commandTail, ConversionJob& job, RunDevices& devices) {
    Run run(job, devices);
    return run.run(commandTail);
}

}  // namespace voxthin
