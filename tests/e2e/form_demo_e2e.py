#!/usr/bin/env python3
"""End-to-end tests of the file-name form and the new-rate prompt: voxthin-formdemo in
tmux at 80 x 25, typed into as a person would.

Usage: form_demo_e2e.py DEMO SCENARIO   (exit 0 passed, 1 failed, 77 skipped)
"""

import os
import re
import sys

from tmux_pane import Pane, check, run_test

BLUE, BRIGHT_CYAN = 4, 14

# Screen rows 10..15 (1-based) from column 8 while the form waits with `source` and
# `target` in its fields.
def form_rows(source, target):
    top = "║              ┌" + "─" * 31 + "┐  ║"
    bottom = "║              └" + "─" * 31 + "┘  ║"
    return [
        top,
        "║  Source File:│" + source.ljust(30) + " │  ║",
        bottom,
        top,
        "║  Target File:│" + target.ljust(30) + " │  ║",
        bottom,
    ]


SOURCE_ROW, TARGET_ROW, RATE_ROW = 11, 14, 18  # 1-based
FIELD_COLUMN, RATE_COLUMN = 24, 31


STATUS = re.compile(r"^status=\d+ *$")


def finished(pane):
    return any(STATUS.match(line) for line in pane.capture())


def status_line(pane):
    return next(line.strip() for line in pane.capture() if STATUS.match(line))


def start_demo(pane, demo, arguments=""):
    pane.type_on_cleared_screen("clear", "%s %s; echo status=$?" % (demo, arguments))
    pane.send("Enter")
    pane.wait_for(lambda: "Source File:" in pane.capture()[SOURCE_ROW - 1], "the form")


def shown_form(pane):
    return [line[7:58].rstrip() for line in pane.capture()[9:15]]


def wait_for_form(pane, source, target, what):
    expected = [row.rstrip() for row in form_rows(source, target)]
    pane.wait_for(lambda: shown_form(pane) == expected, what)


def cursor(pane):
    """The visible cursor's 1-based column and row, or None when it is hidden."""
    if pane.flag("cursor_flag") != "1":
        return None
    return int(pane.flag("cursor_x")) + 1, int(pane.flag("cursor_y")) + 1


def wait_for_cursor(pane, column, row, what):
    pane.wait_for(lambda: cursor(pane) == (column, row),
                  "%s: the cursor at %d,%d (it is at %r)" % (what, column, row, cursor(pane)))


def rate_field(pane):
    return pane.capture()[RATE_ROW - 1][RATE_COLUMN - 1:RATE_COLUMN + 5]


def colours(pane, column, row):
    cell = pane.cells()[row - 1][column - 1]
    return cell.fg, cell.bg


def scenario_type(demo):
    """No names on the command line: a missing source comes back blank, a name with é is
    typed and found, a rate out of bounds is asked again."""
    with Pane("type") as pane:
        start_demo(pane, demo)
        wait_for_form(pane, "", "", "the empty form")
        wait_for_cursor(pane, FIELD_COLUMN, SOURCE_ROW, "in the blank source field")

        pane.type("nothere.voc")
        wait_for_form(pane, "NOTHERE.VOC", "", "the typed source in capitals")
        wait_for_cursor(pane, FIELD_COLUMN + 11, SOURCE_ROW, "after the typed source")
        pane.send("Enter")
        wait_for_cursor(pane, FIELD_COLUMN, TARGET_ROW, "in the target field")
        pane.type("out.voc")
        pane.send("Enter")
        # The source does not exist: the form comes back with it blank.
        wait_for_form(pane, "", "OUT.VOC", "the form with a blank source")
        wait_for_cursor(pane, FIELD_COLUMN, SOURCE_ROW, "back in the source field")

        pane.type("café.voc")
        wait_for_form(pane, "CAFé.VOC", "OUT.VOC", "the name with é")
        pane.send("Enter")
        wait_for_cursor(pane, FIELD_COLUMN + 7, TARGET_ROW, "after the target's name")
        check(colours(pane, FIELD_COLUMN, TARGET_ROW) == (BLUE, BRIGHT_CYAN),
              "the activated target is not highlighted: %r" % (colours(pane, FIELD_COLUMN,
                                                                      TARGET_ROW),))
        pane.send("Enter")

        wait_for_cursor(pane, RATE_COLUMN + 1, RATE_ROW, "on the rate field's second cell")
        pane.type("3999")
        pane.wait_for(lambda: rate_field(pane) == " 3999 ", "the typed rate")
        pane.send("Enter")
        pane.wait_for(lambda: rate_field(pane) == "      ", "the rate field blank again")
        wait_for_cursor(pane, RATE_COLUMN + 1, RATE_ROW, "the rate asked again")
        pane.type("11025")
        pane.send("Enter")

        pane.wait_for(lambda: finished(pane), "the end")
        text = "\n".join(pane.capture())
        check('voxthin-formdemo: source "CAFé.VOC" target "OUT.VOC" rate 11025' in text,
              "the demo's words:\n" + text)
        check(status_line(pane) == "status=0", status_line(pane))
        check(not os.path.exists("OUT.VOC"), "a file was made")


