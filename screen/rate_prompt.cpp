/*
 * Runs the field editor for one attempt after another until the digits typed make a number within
 * the bounds.
 */
#include "screen/rate_prompt.h"

#include <string>

#include "screen/screen_layout.h"

namespace voxthin {

float valueOfDigits(std::string_view text) {
    // Six cells hold at most six digits; the limit only keeps longer texts defined.
    constexpr std::int64_t Limit = 1000000000;
    std::int64_t value = 0;
    for (char c : text) {
        // Other characters are skipped, so "22 050" reads as 22050. The limit is tested before
        // multiplying, which keeps the value below ten times Limit.
        if (c >= '0' && c <= '9' && value < Limit) {
            value = value * 10 + (c - '0');
        }
    }
    return static_cast<float>(value);
}

std::optional<float> askNewRate(WindowKit& kit) {
    for (;;) {
        // Text and cursor are made anew for each attempt, because editField gets both by
        // reference.
        std::string text(NewRateFieldText);
        kit.placeCursor(MainPanel, NewRateColumn, NewRateRow);
        std::int16_t cursor = NewRateFirstCursor;
        std::uint16_t key = 0;
        std::int16_t status = 0;
        editField(kit, MainPanel, text, cursor, 0, 0, NewRateCharacters, key, SetUpAndEdit, status);
        if (status == FieldStatus::Stopped || status == FieldStatus::Refused) {
            return std::nullopt;
        }
        // A field left blank gives 0, which is below the lowest rate, so the prompt starts over.
        const float value = valueOfDigits(text);
        if (value >= LowestNewRate && value <= HighestNewRate) {
            return value;
        }
    }
}

}  // namespace voxthin
