/*
 * Lays out the screen as two overlapping windows and overprints parts of the larger one as values
 * change. MainPanel has to open first, because TitleBox saves the panel cells it covers and gives
 * them back on closing. The show methods rely on openScreen having run; on a closed window their
 * printing does nothing.
 */
#include "screen/screen_layout.h"

namespace voxthin {

namespace {

// Window-relative places of MainPanel's lines. The four colons stand in column 20, so
// the digits after them start in column 23 like those of the new-rate field.
constexpr std::int16_t SourceRateColumn = 9;
constexpr std::int16_t SourceRateRow = 8;
constexpr std::int16_t LabelColumn = 11;
constexpr std::int16_t NewRateRow = 9;
constexpr std::int16_t FileSizeRow = 10;
constexpr std::int16_t CompletedRow = 11;
constexpr std::int16_t MessageColumn = 29;
constexpr std::int16_t MessageRow = 12;

}  // namespace

// The two parts join at compile time, so VOXTHIN_VERSION must be defined as a string literal.
const std::string_view FirstCreditLine = "voxthin " VOXTHIN_VERSION;

std::string formatCount(std::int32_t value) {
    // Through 64 bits, so that the most negative value has a magnitude too.
    const std::int64_t wide = value;
    return (wide < 0 ? "-" : " ") + std::to_string(wide < 0 ? -wide : wide);
}

void ScreenLayout::openScreen() {
    // openWindow writes its refusal code into the number it is given, so it needs a variable. The
    // answer is not looked at here: calls on a window that did not open have no effect.
    WindowNumber mainPanel = MainPanel;
    kit_.openWindow(8, 8, 58, 22, MainPanelStyle, WindowColour, "", mainPanel);
    kit_.setWindowColour(MainPanel, PanelTextColour);
    // The window opened with its interior in WindowColour; setting the colour affects later
    // writing only, so clearing is what recolours the cells.
    kit_.clearWindow(MainPanel);
    kit_.printAt(MainPanel, SourceRateColumn, SourceRateRow, PanelTextColour, "Sample Rate:");
    kit_.printAt(MainPanel, LabelColumn, NewRateRow, PanelTextColour, " New Rate:");
    kit_.printAt(MainPanel, LabelColumn, FileSizeRow, PanelTextColour, "File Size:");
    kit_.printAt(MainPanel, LabelColumn, CompletedRow, PanelTextColour, "Completed:");
    kit_.printAt(MainPanel, MessageColumn, MessageRow, PanelTextColour, EscapeHint);

    WindowNumber titleBox = TitleBox;
    kit_.openWindow(5, 4, 34, 8, TitleBoxStyle, WindowColour, "", titleBox);
    kit_.printAt(TitleBox, 2, 0, WindowColour, TitleLine);
    kit_.printAt(TitleBox, 10, 1, WindowColour, FirstCreditLine);
    kit_.printAt(TitleBox, 18, 2, WindowColour, SecondCreditLine);
}

void ScreenLayout::closeScreen() {
    kit_.closeWindow(TitleBox);
    kit_.closeWindow(MainPanel);
}

// The head takes 13 cells from column 9, so the sign or blank falls in column 22 and the first
// digit in column 23.
void ScreenLayout::showSourceRate(std::int32_t rate) {
    kit_.printAt(MainPanel, SourceRateColumn, SourceRateRow, PanelTextColour,
                 "Sample Rate: " + formatCount(rate));
}

void ScreenLayout::showFileSize(std::int32_t size) {
    kit_.printAt(MainPanel, LabelColumn, FileSizeRow, PanelTextColour,
                 "File Size: " + formatCount(size));
}

void ScreenLayout::showCompleted(std::int32_t count) {
    kit_.printAt(MainPanel, LabelColumn, CompletedRow, PanelTextColour,
                 "Completed: " + formatCount(count));
}

// The panel's interior is 49 cells wide and this is its last row, so 20 characters fit from column
// 29. A longer text would wrap and scroll the whole panel up by a row.
void ScreenLayout::showMessageLine(std::string_view text) {
    kit_.printAt(MainPanel, MessageColumn, MessageRow, PanelTextColour, text);
}

}  // namespace voxthin
