#include "control/run_sequence.h"

#include "control/closing_tone.h"
#include "control/command_line.h"
#include "convert/conversion_failure.h"
#include "convert/conversion_steps.h"
#include "convert/read_ahead_reader.h"
#include "convert/resample_engine.h"
#include "screen/abort_confirmation.h"
#include "screen/file_name_form.h"
#include "screen/host_names.h"
#include "screen/panel_display.h"
#include "screen/rate_prompt.h"
#include "screen/screen_layout.h"

namespace voxthin {
namespace {

constexpr std::int16_t WindowKitMode = 4;

// ESC during the conversion, read from the keyboard between chunks.
class KeyboardEscape final : public EscapePoll {
  public:
    explicit KeyboardEscape(KeySource& keys) : keys_(keys) {}
    bool escapePressed(std::int32_t keysAtMost) override {
        for (std::int32_t read = 0; read < keysAtMost; ++read) {
            const InputEvent event = keys_.pollInput();
            if (event.isNothing()) {
                return false;
            }
            if (event.isKey() && event.key.character == KeyCharacter::Escape) {
                return true;
            }
        }
        return false;
    }

  private:
    KeySource& keys_;
};

bool holdsWildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

class Run {
  public:
    Run(ConversionJob& job, RunDevices& devices)
        : job_(job), devices_(devices), layout_(devices.kit), display_(layout_) {}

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
        if (!askNames()) {
            return shutdown();
        }

        PanelRatePrompt prompt(devices_.kit);
        if (!prepareConversion(job_, devices_.files, devices_.host, display_, prompt, failure_)) {
            return fail();
        }
        FileSampleReader source(devices_.files, job_.sourceHandle, job_.sourceName, failure_);
        ReadAheadReader reader(source, sourceBytesToRead(job_));
        FileSampleWriter writer(devices_.files, job_.targetHandle, job_.targetName, failure_);
        KeyboardEscape escape(devices_.keys);
        if (resampleChunks(job_, reader, writer, display_, escape) == EngineOutcome::Failed) {
            return fail();
        }
        layout_.showCompleted(job_.bytesCompleted);

        if (job_.aborted == 1) {
            const KeepAnswer answer =
                confirmKeepFile(job_, layout_, devices_.keys, devices_.files, devices_.host);
            if (answer.choice == KeepChoice::DeleteFailed) {
                failure_ = FileFailure{"delete", job_.targetName, 0, answer.deleteError};
                return fail();
            }
            if (answer.choice == KeepChoice::Deleted) {
                return shutdown();
            }
        }
        if (!finaliseTarget(job_, devices_.files, devices_.host, failure_)) {
            return fail();
        }
        // Complete now: from here on nothing removes it.
        job_.targetCreated = false;
        return shutdown();
    }

  private:
    // The form until it gives a source that is a plain file and a target that is safe to
    // replace; false on ESC. A target that is the source file itself, by whatever name, or
    // that holds wildcards, brings the form back with the target field blank.
    bool askNames() {
        const HostFiles& host = devices_.host;
        FileNameFormHooks hooks;
        hooks.targetAcceptable = [&host](const std::string& source, const std::string& target) {
            return !holdsWildcard(target) &&
                   !host.sameFile(hostNameOfCp437(source), hostNameOfCp437(target));
        };
        std::string source = cp437NameOfHost(job_.sourceName);
        std::string target = cp437NameOfHost(job_.targetName);
        if (askFileNames(devices_.kit, host, source, target, hooks) != FileNamesResult::Accepted) {
            return false;
        }
        job_.sourceName = hostNameOfCp437(source);
        job_.targetName = hostNameOfCp437(target);
        return true;
    }

    int shutdown() {
        playEffect(ClosingEffect, devices_.speaker, devices_.clock);
        layout_.closeScreen();
        devices_.leaveFullScreen();
        return ExitSuccess;
    }

    // A file operation failed: the terminal is given back first so that the report can
    // be read, a target this run made and did not complete is removed, and no tone plays.
    int fail() {
        discardTarget(job_, devices_.files, devices_.host);
        devices_.leaveFullScreen();
        std::fprintf(devices_.err, "voxthin: %s\n", describeConversionFailure(failure_).c_str());
        std::fflush(devices_.err);
        return ExitFileFailure;
    }

    ConversionJob& job_;
    RunDevices& devices_;
    ScreenLayout layout_;
    PanelDisplay display_;
    FileFailure failure_;
};

}  // namespace

int runSequence(std::string_view commandTail, ConversionJob& job, RunDevices& devices) {
    Run run(job, devices);
    return run.run(commandTail);
}

}  // namespace voxthin
