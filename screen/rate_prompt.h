#pragma once
// The new-rate prompt: a six-cell digit field behind " New Rate:" on MainPanel, asked
// again until the number typed is a rate from 4000 to 23000.
#include <cstdint>
#include <optional>
#include <string_view>

#include "screen/field_editor.h"
#include "screen/window_kit.h"

namespace voxthin {

constexpr float LowestNewRate = 4000.0f;
constexpr float HighestNewRate = 23000.0f;

// The field on MainPanel (window-relative) and where the cursor starts in it: on the
// second cell, so that the digits line up with the numbers of the status lines.
constexpr std::int16_t NewRateColumn = 22;
constexpr std::int16_t NewRateRow = 9;
constexpr std::int16_t NewRateFirstCursor = 1;
// Only its length counts: the field is blanked at set-up.
constexpr std::string_view NewRateFieldText = " 00000";
constexpr std::string_view NewRateCharacters = "0123456789";

// The digits of `text` read as one decimal number, blanks anywhere among them ignored;
// 0 for a text of blanks only.
float valueOfDigits(std::string_view text);

// Runs the prompt until a rate within the bounds is typed and gives it back. ESC and Tab
// do nothing; Enter, and every key without a character that the field has no use for
// (Up, Down, F1..F10, PgUp, PgDn, Shift+Tab, ...), end an attempt. Nothing only on a
// Stop event or when MainPanel is not open.
std::optional<float> askNewRate(WindowKit& kit);

}  // namespace voxthin
