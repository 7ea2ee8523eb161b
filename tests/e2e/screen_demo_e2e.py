#!/usr/bin/env python3
"""End-to-end tests of the screen layer: voxthin-screendemo in tmux at 80 x 25.

Usage: screen_demo_e2e.py DEMO VERSION SCENARIO   (exit 0 passed, 1 failed, 77 skipped)
"""

import os
import re
import signal
import sys

from tmux_pane import Pane, check, run_test

BLUE, CYAN, WHITE, BLACK = 4, 6, 7, 0
DARK_GREY, BRIGHT_CYAN, BRIGHT_WHITE = 8, 14, 15

# The screen while the demo runs, rows 1 to 23 (the rest is blank): the windows as the
# layout places them, on the empty screen of the alternate screen. The first credit line
# names the program's version, which the command line gives (main fills it in).
LAYOUT = [
    "",
    "",
    "",
    "    ┌────────────────────────────┐",
    "    │  Sonoslim V. 1.4           │",
    "    │          %-18s│",
    "    │                  8-bit VOC │",
    "    └────────────────────────────┘═══════════════════════╗",
] + ["       ║" + " " * 49 + "║"] * 8 + [
    "       ║         Sample Rate:  22222                     ║",
    "       ║            New Rate:                            ║",
    "       ║           File Size:  123456                    ║",
    "       ║           Completed:  100000                    ║",
    "       ║                             Press [ESC] to Exit ║",
    "       ╚" + "═" * 49 + "╝",
    "",
]



def line_drawing(rows):
    """The same drawn with the VT100 line-drawing set (a terminal without UTF-8), where
    double lines become single ones."""
    return [line.translate(str.maketrans("┌┐└┘─│╔╗╚╝═║", "lkmjqxlkmjqx")) for line in rows]


MESSAGE_ROW = 21  # 1-based
MESSAGE_COLUMN = 38


def start_demo(pane, demo, environment=""):
    """Runs the demo from the shell and waits until its layout is complete. Gives the
    screen as it was just before, with the command typed on it."""
    for name in ("stty-before.txt", "stty-after.txt"):
        if os.path.exists(name):
            os.remove(name)
    command = "%s%s; echo status=$?; stty -g > stty-after.txt" % (environment, demo)
    pane.type_on_cleared_screen("stty -g > stty-before.txt; clear", command)
    before = pane.capture()
    pane.send("Enter")
    pane.wait_for(lambda: "Completed:  100000" in pane.capture()[19], "the final count")
    return before


def check_rows(pane, expected, what):
    shown = [line.rstrip() for line in pane.capture()]
    for row, line in enumerate(expected):
        check(shown[row] == line.rstrip(),
              "%s, row %d:\n  shown    %r\n  expected %r" % (what, row + 1, shown[row], line))
    for row in range(len(expected), pane.rows):
        check(shown[row] == "", "%s, row %d should be blank: %r" % (what, row + 1, shown[row]))


STATUS = re.compile(r"^status=\d+ *$")


def finished(pane):
    """True once the shell has echoed the demo's exit status on a line of its own."""
    return any(STATUS.match(line) for line in pane.capture())


def check_restored(pane, before, closing_line):
    """The shell's screen is back as it was, with the demo's last words under it."""
    pane.wait_for(lambda: finished(pane), "the status")
    shown = pane.capture()
    command_row = max(i for i, line in enumerate(before) if line.strip())
    for row in range(command_row + 1):
        check(shown[row] == before[row],
              "row %d not restored:\n  shown  %r\n  before %r" % (row + 1, shown[row], before[row]))
    check(shown[command_row + 1].rstrip() == closing_line,
          "after the command: %r, expected %r" % (shown[command_row + 1], closing_line))
    pane.wait_for(lambda: os.path.exists("stty-after.txt") and
                  os.path.getsize("stty-after.txt") > 0, "the modes after")
    with open("stty-before.txt") as f_before, open("stty-after.txt") as f_after:
        check(f_before.read() == f_after.read(), "the terminal modes differ after the end")
    for flag, value in (("alternate_on", "0"), ("cursor_flag", "1"),
                        ("keypad_cursor_flag", "0"), ("mouse_any_flag", "0")):
        check(pane.flag(flag) == value, "%s is %s after the end" % (flag, pane.flag(flag)))


