/*
 * Tests one decision in a single table: a terminal has an alternate screen when it can both enter
 * and leave one, unless its type names the Linux console.
 */
#include "host/terminal_type.h"

#include <gtest/gtest.h>

namespace voxthin {
namespace {

TEST(TerminalType, TheShellsScreenComesBackOnlyFromAnAlternateScreen) {
    // The name linuxlike passes while linux-16color fails, so a bare prefix match on linux would
    // break the table.
    const struct {
        const char* type;
        bool enters, leaves, expected;
    } cases[] = {
        {"xterm-256color", true, true, true},
        {"tmux-256color", true, true, true},
        {"vt100", false, false, false},
        {"putty", false, false, false},
        {"one-sided", true, false, false},
        {"other-side", false, true, false},
        // The Linux console has none, whatever its description says.
        {"linux", true, true, false},
        {"linux-16color", true, true, false},
        {"linux", false, false, false},
        {"linuxlike", true, true, true},
        {"", true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasAlternateScreen(c.type, c.enters, c.leaves), c.expected)
            << c.type << " " << c.enters << c.leaves;
    }
}

}  // namespace
}  // namespace voxthin
