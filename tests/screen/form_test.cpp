/*
 * Tests the general form with two fields laid out like those of the file-name form. defineFields
 * begins the form and adds its fields, and each runForm call then takes waiting keys until one
 * ends the editing or none is left, answering with the current field and a key code. The helper
 * run checks the status of a call, and runWhileKeysWait collects answers until the scripted keys
 * are used up. The tests compare these answers, the field texts, the cell colours and the cursor.
 * The last test uses its own key source to check that an idle form sleeps.
 */
#include "screen/form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "key_script.h"
#include "screen/file_name_form.h"
#include "screen/screen_layout.h"
#include "screen_fixture.h"

namespace voxthin {
namespace {

struct FormAnswer {
    std::int16_t field;
    std::uint16_t key;
    // Lets googletest compare whole vectors of answers, not just single ones.
    friend bool operator==(FormAnswer a, FormAnswer b) {
        return a.field == b.field && a.key == b.key;
    }
};

// Found by googletest through the argument's namespace, so a failed comparison prints field and
// key and not raw bytes.
std::ostream& operator<<(std::ostream& out, FormAnswer a) {
    return out << "{field " << a.field << ", key " << a.key << "}";
}

class FormTest : public ::testing::Test, protected PatternScreen {
  protected:
    // The fields are placed in MainPanel, so the layout has to be open before any test begins a
    // form.
    FormTest() { layout.openScreen(); }

    // The two fields as the file-name form defines them.
    void defineFields(std::string_view source = "SONG.VOC", std::string_view target = "OUT.VOC",
                      std::uint16_t options = FileNameOptions) {
        // The 2 matches the two fields added below. Beginning again discards the former state: the
        // table tests call this for each case and start in field 1 even if the last case ended in
        // field 2.
        form.beginForm(MainPanel, 2, 1);
        form.addFormField(1, 2, 2, "Source File:", 27, options, 0, "", fileNameFieldText(source), 1,
                          27);
        form.addFormField(2, 2, 5, "Target File:", 27, options, 0, "", fileNameFieldText(target), 1,
                          27);
    }

    FormAnswer run() {
        // The starting values differ from anything the tests expect, so an output that runForm
        // failed to set would show up as a wrong answer.
        std::int16_t field = 0;
        std::int16_t status = -5;
        std::uint16_t key = 0xFFFF;
        form.runForm(field, status, key);
        EXPECT_EQ(status, 0);
        return FormAnswer{field, key};
    }

    // runForm's answers while keys wait.
    std::vector<FormAnswer> runWhileKeysWait() {
        // Gives an empty vector if no key waits. The loop ends only because the calls take keys
        // from the queue, so a test that needs a call without keys uses run.
        std::vector<FormAnswer> answers;
        while (!keys.empty()) {
            answers.push_back(run());
        }
        return answers;
    }

    // The attributes of the first `count` cells of a field's row.
    std::vector<std::uint8_t> coloursAt(int row, int count) const {
        std::vector<std::uint8_t> colours;
        for (int i = 0; i < count; ++i) {
            colours.push_back(at(NameFieldColumn + i, row).attribute);
        }
        return colours;
    }

    void expectCursorAt(int column, int row, const char* what) {
        EXPECT_TRUE(screen.cursorVisible()) << what;
        // The screen counts columns and rows from 0, the layout constants and at() from 1.
        EXPECT_EQ(screen.cursorColumn() + 1, column) << what;
        EXPECT_EQ(screen.cursorRow() + 1, row) << what;
    }

