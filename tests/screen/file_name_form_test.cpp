/*
 * Drives the file-name form with scripted keys and checks the result code, the two names handed
 * back and the cells left on the screen. The fixture makes a temporary directory the process's
 * working directory and opens the screen layout, so relative names resolve to files it wrote. Most
 * tests set the members source and target and call ask, which loads the keys and runs askFileNames
 * with a validator; the form changes both names in place. Running out of keys gives Stopped, so a
 * refused form still ends its test. The last test needs no screen: it checks how names become
 * 30-cell field text and back.
 */
#include "screen/file_name_form.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fileio/host_files.h"
#include "key_script.h"
#include "screen/host_names.h"
#include "screen/screen_layout.h"
#include "screen_fixture.h"
#include "temp_dir.h"
#include "terminal_keys.h"

namespace voxthin {
namespace {

using testing::TempDir;
using testing::writeBytes;

const std::string LongName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.VOC";  // 30 characters

// The caller's own test of a target that passed the form's checks.
using TargetCheck = std::function<bool(const std::string& source, const std::string& target)>;

// Runs the form in a directory with the files SONG.VOC, café.voc and LongName and the
// directory DATA; the names are looked up there.
class FileNameFormTest : public ::testing::Test, protected PatternScreen {
  protected:
    FileNameFormTest() {
        char* current = getcwd(nullptr, 0);
        // With a null buffer glibc's getcwd allocates the result, so it is released here with
        // free. If the call fails, formerDirectory_ stays empty and the destructor does not try to
        // go back.
        if (current != nullptr) {
            formerDirectory_ = current;
            free(current);
        }
        writeBytes(dir.file("SONG.VOC"), {1, 2, 3});
        writeBytes(dir.file("caf\xC3\xA9.voc"), {1});
        writeBytes(dir.file(LongName), {1});
        std::filesystem::create_directory(dir.file("DATA"));
        // The form's names are relative, so every lookup depends on this step. ADD_FAILURE records
        // the problem without returning, which is needed because googletest's ASSERT macros cannot
        // be used in a constructor.
        if (chdir(dir.path().c_str()) != 0) {
            ADD_FAILURE() << "cannot enter " << dir.path();
        }
        layout.openScreen();
    }
    // The working directory belongs to the whole process, so it is restored for the tests that
    // follow. This body runs before the members are destroyed, so the process has left the
    // temporary directory by the time dir goes away.
    ~FileNameFormTest() override {
        if (!formerDirectory_.empty() && chdir(formerDirectory_.c_str()) != 0) {
            ADD_FAILURE() << "cannot go back to " << formerDirectory_;
        }
    }

    // The program's test of the source (a plain file under its host name), then
    // `targetAcceptable`.
    NamesValidator validator(TargetCheck targetAcceptable = {}) const {
        // The closure holds a copy of the target check but only a pointer to the fixture, whose
        // files member it uses; it must not outlive the test.
        return [this, targetAcceptable](const std::string& s, const std::string& t) {
            // Names from the form are in code page 437 and are converted before the lookup.
            // Anything but a plain file is refused, so the directory DATA and the missing NONE.VOC
            // get the same verdict.
            if (files.fileExists(hostNameOfCp437(s)) !=
                static_cast<std::int16_t>(ExistsResult::PlainFile)) {
                return NamesVerdict::BlankSource;
            }
            // An empty std::function converts to false, so without a check of its own a test
            // accepts each target that gets this far; calling the empty function would throw.
            if (targetAcceptable && !targetAcceptable(s, t)) {
                return NamesVerdict::BlankTarget;
            }
            return NamesVerdict::Accept;
        };
    }

    // Runs the form with the keys; it stops once they are used up.
    FileNamesResult ask(const Events& events, TargetCheck targetAcceptable = {}) {
        // The events go in before the form starts. A script that ends without a final Enter or ESC
        // gives Stopped, which is how a test looks at a form still being edited.
        load(keys, events);
        keys.stopWhenEmpty();
        return askFileNames(kit, source, target, validator(std::move(targetAcceptable)));
    }

    // Reads the full width of the field, blanks included, so the result has to be compared with
    // fileNameFieldText of a name and not with the bare name.
    std::string shownSource() const { return textAt(NameFieldColumn, SourceRow, FileNameLength); }
    std::string shownTarget() const { return textAt(NameFieldColumn, TargetRow, FileNameLength); }

    TempDir dir;
    // Uses kit from the PatternScreen base, which is constructed before any member.
    ScreenLayout layout{kit};
    HostFiles files;
    std::string source;
    std::string target;