def scenario_names(demo):
    """Names from the command line: shown in capitals, the first highlighted; End keeps
    it, Up accepts the rate."""
    with Pane("names") as pane:
        start_demo(pane, demo, "song out.voc")
        wait_for_form(pane, "SONG", "OUT.VOC", "the names from the command line")
        wait_for_cursor(pane, FIELD_COLUMN + 4, SOURCE_ROW, "after the source's name")
        check(colours(pane, FIELD_COLUMN, SOURCE_ROW) == (BLUE, BRIGHT_CYAN),
              "the source's name is not highlighted")
        check(colours(pane, FIELD_COLUMN + 4, SOURCE_ROW) == (BRIGHT_CYAN, BLUE),
              "the field after the name is highlighted")
        pane.send("End")
        pane.type(".voc")
        wait_for_form(pane, "SONG.VOC", "OUT.VOC", "the name made longer")
        check(colours(pane, FIELD_COLUMN, SOURCE_ROW) == (BRIGHT_CYAN, BLUE),
              "the highlight stayed after End")
        pane.send("Tab")
        wait_for_cursor(pane, FIELD_COLUMN + 7, TARGET_ROW, "Tab to the target")
        pane.send("Tab")
        wait_for_cursor(pane, FIELD_COLUMN + 8, SOURCE_ROW, "Tab back to the source")
        pane.send("Enter")
        wait_for_cursor(pane, FIELD_COLUMN + 7, TARGET_ROW, "Enter to the target")
        pane.send("Enter")
        wait_for_cursor(pane, RATE_COLUMN + 1, RATE_ROW, "the rate field")
        pane.type("8000")
        pane.send("Up")
        pane.wait_for(lambda: finished(pane), "the end")
        text = "\n".join(pane.capture())
        check('source "SONG.VOC" target "OUT.VOC" rate 8000' in text, "the demo's words:\n" + text)


def scenario_cancel(demo):
    """ESC in the target field after editing the source ends the form."""
    with Pane("cancel") as pane:
        start_demo(pane, demo, "song.voc out.voc")
        wait_for_form(pane, "SONG.VOC", "OUT.VOC", "the names")
        pane.type("x")
        wait_for_form(pane, "X", "OUT.VOC", "the typed name")
        pane.send("Tab")
        wait_for_cursor(pane, FIELD_COLUMN + 7, TARGET_ROW, "in the target field")
        pane.send("Escape")
        pane.wait_for(lambda: finished(pane), "the end")
        text = "\n".join(pane.capture())
        check("voxthin-formdemo: cancelled" in text, "the demo's words:\n" + text)
        check(status_line(pane) == "status=0", status_line(pane))
        check(pane.flag("alternate_on") == "0", "still on the alternate screen")


PRESS, RELEASE, DRAG = 0, 3, 32  # button codes of the X10 mouse report