    ScreenLayout layout{kit};
    Form form{kit};
};

// Builds the expected colours of a row: colours(8, 22) stands for a highlighted name of 8
// characters followed by 22 plain cells.
std::vector<std::uint8_t> colours(std::size_t highlighted, std::size_t plain) {
    std::vector<std::uint8_t> result(highlighted, HighlightedField);
    result.insert(result.end(), plain, PlainField);
    return result;
}

TEST_F(FormTest, FieldsShowLabelBoxAndTextWhereTheLayoutPlacesThem) {
    defineFields("SONG.VOC", "OUT.VOC");
    // The box is 31 cells wide inside: 30 for the text and one blank after it. With the 12
    // characters of the label and the two sides each row has 45 cells, columns 11 to 55.
    const std::string top = "\xDA" + std::string(31, '\xC4') + "\xBF";
    const std::string bottom = "\xC0" + std::string(31, '\xC4') + "\xD9";
    const std::string source = fileNameFieldText("SONG.VOC");
    const std::string target = fileNameFieldText("OUT.VOC");
    // Screen columns 11..55 of rows 10..15.
    const std::string expected[] = {
        std::string(12, ' ') + top,
        "Source File:\xB3" + source + " \xB3",
        std::string(12, ' ') + bottom,
        std::string(12, ' ') + top,
        "Target File:\xB3" + target + " \xB3",
        std::string(12, ' ') + bottom,
    };
    for (int row = 10; row <= 15; ++row) {
        EXPECT_EQ(textAt(11, row, 45), expected[row - 10]) << "row " << row;
        // Starts and ends two columns outside the 45 checked above, so a colour spilling over the
        // edge of a field is noticed too.
        for (int column = 9; column <= 57; ++column) {
            EXPECT_EQ(at(column, row).attribute, PlainField) << "cell " << column << "," << row;
        }
    }
    EXPECT_FALSE(screen.cursorVisible());  // defining a field only shows it
}

TEST_F(FormTest, TheFormAddsItsOwnOptionBitsAndExitKeys) {
    // The last case shows the added bits alone; their sum is 20993. None of them is in 302, so 302
    // becomes 302 + 20993 = 21295. Passing SelectAtSetUp as well makes no difference to the
    // result.
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {302, 21295},
        {302 | FieldOption::SelectAtSetUp, 21295},
        {0, 1 | 512 | 4096 | 16384},
    };
    for (const auto& [given, used] : cases) {
        defineFields("A", "B", given);
        ASSERT_NE(form.fieldEditor(1), nullptr);
        EXPECT_EQ(form.fieldEditor(1)->rules().options, used) << given;
        EXPECT_EQ(form.fieldEditor(2)->rules().exitKeys, 0x7000) << given;
    }
}

TEST_F(FormTest, AnEmptyTextIsRefused) {
    form.beginForm(MainPanel, 2, 1);
    // Taken after beginForm, so the comparison below covers addFormField alone.
    const std::vector<Cell> before = screen.cells();
    form.addFormField(1, 2, 2, "Source File:", 27, 302, 0, "", "", 1, 27);
    EXPECT_EQ(form.fieldEditor(1), nullptr);
    EXPECT_EQ(screen.cells(), before);
    std::int16_t field = 0;
    std::int16_t status = 0;
    std::uint16_t key = 0;
    // Called directly because run expects status 0. The form announced two fields but has none, so
    // it cannot run.
    form.runForm(field, status, key);
    EXPECT_EQ(status, FormNotReady);
}

TEST_F(FormTest, TheFirstCallActivatesTheCurrentFieldAndReturnsWhenNoKeyWaits) {
    defineFields("SONG.VOC", "OUT.VOC");
    // Key 0 means that no key ended the editing. Activation selects the whole name and puts the
    // cursor behind it, here 8 cells into the field.
    EXPECT_EQ(run(), (FormAnswer{1, 0}));
    EXPECT_EQ(coloursAt(SourceRow, 30), colours(8, 22));
    EXPECT_EQ(coloursAt(TargetRow, 30), colours(0, 30));
    expectCursorAt(NameFieldColumn + 8, SourceRow, "after activation");
}

TEST_F(FormTest, ABlankFieldIsActivatedOnItsFirstCell) {
    defineFields("", "OUT.VOC");
    // There is no name to select, so nothing is highlighted and the cursor stays on the first
    // cell.
    EXPECT_EQ(run(), (FormAnswer{1, 0}));
    EXPECT_EQ(coloursAt(SourceRow, 30), colours(0, 30));
    expectCursorAt(NameFieldColumn, SourceRow, "in a blank field");
}

TEST_F(FormTest, AnswersToTheKeysThatEndTheEditing) {
    struct AnswerCase {
        const char* name;
        Events events;
        std::vector<FormAnswer> answers;
        std::int16_t current;
    };
    // Keys that change the field are used up by the form and answered with the new field and key
    // 0. Other ending keys leave the field alone and are reported: Enter as 13, ESC as 27, keys
    // without a character with their scan code in the high byte, so F1 is 0x3B00. A click on the
    // other field takes two calls, since the press ends the first one and the rest of the click is
    // left for the second.
    const AnswerCase cases[] = {
        {"Tab", Tab, {{2, 0}}, 2},
        {"Tab wraps", Tab + Tab, {{2, 0}, {1, 0}}, 1},
        {"Shift+Tab wraps", ShiftTab, {{2, 0}}, 2},
        {"Shift+Tab back", ShiftTab + ShiftTab, {{2, 0}, {1, 0}}, 1},
        {"Enter", Enter, {{1, 13}}, 1},
        {"ESC", Escape, {{1, 27}}, 1},
        {"ESC in field 2", Tab + Escape, {{2, 0}, {2, 27}}, 2},
        {"F1", scan(ScanCode::F1), {{1, 0x3B00}}, 1},
        {"Up", scan(ScanCode::Up), {{1, 0x4800}}, 1},
        {"PgDn", scan(ScanCode::PgDn), {{1, 0x5100}}, 1},
        {"typing, then no key", typed("ab"), {{1, 0}}, 1},
        {"a press on the other field", click(NameFieldColumn + 3, TargetRow), {{2, 0}, {2, 0}}, 2},
        {"a press beside the fields", click(12, 20), {{1, 0}}, 1},
        {"a press in the current field", click(NameFieldColumn + 3, SourceRow), {{1, 0}}, 1},
    };
    for (const AnswerCase& c : cases) {
        // Resets texts and current field, so no case depends on the one before.
        defineFields();
        load(keys, c.events);
        EXPECT_EQ(runWhileKeysWait(), c.answers) << c.name;
        EXPECT_EQ(form.currentField(), c.current) << c.name;
    }
}

TEST_F(FormTest, AFieldReachedByTabIsActivatedAndTheOldOneShownPlain) {
    defineFields("SONG.VOC", "OUT.VOC");
    load(keys, Tab);
    // No further call is needed: the call that takes the Tab also activates the new field, whose
    // name OUT.VOC has 7 characters.
    runWhileKeysWait();
    EXPECT_EQ(coloursAt(SourceRow, 30), colours(0, 30));
    EXPECT_EQ(coloursAt(TargetRow, 30), colours(7, 23));
    expectCursorAt(NameFieldColumn + 7, TargetRow, "in the target field");
}

TEST_F(FormTest, AfterAnotherEndingKeyTheSameFieldGoesOnWithItsCursor) {
    defineFields("SONG.VOC", "OUT.VOC");
    // The arrow drops the selection and moves from cell 8 to cell 7, onto the C. F1 then ends the
    // call with the cursor hidden.
    load(keys, left() + scan(ScanCode::F1));
    EXPECT_EQ(run(), (FormAnswer{1, 0x3B00}));
    EXPECT_EQ(coloursAt(SourceRow, 30), colours(0, 30));
    EXPECT_FALSE(screen.cursorVisible());
    // The field resumes and is not activated anew; otherwise the name would be selected again and
    // the cursor would be back at cell 8.
    EXPECT_EQ(run(), (FormAnswer{1, 0}));
    expectCursorAt(NameFieldColumn + 7, SourceRow, "after F1");
    // Overwrites the C under the cursor, which proves that the selection is gone: a selected name
    // would have been replaced by the X.
    load(keys, typed("x"));
    run();
    EXPECT_EQ(form.fieldText(1), fileNameFieldText("SONG.VOX"));
}

TEST_F(FormTest, RunFormReturnsBetweenKeysThatArriveApart) {
    defineFields("SONG.VOC", "OUT.VOC");
    load(keys, typed("a"));
    // Makes the queue look empty once between the two letters, so the first call returns after a.
    // The a replaces the selected name, and the b of the second call is added to it, giving AB.
    keys.pause();
    load(keys, typed("b"));
    EXPECT_EQ(run(), (FormAnswer{1, 0}));
    EXPECT_EQ(form.fieldText(1), fileNameFieldText("A"));
    EXPECT_EQ(run(), (FormAnswer{1, 0}));
    EXPECT_EQ(form.fieldText(1), fileNameFieldText("AB"));
}

TEST_F(FormTest, GotoFormField) {
    struct GotoCase {
        std::int16_t from;
        std::int16_t target;
        std::int16_t current;
    };
    // A target of 0, a negative one or the current field changes nothing. One past the last field
    // goes to the first: from 2 to 3 ends in field 1.
    const GotoCase cases[] = {
        {1, 2, 2}, {1, 0, 1}, {1, -1, 1}, {1, 1, 1}, {2, 0, 2}, {2, 2, 2}, {2, 1, 1}, {2, 3, 1},
    };
    for (const GotoCase& c : cases) {
        defineFields();
        // Activates field 1 first, so that the moves start from a running form.
        EXPECT_EQ(run(), (FormAnswer{1, 0}));
        form.gotoFormField(c.from);
        form.gotoFormField(c.target);
        EXPECT_EQ(form.currentField(), c.current) << "from " << c.from << " to " << c.target;
    }
    defineFields("SONG.VOC", "OUT.VOC");
    run();
    // Shows the new field at once, as Tab does, without another runForm call.
    form.gotoFormField(2);
    EXPECT_EQ(coloursAt(SourceRow, 30), colours(0, 30));
    EXPECT_EQ(coloursAt(TargetRow, 30), colours(7, 23));
    expectCursorAt(NameFieldColumn + 7, TargetRow, "after gotoFormField");
}

TEST_F(FormTest, TextRemovedWithDelInOneFieldIsInsertedInTheOther) {
    defineFields("SONG.VOC", "OUT.VOC");
    // Del removes the whole selected name and keeps it for Ins, across the change of field. Home
    // drops the selection in the target and goes to its start, so Ins puts SONG.VOC in front of
    // OUT.VOC.
    load(keys, scan(ScanCode::Del) + Tab + scan(ScanCode::Home) + scan(ScanCode::Ins));
    runWhileKeysWait();
    run();
    EXPECT_EQ(form.fieldText(1), fileNameFieldText(""));
    EXPECT_EQ(form.fieldText(2), fileNameFieldText("SONG.VOCOUT.VOC"));
}

TEST_F(FormTest, DraggingInTheCurrentFieldHighlightsASelection) {
    defineFields("SONG.VOC", "OUT.VOC");
    load(keys, drag(NameFieldColumn + 2, NameFieldColumn + 5, SourceRow));
    runWhileKeysWait();
    // Positions count from 0 and the end is exclusive: 2 and 5 cover cells 2, 3 and 4, and the
    // cursor stands on cell 5.
    EXPECT_EQ(form.fieldEditor(1)->highlight(), std::make_pair(2, 5));
    const std::vector<std::uint8_t> expected = {
        PlainField, PlainField, HighlightedField, HighlightedField, HighlightedField, PlainField};
    EXPECT_EQ(coloursAt(SourceRow, 6), expected);
    expectCursorAt(NameFieldColumn + 5, SourceRow, "after dragging");
}

// A key source that counts how often a form lets it sleep.
class CountingKeys final : public KeySource {
  public:
    InputEvent pollInput() override { return InputEvent::nothing(); }
    // Returns at once and only records the request, so the test takes no real time.
    void waitForInput(std::chrono::milliseconds limit) override {
        ++waits;
        lastLimit = limit;
    }
    int waits = 0;
    std::chrono::milliseconds lastLimit{0};
};

TEST(FormIdle, RunFormLetsTheKeySourceSleepWhenNoKeyWaits) {
    // Built by hand, without the fixture, because the window kit has to read from the counting key
    // source.
    CellScreen screen(80, 25);
    SteppingTickClock clock;
    CountingKeys keys;
    WindowKit kit(screen, clock, keys);
    std::int16_t mode = 4;
    kit.initWindowKit(mode);
    ScreenLayout layout(kit);
    layout.openScreen();
    Form form(kit);
    form.beginForm(MainPanel, 1, 1);
    form.addFormField(1, 2, 2, "Source File:", 27, 302, 0, "", "NAME", 1, 27);
    std::int16_t field = 0;
    std::int16_t status = 0;
    std::uint16_t key = 0;
    // Each idle call must wait exactly once: never waiting would keep the processor busy, and
    // waiting repeatedly would hold up the caller.
    for (int call = 1; call <= 3; ++call) {
        form.runForm(field, status, key);
        EXPECT_EQ(keys.waits, call);
    }
    // The limit must be positive to give any sleep at all, and at most 100 milliseconds so that
    // runForm soon returns to its caller.
    EXPECT_GT(keys.lastLimit.count(), 0);
    EXPECT_LE(keys.lastLimit.count(), 100);
}

}  // namespace
}  // namespace voxthin
