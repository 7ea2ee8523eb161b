/*
 * Builds key and mouse input as vectors of events that the tests join with + and hand to the
 * scripted keyboard. Text, repeated keys and mouse gestures all yield an Events list, so they
 * combine freely; load then pushes the finished list in order.
 */
#pragma once
// Key and mouse sequences for the dialog tests, written as lists that tables can hold.
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/key_source.h"
#include "tests/host/scripted_keys.h"

namespace voxthin {

using Events = std::vector<InputEvent>;

// The left list is taken by value, so extending it leaves shared constants such as Enter
// unchanged.
inline Events operator+(Events a, const Events& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One key per byte.
inline Events typed(std::string_view text) {
    Events events;
    for (char c : text) {
        // The cast keeps bytes above 127 from turning negative where char is signed.
        events.push_back(InputEvent::ofKey(Key::ofCharacter(static_cast<std::uint8_t>(c))));
    }
    return events;
}

inline Events character(std::uint8_t c, int times = 1) {
    // The count must not be negative: converted to size_t it would ask for a huge vector.
    return Events(static_cast<std::size_t>(times), InputEvent::ofKey(Key::ofCharacter(c)));
}

inline Events scan(std::uint8_t code, int times = 1) {
    return Events(static_cast<std::size_t>(times), InputEvent::ofKey(Key::ofScanCode(code)));
}

inline const Events Enter = character(KeyCharacter::Enter);
inline const Events Escape = character(KeyCharacter::Escape);
inline const Events Tab = character(KeyCharacter::Tab);
inline const Events Backspace = character(KeyCharacter::Backspace);
inline const Events ShiftTab = scan(ScanCode::ShiftTab);
inline Events left(int times = 1) {
    return scan(ScanCode::Left, times);
}
inline Events right(int times = 1) {
    return scan(ScanCode::Right, times);
}

// Mouse events at 1-based screen cells, as the layout is described.
inline Events mouse(MouseAction action, int column, int row) {
    // Events carry 0-based cells: click(33, 18) sends column 32, row 17.
    return {InputEvent::ofMouse(MouseEvent{action, column - 1, row - 1})};
}
inline Events click(int column, int row) {
    return mouse(MouseAction::Press, column, row) + mouse(MouseAction::Release, column, row);
}
inline Events drag(int fromColumn, int toColumn, int row) {
    return mouse(MouseAction::Press, fromColumn, row) + mouse(MouseAction::Drag, toColumn, row) +
           mouse(MouseAction::Release, toColumn, row);
}

inline void load(ScriptedKeys& keys, const Events& events) {
    for (const InputEvent& event : events) {
        keys.push(event);
    }
}

}  // namespace voxthin