def mouse(pane, button, column, row):
    """A mouse report for a 1-based cell, as the terminal sends it with button-event
    tracking on (the kit turns it on through curses)."""
    pane.type("\x1b[M" + chr(32 + button) + chr(32 + column) + chr(32 + row))


def scenario_mouse(demo):
    """A press on the other field activates it, a press in the field moves the cursor,
    dragging selects."""
    with Pane("mouse") as pane:
        start_demo(pane, demo, "song.voc out.voc")
        wait_for_form(pane, "SONG.VOC", "OUT.VOC", "the names")
        wait_for_cursor(pane, FIELD_COLUMN + 8, SOURCE_ROW, "in the source field")
        mouse(pane, PRESS, FIELD_COLUMN + 3, TARGET_ROW)
        mouse(pane, RELEASE, FIELD_COLUMN + 3, TARGET_ROW)
        wait_for_cursor(pane, FIELD_COLUMN + 7, TARGET_ROW, "the target activated")
        check(colours(pane, FIELD_COLUMN, TARGET_ROW) == (BLUE, BRIGHT_CYAN),
              "the target's name is not highlighted")
        check(colours(pane, FIELD_COLUMN, SOURCE_ROW) == (BRIGHT_CYAN, BLUE),
              "the source still highlighted")

        mouse(pane, PRESS, FIELD_COLUMN + 2, TARGET_ROW)
        mouse(pane, RELEASE, FIELD_COLUMN + 2, TARGET_ROW)
        wait_for_cursor(pane, FIELD_COLUMN + 2, TARGET_ROW, "the cursor on the pressed cell")
        check(colours(pane, FIELD_COLUMN, TARGET_ROW) == (BRIGHT_CYAN, BLUE),
              "the highlight stayed after the press")

        mouse(pane, PRESS, FIELD_COLUMN, TARGET_ROW)
        mouse(pane, DRAG, FIELD_COLUMN + 3, TARGET_ROW)
        mouse(pane, RELEASE, FIELD_COLUMN + 3, TARGET_ROW)
        wait_for_cursor(pane, FIELD_COLUMN + 3, TARGET_ROW, "the cursor after dragging")
        shown = [colours(pane, FIELD_COLUMN + i, TARGET_ROW) for i in range(5)]
        check(shown == [(BLUE, BRIGHT_CYAN)] * 3 + [(BRIGHT_CYAN, BLUE)] * 2,
              "the dragged selection shows as %r" % shown)

        # Del takes the selection away; in insert mode the new start goes before the rest.
        pane.send("DC")
        wait_for_form(pane, "SONG.VOC", ".VOC", "the selection removed")
        pane.send("C-End")
        pane.type("in")
        wait_for_form(pane, "SONG.VOC", "IN.VOC", "the new start inserted")
        pane.send("Enter")
        wait_for_cursor(pane, RATE_COLUMN + 1, RATE_ROW, "the rate field")
        pane.type("8000")
        pane.send("Enter")
        pane.wait_for(lambda: finished(pane), "the end")
        text = "\n".join(pane.capture())
        check('source "SONG.VOC" target "IN.VOC" rate 8000' in text, "the demo's words:\n" + text)


SCENARIOS = {
    "mouse": scenario_mouse,
    "type": scenario_type,
    "names": scenario_names,
    "cancel": scenario_cancel,
}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        print("usage: %s DEMO {%s}" % (sys.argv[0], ",".join(SCENARIOS)), file=sys.stderr)
        return 2
    demo = os.path.abspath(sys.argv[1])
    workdir = os.environ.get("E2E_WORKDIR") or os.getcwd()
    os.chdir(workdir)
    for name in ("OUT.VOC", "out.voc"):
        if os.path.exists(name):
            os.remove(name)
    with open("SONG.VOC", "wb") as f:
        f.write(b"\x01\x02\x03")
    with open("café.voc", "wb") as f:
        f.write(b"\x01")
    return run_test(lambda: SCENARIOS[sys.argv[2]](demo))


if __name__ == "__main__":
    sys.exit(main())