def status_line(pane):
    return next(line.strip() for line in pane.capture() if STATUS.match(line))


def message_line(pane):
    return pane.capture()[MESSAGE_ROW - 1][MESSAGE_COLUMN - 1:MESSAGE_COLUMN - 1 + 19]


def scenario_layout(demo):
    """Frames, texts and colours as the layout gives them; the shell's screen after ESC."""
    with Pane("layout") as pane:
        before = start_demo(pane, demo)
        check_rows(pane, LAYOUT, "layout")
        check(pane.flag("alternate_on") == "1", "not on the alternate screen")
        check(pane.flag("cursor_flag") == "0", "the cursor shows while nothing is edited")
        cells = pane.cells()
        expected_colours = [
            # (column, row, foreground, background): 1-based cells
            (8, 22, BRIGHT_WHITE, BLUE),  # MainPanel's frame
            (58, 8, BRIGHT_WHITE, BLUE),
            (18, 17, BRIGHT_CYAN, BLUE),  # "Sample Rate:"
            (38, 21, BRIGHT_CYAN, BLUE),  # the message line
            (30, 15, BRIGHT_CYAN, BLUE),  # the interior
            (8, 5, BRIGHT_WHITE, BLUE),   # TitleBox's title
            (5, 4, BRIGHT_WHITE, BLUE),
            (59, 15, DARK_GREY, BLACK),   # MainPanel's shadow
            (30, 23, DARK_GREY, BLACK),
            (35, 8, DARK_GREY, BLACK),    # TitleBox's shadow on MainPanel's border
            (20, 9, DARK_GREY, BLACK),    # and on its first interior row
            (70, 3, None, None),          # the rest: the terminal's own colours
            (30, 24, None, None),
            (65, 15, None, None),
        ]
        for column, row, fg, bg in expected_colours:
            cell = cells[row - 1][column - 1]
            check((cell.fg, cell.bg) == (fg, bg),
                  "cell %d,%d shows %r, expected fg %s bg %s" % (column, row, cell, fg, bg))
        check(cells[7][34].char == "═", "the shadow keeps the border's character")
        pane.send("Escape")
        check_restored(pane, before, "voxthin-screendemo: closed")
        check(status_line(pane) == "status=0", status_line(pane))


KEYS = [
    # (tmux key, what the demo shows: character and scan code in hex)
    ("Left", "Key 00 4B"), ("Right", "Key 00 4D"), ("Up", "Key 00 48"),
    ("Down", "Key 00 50"), ("Home", "Key 00 47"), ("End", "Key 00 4F"),
    ("IC", "Key 00 52"), ("DC", "Key 00 53"), ("PPage", "Key 00 49"),
    ("NPage", "Key 00 51"), ("F1", "Key 00 3B"), ("F5", "Key 00 3F"),
    ("F10", "Key 00 44"), ("BTab", "Key 00 0F"), ("C-Left", "Key 00 73"),
    ("C-Right", "Key 00 74"), ("C-End", "Key 00 75"), ("BSpace", "Key 08 00"),
    ("Enter", "Key 0D 00"), ("Tab", "Key 09 00"), ("a", "Key 61 00"),
    ("~", "Key 7E 00"),
]


def run_keys(pane, keys):
    for key, shown in keys:
        if len(key) == 1:
            pane.type(key)
        else:
            pane.send(key)
        expected = shown.ljust(19)
        pane.wait_for(lambda: message_line(pane) == expected, "%r to show %r" % (key, shown))


def scenario_keys(demo):
    """Keys as tmux sends them arrive as the PC's characters and scan codes."""
    with Pane("keys") as pane:
        start_demo(pane, demo)
        run_keys(pane, KEYS + [("é", "Key 82 00"), ("ü", "Key 81 00")])
        pane.send("Escape")
        pane.wait_for(lambda: finished(pane), "the end")
        check(status_line(pane) == "status=0", status_line(pane))


def scenario_keys_screen(demo):
    """The same on TERM=screen, whose description lacks the modified keys."""
    with Pane("keys-screen") as pane:
        start_demo(pane, demo, "TERM=screen ")
        run_keys(pane, KEYS)
        pane.send("Escape")
        pane.wait_for(lambda: finished(pane), "the end")
        check(status_line(pane) == "status=0", status_line(pane))