  private:
    std::string formerDirectory_;
};

// One run of the form. The two last members may be omitted; null then means that the field shows
// the same name that was handed back.
struct FormCase {
    const char* name;
    std::string source;  // the names handed in
    std::string target;
    Events events;
    FileNamesResult result;
    std::string sourceOut;  // the names afterwards (not looked at after a cancel)
    std::string targetOut;
    // What the fields show at the end when it differs from the names afterwards.
    const char* shownSource = nullptr;
    const char* shownTarget = nullptr;
};

TEST_F(FileNameFormTest, KeysAndChecksOfTheForm) {
    // Enter in the source field moves to the target field, and Enter there submits, hence the
    // pairs of Enter. Typed letters come out in upper case, while names handed in keep theirs:
    // typing song.voc gives SONG.VOC, but a given song.voc stays as it is. The wrap case goes
    // target, source, target, types the name, then source, target, so a single Enter submits it.
    const FormCase cases[] = {
        {"Enter twice accepts two names", "SONG.VOC", "OUT.VOC", Enter + Enter,
         FileNamesResult::Accepted, "SONG.VOC", "OUT.VOC"},
        {"typing right after activation replaces the name", "OLD.VOC", "OUT.VOC",
         typed("song.voc") + Enter + Enter, FileNamesResult::Accepted, "SONG.VOC", "OUT.VOC"},
        {"End first keeps the name", "SONG", "OUT.VOC",
         scan(ScanCode::End) + typed(".voc") + Enter + Enter, FileNamesResult::Accepted, "SONG.VOC",
         "OUT.VOC"},
        {"an arrow first keeps the name", "SONG.VOX", "OUT.VOC",
         left() + typed("c") + Enter + Enter, FileNamesResult::Accepted, "SONG.VOC", "OUT.VOC"},
        {"31 characters are cut to 30", LongName + "X", LongName + "YZ", Enter + Enter,
         FileNamesResult::Accepted, LongName, LongName},
        {"Tab and Shift+Tab wrap", "SONG.VOC", "",
         Tab + Tab + ShiftTab + typed("out.voc") + ShiftTab + ShiftTab + Enter,
         FileNamesResult::Accepted, "SONG.VOC", "OUT.VOC"},
        {"Enter in a blank source field goes to the target field", "", "OUT.VOC",
         Enter + typed("x.voc"), FileNamesResult::Stopped, "", "OUT.VOC", nullptr, "X.VOC"},
        {"a directory as source comes back blank", "DATA", "OUT.VOC", Enter + Enter,
         FileNamesResult::Stopped, "", "OUT.VOC"},
        {"a missing source comes back blank", "NONE.VOC", "OUT.VOC", Enter + Enter,
         FileNamesResult::Stopped, "", "OUT.VOC"},
        {"an empty target comes back, the source untested", "NONE.VOC", "", Enter + Enter,
         FileNamesResult::Stopped, "NONE.VOC", ""},
        {"a target of blanks, the source blank too", "", "     ", Enter + Enter,
         FileNamesResult::Stopped, "", ""},
        {"leading blanks stay", "SONG.VOC", "  OUT.VOC", Enter + Enter, FileNamesResult::Accepted,
         "SONG.VOC", "  OUT.VOC"},
        {"a wildcard source that matches a file", "S*.VOC", "OUT.VOC", Enter + Enter,
         FileNamesResult::Accepted, "S*.VOC", "OUT.VOC"},
        {"a name in another case", "song.voc", "OUT.VOC", Enter + Enter, FileNamesResult::Accepted,
         "song.voc", "OUT.VOC"},
        {"a typed character of code page 437 reaches the file under its UTF-8 name", "SONG.VOC",
         "OUT.VOC", typed("caf\x82.voc") + Enter + Enter, FileNamesResult::Accepted, "CAF\x82.VOC",
         "OUT.VOC"},
        {"after a refusal the form can be accepted", "NONE.VOC", "OUT.VOC",
         Enter + Enter + typed("song.voc") + Enter + Enter, FileNamesResult::Accepted, "SONG.VOC",
         "OUT.VOC"},
        {"ESC in the source field", "SONG.VOC", "OUT.VOC", Escape, FileNamesResult::Cancelled, "",
         ""},
        {"ESC in the target field after editing the source", "SONG.VOC", "OUT.VOC",
         typed("abc") + Tab + Escape, FileNamesResult::Cancelled, "", ""},
        {"ESC after Enter in the source field", "SONG.VOC", "OUT.VOC", Enter + Escape,
         FileNamesResult::Cancelled, "", ""},
        {"other keys go on editing", "SONG", "OUT.VOC",
         scan(ScanCode::End) + scan(ScanCode::F1) + typed(".") + scan(ScanCode::Up) + typed("voc") +
             Enter + Enter,
         FileNamesResult::Accepted, "SONG.VOC", "OUT.VOC"},
    };
    for (const FormCase& c : cases) {
        // All cases share one fixture and screen, so both names are set afresh; the previous case
        // has changed them.
        source = c.source;
        target = c.target;
        EXPECT_EQ(ask(c.events), c.result) << c.name;
        // An empty queue shows that the form did not return before the last key of the script.
        EXPECT_TRUE(keys.empty()) << c.name;
        EXPECT_FALSE(screen.cursorVisible()) << c.name;
        if (c.result == FileNamesResult::Cancelled) {
            continue;
        }
        EXPECT_EQ(source, c.sourceOut) << c.name;
        EXPECT_EQ(target, c.targetOut) << c.name;
        // Field and name can differ because edits reach the names only on submitting: after Enter
        // and x.voc the field shows X.VOC, but target is still OUT.VOC when the keys run out.
        EXPECT_EQ(shownSource(), fileNameFieldText(c.shownSource ? c.shownSource : c.sourceOut))
            << c.name;
        EXPECT_EQ(shownTarget(), fileNameFieldText(c.shownTarget ? c.shownTarget : c.targetOut))
            << c.name;
    }
}

TEST_F(FileNameFormTest, KeysAsTerminalsSendThem) {
    // A vector, because the loop below appends one case per terminal. The sequence \033[4~ acts as
    // End here, so .voc is added to SONG; without it the typing would replace the name. The
    // sequences after it must neither end the form nor leave characters in the field.
    std::vector<FormCase> cases = {
        {"Alt+X goes on editing the same field", "SONG", "OUT.VOC",
         fromTerminal("\033[4~") + fromTerminal("\033x") + typed(".voc") + Enter + Enter,
         FileNamesResult::Accepted, "SONG.VOC", "OUT.VOC"},
        {"Alt+X in the target field", "SONG.VOC", "OUT",
         Enter + fromTerminal("\033X") + scan(ScanCode::End) + typed(".voc") + Enter,
         FileNamesResult::Accepted, "SONG.VOC", "OUT.VOC"},
        {"an unknown sequence goes on editing", "SONG", "OUT.VOC",
         fromTerminal("\033[4~\033[1;5X\033[?9z") + typed(".voc") + Enter + Enter,
         FileNamesResult::Accepted, "SONG.VOC", "OUT.VOC"},
        {"F1 of the Linux console, Shift+F1 and Alt+F1", "SONG", "OUT.VOC",
         fromTerminal("\033[4~\033[[A\033[1;2P\033\033OP") + typed(".voc") + Enter + Enter,
         FileNamesResult::Accepted, "SONG.VOC", "OUT.VOC"},
        {"the keypad's point and Enter", "", "OUT.VOC",
         typed("song") + fromTerminal("\033On") + typed("voc") + fromTerminal("\033OM") + Enter,
         FileNamesResult::Accepted, "SONG.VOC", "OUT.VOC"},
        {"ESC alone still cancels", "SONG.VOC", "OUT.VOC", fromTerminal("\033"),
         FileNamesResult::Cancelled, "", ""},
    };
    // Checks each terminal's Home and End by their effect. From XONG.VOX, Home and S overwrite the
    // X to give SONG.VOX; End, Backspace and C then turn the last letter into C. If either key
    // were not recognised, the name would come out differently.
    for (const HomeAndEnd& terminal : HomeAndEndOfTerminals) {
        cases.push_back({terminal.terminal, "XONG.VOX", "OUT.VOC",
                         fromTerminal(terminal.home) + typed("S") + fromTerminal(terminal.end) +
                             Backspace + typed("C") + Enter + Enter,
                         FileNamesResult::Accepted, "SONG.VOC", "OUT.VOC"});
    }
    for (const FormCase& c : cases) {
        source = c.source;
        target = c.target;
        EXPECT_EQ(ask(c.events), c.result) << c.name;
        EXPECT_TRUE(keys.empty()) << c.name;
        // After a cancel the names carry no expectation, as in the test above.
        if (c.result == FileNamesResult::Accepted) {
            EXPECT_EQ(source, c.sourceOut) << c.name;
            EXPECT_EQ(target, c.targetOut) << c.name;
        }
    }
}

TEST_F(FileNameFormTest, TheFormComesBackWithTheSourceFieldActiveAgain) {
    source = "NONE.VOC";
    target = "";
    // Tab reaches the empty target and Enter submits it. The form refuses and starts again, and
    // then the keys run out.
    EXPECT_EQ(ask(Tab + Enter), FileNamesResult::Stopped);
    // The source field is activated again: its name highlighted, the target's plain.
    for (int i = 0; i < 30; ++i) {
        // NONE.VOC has 8 characters, so cells 0 to 7 have the highlighted attribute 177 and the
        // other 22 the plain 27.
        EXPECT_EQ(at(NameFieldColumn + i, SourceRow).attribute, i < 8 ? 177 : 27) << "cell " << i;
        EXPECT_EQ(at(NameFieldColumn + i, TargetRow).attribute, 27) << "cell " << i;
    }
}

TEST_F(FileNameFormTest, TheFirstFieldStartsActiveWithItsNameHighlighted) {
    source = "SONG.VOC";
    target = "OUT.VOC";
    // No events are loaded, so the form stops before any key and the screen shows its starting
    // state.
    keys.stopWhenEmpty();
    EXPECT_EQ(askFileNames(kit, source, target, validator()), FileNamesResult::Stopped);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(at(NameFieldColumn + i, SourceRow).attribute, i < 8 ? 177 : 27) << "cell " << i;
        EXPECT_EQ(at(NameFieldColumn + i, TargetRow).attribute, 27) << "cell " << i;
    }
    EXPECT_EQ(textAt(11, SourceRow, 12), "Source File:");
    EXPECT_EQ(textAt(11, TargetRow, 12), "Target File:");
}

TEST_F(FileNameFormTest, TheTargetCheckRunsAfterTheFormsOwnChecksAndBlanksTheTarget) {
    std::vector<std::pair<std::string, std::string>> asked;
    // Captures by reference, so calls made through copies of this function still add to the one
    // vector that the test counts.
    const TargetCheck hooks = [&](const std::string& s, const std::string& t) {
        asked.emplace_back(s, t);
        return s != t;
    };
    source = "NONE.VOC";
    target = "SONG.VOC";
    // The missing source comes back first, then the target that names the source.
    const Events events = Enter + Enter + typed("song.voc") + Enter + Enter + Enter;
    // The first two Enters submit NONE.VOC, which is blanked before the hook is asked. After
    // song.voc the next two submit SONG.VOC for both names; the hook refuses and the target is
    // blanked. The last Enter only moves on to the target field, so the hook has been asked once.
    EXPECT_EQ(ask(events, hooks), FileNamesResult::Stopped);
    EXPECT_EQ(source, "SONG.VOC");
    EXPECT_EQ(target, "");
    EXPECT_EQ(shownTarget(), fileNameFieldText(""));
    EXPECT_EQ(shownSource(), fileNameFieldText("SONG.VOC"));
    // Fatal on purpose: the next lines index the vector.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "SONG.VOC");
    EXPECT_EQ(asked[0].second, "SONG.VOC");

    // Goes on with the names left by the first run, so only the target has to be typed. The hook's
    // second call brings the count to 2.
    EXPECT_EQ(ask(Tab + typed("out.voc") + Enter, hooks), FileNamesResult::Accepted);
    EXPECT_EQ(target, "OUT.VOC");
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(FileNameFormTest, WithoutMainPanelTheFormIsCancelled) {
    // Takes away the panel the form draws on. No keys are loaded either, so the form has to give
    // up by itself, and the comparison of all cells shows that it drew nothing.
    layout.closeScreen();
    const std::vector<Cell> before = screen.cells();
    source = "SONG.VOC";
    target = "OUT.VOC";
    EXPECT_EQ(askFileNames(kit, source, target, validator()), FileNamesResult::Cancelled);
    EXPECT_EQ(screen.cells(), before);
}

TEST(FileNameFieldText, NamesAreFilledOrCutToThirtyAndTrailingBlanksDropped) {
    // The field text has exactly 30 characters: A.VOC is followed by 25 blanks, and 33 characters
    // lose their last three.
    const std::pair<std::string, std::string> cases[] = {
        {"", std::string(30, ' ')},
        {"A.VOC", "A.VOC" + std::string(25, ' ')},
        {LongName, LongName},
        {LongName + "XYZ", LongName},
        {"  B ", "  B" + std::string(27, ' ')},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(fileNameFieldText(name), text) << name;
    }
    // The way back drops trailing blanks only; leading and inner ones belong to the name. A text
    // of blanks gives the empty name.
    EXPECT_EQ(fileNameOfFieldText("  B  C   "), "  B  C");
    EXPECT_EQ(fileNameOfFieldText("      "), "");
}

}  // namespace
}  // namespace voxthin