def scenario_narrow(demo):
    """Without UTF-8 and with 8 colours: line drawing, bright colours by bold."""
    with Pane("narrow") as pane:
        before = start_demo(pane, demo, "TERM=screen LC_ALL=C ")
        check_rows(pane, line_drawing(LAYOUT), "line-drawing layout")
        cells = pane.cells()
        for column, row, fg, bg, bold in ((8, 22, WHITE, BLUE, True), (18, 17, CYAN, BLUE, True),
                                          (59, 15, BLACK, BLACK, True)):
            cell = cells[row - 1][column - 1]
            check((cell.fg, cell.bg, cell.bold) == (fg, bg, bold),
                  "cell %d,%d shows %r, expected %d on %d, bold %s" % (column, row, cell, fg, bg,
                                                                    bold))
        check(cells[21][7].line_drawing, "the frame is not drawn in the line-drawing set")
        pane.send("Escape")
        check_restored(pane, before, "voxthin-screendemo: closed")


def scenario_signals(demo):
    """SIGINT (Ctrl+C), SIGTERM and SIGHUP give the terminal back at once."""
    for number, deliver in ((signal.SIGINT, "keys"), (signal.SIGTERM, "kill"),
                            (signal.SIGHUP, "kill")):
        with Pane("signal-%d" % number) as pane:
            before = start_demo(pane, demo)
            if deliver == "keys":
                pane.send("C-c")
            else:
                pid = pane.child_pid()
                check(pid is not None, "the demo's process is not found")
                os.kill(pid, number)
            check_restored(pane, before, "voxthin-screendemo: ended by signal %d" % number)
            check(status_line(pane) == "status=%d" % (128 + number), status_line(pane))


def scenario_small(demo):
    """A terminal that cannot hold the layout: one line, status 1, nothing drawn."""
    for columns, rows in ((58, 25), (80, 22)):
        with Pane("small-%dx%d" % (columns, rows), columns, rows) as pane:
            pane.run_line("%s; echo status=$?" % demo)
            pane.wait_for(lambda: finished(pane), "the status")
            text = pane.screen_text()
            message = ("voxthin-screendemo: the terminal has %d columns and %d rows; at least "
                       "59 columns and 23 rows are needed" % (columns, rows))
            # Rows as wide as the pane, joined: a wrapped line reads as one again.
            check(message in "".join(pane.capture()), "no clear message:\n" + text)
            check(status_line(pane) == "status=1", "status other than 1:\n" + text)
            check("║" not in text and "─" not in text, "something was drawn:\n" + text)


def scenario_resize(demo):
    """A resized terminal is drawn again from the cells."""
    with Pane("resize") as pane:
        before = start_demo(pane, demo)
        pane.resize(100, 30)
        pane.wait_for(lambda: pane.capture()[21].rstrip() == LAYOUT[21], "the redrawn layout")
        check_rows(pane, LAYOUT, "layout after growing")
        pane.resize(70, 24)
        pane.wait_for(lambda: pane.capture()[21].rstrip() == LAYOUT[21], "the redrawn layout")
        check_rows(pane, LAYOUT, "layout after shrinking")
        pane.resize(80, 25)
        pane.wait_for(lambda: pane.capture()[21].rstrip() == LAYOUT[21], "the redrawn layout")
        pane.send("Escape")
        pane.wait_for(lambda: finished(pane), "the end")
        check(status_line(pane) == "status=0", status_line(pane))
        check(pane.flag("alternate_on") == "0", "still on the alternate screen")


SCENARIOS = {
    "layout": scenario_layout,
    "keys": scenario_keys,
    "keys-screen": scenario_keys_screen,
    "narrow": scenario_narrow,
    "signals": scenario_signals,
    "small": scenario_small,
    "resize": scenario_resize,
}


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in SCENARIOS:
        print("usage: %s DEMO VERSION {%s}" % (sys.argv[0], ",".join(SCENARIOS)),
              file=sys.stderr)
        return 2
    demo = os.path.abspath(sys.argv[1])
    LAYOUT[5] = LAYOUT[5] % ("voxthin " + sys.argv[2])
    workdir = os.environ.get("E2E_WORKDIR") or os.getcwd()
    os.chdir(workdir)
    return run_test(lambda: SCENARIOS[sys.argv[3]](demo))


if __name__ == "__main__":
    sys.exit(main())
